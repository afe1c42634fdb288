#pragma once

// The business receipts' data ("营业收款报表"): the pay lines GetPay answers for the queried shops
// and dates, folded into one row per bill with a column per pay type that took or paid back
// money in the period (in the order of the pay type names). The columns are defined anew by
// every query, so two periods may show different pay types.

#include "erp/reports/DmReport.h"

class TDmPay : public TDmReport {
    Q_OBJECT
public:
    explicit TDmPay(QObject* Owner);
    TClientDataSet* CdsRetailPay() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
    // Fields defined anew, then the lines folded into bills.
    void LoadRows(const QVariant& Packed) override;
};
