#pragma once

// The stock centre's tab "在途明细": one row per batch on its way to a shop, with its days on the
// way and the transfer bill, which 打开 opens.

#include "erp/reports/FrameStockPage.h"

class TFrameStockOnway : public TFrameStockPage {
    Q_OBJECT
public:
    explicit TFrameStockOnway(QWidget* Owner);

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;
    bool InnerOpen() override;
};
