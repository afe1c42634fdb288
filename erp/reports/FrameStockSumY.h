#pragma once

// The stock centre's tab "纵向汇总": one row per shop, depot and product (goods in transit in a row
// of their own whose depot reads "在途") with quantity, cost and assessment amounts, average prices
// and the quantity-weighted average ages since the head office's and the shop's in-date, and the
// product's safety line in that depot (rows below it drawn red).

#include "erp/reports/FrameStockPage.h"

class TFrameStockSumY : public TFrameStockPage {
    Q_OBJECT
public:
    explicit TFrameStockSumY(QWidget* Owner);
    // The sums of the batches into a list of the page's fields, made anew, with the safety lines of
    // Alerts (may be null); Today is a day number.
    static void SumBatches(TDmStock* Stock, TClientDataSet* Alerts, TClientDataSet* Result, int64_t Today);

    void LabelLessLowQuantityClick();

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;
    QColor RowColor() const override;
};
