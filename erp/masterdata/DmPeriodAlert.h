#pragma once

// The stock-age ceiling (滞销库龄) of each product, in days.

#include "erp/masterdata/DmProductValue.h"

class TDmPeriodAlert : public TDmProductValue {
    Q_OBJECT
public:
    explicit TDmPeriodAlert(QObject* Owner);
    TClientDataSet* CdsPeriodAlert() const { return MainDataSet(); }
    void SetPeriodAlert(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
