#pragma once

// The payment terms (账期) of each wholesale customer, in days.

#include "erp/masterdata/DmPartnerValue.h"

class TDmPartnerPayDays : public TDmPartnerValue {
    Q_OBJECT
public:
    explicit TDmPartnerPayDays(QObject* Owner);
    TClientDataSet* CdsPartnerPayDays() const { return MainDataSet(); }
    void SetPartnerPayDays(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
