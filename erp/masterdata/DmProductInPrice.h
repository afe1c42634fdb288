#pragma once

#include "erp/masterdata/DmProductValue.h"

// Markups of the assessment price; shown "*" to a user who may not view 考核价.
class TDmProductInPrice : public TDmProductValue {
    Q_OBJECT
public:
    explicit TDmProductInPrice(QObject* Owner);
    TClientDataSet* CdsProductInPrice() const { return MainDataSet(); }
    void SetProductInPrice(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
