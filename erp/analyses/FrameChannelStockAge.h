#pragma once

// The channel stock centre's tab "渠道库龄分布": per product the quantities held by customers in
// seven bands of days since they were placed (0-30 … 181 and more) with the average age, and a pie
// of the bands over all products (erp/reports/StockAgeBands.h, as the stock centre's ages).

#include "erp/analyses/FrameChannelStockPage.h"

class TFrameChannelStockAge : public TFrameChannelStockPage {
    Q_OBJECT
public:
    explicit TFrameChannelStockAge(QWidget* Owner);
    TClientDataSet* CdsChart() const { return m_cdsChart; }
    // The band (0 … 6) of an age in days: a date after today counts in the first.
    static int BandOf(int64_t Days);

protected:
    void InnerBuildResult() override;
    void AfterBuild() override;

private:
    TClientDataSet* m_cdsChart;
};
