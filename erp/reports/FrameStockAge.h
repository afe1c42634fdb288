#pragma once

// The stock centre's tab "总部库龄分布": one row per product with its remaining quantity in seven
// buckets of days since the head office's in-date (0-30, 31-60, … 151-180, 181 and more; a date
// after today counts in the first), the quantity-weighted average age, and a pie of the
// quantity per bucket over all products (StockAgeBands.h, shared with the channel stock centre).

#include "erp/reports/FrameStockPage.h"

class TFrameStockAge : public TFrameStockPage {
    Q_OBJECT
public:
    explicit TFrameStockAge(QWidget* Owner);
    // The quantity per bucket over all products (one row per bucket: Period, Quantity).
    TClientDataSet* CdsChart() const { return m_cdsChart; }

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;

private:
    TClientDataSet* m_cdsChart;
};
