#pragma once

// The channel stock centre's tab "库存明细": one row per record a customer still holds, with its
// cost and assessment prices, its age since the head office's in-date (red from the product's
// age ceiling on) and since it was placed; 打开 shows the bill that placed it.

#include "erp/analyses/FrameChannelStockPage.h"

class TFrameChannelStockDetail : public TFrameChannelStockPage {
    Q_OBJECT
public:
    explicit TFrameChannelStockDetail(QWidget* Owner);

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;
    bool InnerOpen() override;
};
