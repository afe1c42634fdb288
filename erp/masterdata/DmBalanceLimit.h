/*
 * A thin typed front for the credit-limit list: the public calls forward to the inherited dataset
 * and Save, and two overrides bind it to the server.
 */
#pragma once

// The credit limit (信用额度) of each wholesale customer.

#include "erp/masterdata/DmPartnerValue.h"

class TDmBalanceLimit : public TDmPartnerValue {
    Q_OBJECT
public:
    explicit TDmBalanceLimit(QObject* Owner);
    TClientDataSet* CdsBalanceLimit() const { return MainDataSet(); }
    void SetBalanceLimit(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
