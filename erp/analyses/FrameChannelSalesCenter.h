#pragma once

// The channel sales report centre "渠道销售报表": for the chosen shops and a range, what the
// customers sold of the goods placed with them (the settled lines), per product and in detail,
// with statistics and a pivot.

#include "erp/reports/FrameReportCentre.h"

class TDmChannelSales;

class TFrameChannelSalesCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameChannelSalesCenter(QWidget* Owner);
    TDmChannelSales* DmChannelSales() const { return m_dmChannelSales; }

private:
    TDmChannelSales* m_dmChannelSales;
};
