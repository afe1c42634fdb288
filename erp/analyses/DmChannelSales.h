#pragma once

// The channel sales report's data ("渠道销售报表"): the settled lines of the chosen shops and range,
// what the customers sold of the goods placed with them, with cost, assessment and sales values.

#include "erp/reports/DmReport.h"

class TDmChannelSales : public TDmReport {
    Q_OBJECT
public:
    explicit TDmChannelSales(QObject* Owner);
    TClientDataSet* CdsChannelSalesStock() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
    void LoadRows(const QVariant& Packed) override;
};
