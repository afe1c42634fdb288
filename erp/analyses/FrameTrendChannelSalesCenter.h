#pragma once

// The channel-sales trend "渠道销售趋势": settled consignment sales of each item by month, one
// summary page (TFrameTrendSum) per measure.

#include "erp/analyses/FrameTrendCentre.h"

class TDmTrendChannelSales;

class TFrameTrendChannelSalesCenter : public TFrameTrendCentre {
    Q_OBJECT
public:
    explicit TFrameTrendChannelSalesCenter(QWidget* Owner);
    TDmTrendChannelSales* DmTrendChannelSales() const;
};
