#pragma once

// The sales trend ("销售趋势"): per item and month of a year the sales amount, the cost of the goods
// sold, the gross profit on cost, the quantity and the profit rate on cost, summed by the server.

#include "erp/analyses/DmTrend.h"

class TDmTrendSales : public TDmTrend {
    Q_OBJECT
public:
    explicit TDmTrendSales(QObject* Owner);
    TClientDataSet* CdsSalesStock() const { return Rows(); }
    void Open(int Y, const QString& FieldName) override;
};
