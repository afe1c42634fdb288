#pragma once

// The wholesale shop's bulletins "批发公告", for the wholesale customers.

#include "shop/DmBulletin.h"

class TDmB2BBulletin : public TDmBulletin {
    Q_OBJECT
public:
    explicit TDmB2BBulletin(QObject* Owner);

    TClientDataSet* CdsB2BBulletin() const { return CdsBulletin(); }
    void SetB2BBulletin(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
