/*
 * Declares the retail variant of TDmBulletin, which adds only its service calls and names and
 * works on the data set it inherits.
 */
#pragma once

// The retail shop's bulletins "零售公告", for the members.

#include "shop/DmBulletin.h"

class TDmO2OBulletin : public TDmBulletin {
    Q_OBJECT
public:
    explicit TDmO2OBulletin(QObject* Owner);

    TClientDataSet* CdsO2OBulletin() const { return CdsBulletin(); }
    void SetO2OBulletin(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
