#pragma once

// The receivables-age trend ("账龄趋势"): open receivables from wholesale customers and their ages
// in days, weighted by amount, at each month boundary.

#include "erp/analyses/DmTrendAge.h"

class TDmTrendBalanceAge : public TDmTrendAge {
    Q_OBJECT
public:
    explicit TDmTrendBalanceAge(QObject* Owner);
    TClientDataSet* CdsBalanceHistory() const { return Rows(); }

protected:
    QVariant FetchHistory(const QString& Filter, const QString& SelectFields) override;
    QString Sums() const override;
};
