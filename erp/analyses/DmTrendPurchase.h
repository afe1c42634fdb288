#pragma once

// The purchase trend ("采购趋势"): per item and month of a year the purchase amount (purchases less
// purchase returns), the quantity and the average purchase price.

#include "erp/analyses/DmTrend.h"

class TDmTrendPurchase : public TDmTrend {
    Q_OBJECT
public:
    explicit TDmTrendPurchase(QObject* Owner);
    TClientDataSet* CdsInStock() const { return Rows(); }
    void Open(int Y, const QString& FieldName) override;
};
