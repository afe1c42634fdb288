#pragma once

// The channel-sales trend ("渠道销售趋势"): per item and month of a year the settled consignment
// sales, their cost, gross profit and quantity and the profit rate on cost.

#include "erp/analyses/DmTrend.h"

class TDmTrendChannelSales : public TDmTrend {
    Q_OBJECT
public:
    explicit TDmTrendChannelSales(QObject* Owner);
    TClientDataSet* CdsChannelOutStock() const { return Rows(); }
    void Open(int Y, const QString& FieldName) override;
};
