#pragma once

// The sales trend "销售趋势": sales amount, quantity, gross profit and profit rate on cost of each
// item by month, one summary page (TFrameTrendSum) per measure.

#include "erp/analyses/FrameTrendCentre.h"

class TDmTrendSales;

class TFrameTrendSalesCenter : public TFrameTrendCentre {
    Q_OBJECT
public:
    explicit TFrameTrendSalesCenter(QWidget* Owner);
    TDmTrendSales* DmTrendSales() const;
};
