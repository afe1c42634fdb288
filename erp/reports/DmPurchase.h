#pragma once

// The purchase report's data ("采购报表"): every line of the approved purchase in-bills and
// purchase returns of the queried shops and dates (returns counted negative), as GetPurchaseStock
// answers them, one query for the whole range.

#include "erp/reports/DmReport.h"

class TDmPurchase : public TDmReport {
    Q_OBJECT
public:
    explicit TDmPurchase(QObject* Owner);
    TClientDataSet* CdsPurchaseStock() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
};
