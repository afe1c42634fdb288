#pragma once

// The channel stock centre's tab "纵向汇总": one row per shop, customer and product with the
// quantity still held, its cost and assessment amounts, average prices and the quantity-weighted
// average ages since the head office's in-date and since the goods were placed.

#include "erp/analyses/FrameChannelStockPage.h"

class TFrameChannelStockSumY : public TFrameChannelStockPage {
    Q_OBJECT
public:
    explicit TFrameChannelStockSumY(QWidget* Owner);

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;
};
