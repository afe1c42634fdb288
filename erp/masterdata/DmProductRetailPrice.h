#pragma once

#include "erp/masterdata/DmProductPrice.h"
#include "toolkit/DataModule.h"

// The retail prices (零售价), with the online shop's click count, selling point and label.
class TDmProductRetailPrice : public TDmProductPrice {
    Q_OBJECT
public:
    explicit TDmProductRetailPrice(QObject* Owner);
    TClientDataSet* CdsProductRetailPrice() const { return PriceDataSet(); }
    void SetProductRetailPrice(bool RestOnFail) { Save(RestOnFail); }

protected:
    void NewRecord() override;
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
