#pragma once

// The purchase trend "采购趋势": purchase amount, quantity and average price of each item by
// month, one summary page (TFrameTrendSum) per measure.

#include "erp/analyses/FrameTrendCentre.h"

class TDmTrendPurchase;

class TFrameTrendPurchaseCenter : public TFrameTrendCentre {
    Q_OBJECT
public:
    explicit TFrameTrendPurchaseCenter(QWidget* Owner);
    TDmTrendPurchase* DmTrendPurchase() const;
};
