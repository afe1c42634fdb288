#pragma once

// The channel sales report's tab "明细": every settled line with its prices, gross profits and the
// days from the head office's and the placing in-date to the sale; 打开 shows the settlement.

#include "erp/reports/FrameReportPage.h"

class TDmChannelSales;

class TFrameChannelSalesDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameChannelSalesDetail(QWidget* Owner);
    void SetDmChannelSales(TDmChannelSales* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;
    bool InnerOpen() override;

private:
    TDmChannelSales* m_dmChannelSales = nullptr;
};
