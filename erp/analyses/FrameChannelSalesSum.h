#pragma once

// The channel sales report's tab "汇总": per product code what the customers sold, its cost,
// assessment and sales values, the two gross profits and their margins (margins are not summed).

#include "erp/reports/FrameReportPage.h"

class TDmChannelSales;

class TFrameChannelSalesSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameChannelSalesSum(QWidget* Owner);
    void SetDmChannelSales(TDmChannelSales* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    TDmChannelSales* m_dmChannelSales = nullptr;
};
