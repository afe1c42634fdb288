#pragma once

// The sales report's tab "汇总": one row per product with quantities and amounts per kind of bill
// (wholesale, wholesale return, retail, retail return; returns as absolute values), their totals,
// the gross profits and the profit rates against cost and assessment price.

#include "erp/reports/FrameReportPage.h"

class TDmSales;

class TFrameSalesSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameSalesSum(QWidget* Owner);
    // Builds the page from the module's rows.
    void SetDmSales(TDmSales* Module);
    // The sums of the sales lines into a list of the page's fields, made anew: one row per
    // product in the order of its first line.
    static void SumLines(TClientDataSet* Lines, TClientDataSet* Result);

protected:
    void InnerBuildResult() override;

private:
    TDmSales* m_dmSales = nullptr;
};
