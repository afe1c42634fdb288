#pragma once

// The stock-age trend ("库龄趋势"): stock quantities and their ages in days at each month boundary.

#include "erp/analyses/DmTrendAge.h"

class TDmTrendStockAge : public TDmTrendAge {
    Q_OBJECT
public:
    explicit TDmTrendStockAge(QObject* Owner);
    TClientDataSet* CdsIOHistory() const { return Rows(); }

protected:
    QVariant FetchHistory(const QString& Filter, const QString& SelectFields) override;
    QString Sums() const override;
};
