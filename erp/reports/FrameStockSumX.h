#pragma once

// The stock centre's tab "横向汇总": one row per product (its full name is the key) with one
// quantity column per shop and depot and one per shop for its goods in transit, that shop's last
// column, under a two-level header (shop above, depot or "在途" below), with the total, the
// amounts and the average prices.

#include "erp/reports/FrameStockPage.h"

class TFrameStockSumX : public TFrameStockPage {
    Q_OBJECT
public:
    explicit TFrameStockSumX(QWidget* Owner);
    // The cross table of the batches, its fields defined anew.
    static void Pivot(TDmStock* Stock, TClientDataSet* Result);

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;
};
