/*
 * Ties the shared price list to the wholesale service calls and adds a named data set accessor and
 * save call for its users.
 */
#pragma once

#include "erp/masterdata/DmProductPrice.h"
#include "toolkit/DataModule.h"

// The wholesale prices (批发价).
class TDmProductTradePrice : public TDmProductPrice {
    Q_OBJECT
public:
    explicit TDmProductTradePrice(QObject* Owner);
    TClientDataSet* CdsProductTradePrice() const { return PriceDataSet(); }
    void SetProductTradePrice(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
