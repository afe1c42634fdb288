#pragma once

// The company's pay types, opened per use with a filter. A pay type is its name. Only
// administrators change them; "现金" and "会员储蓄金" are the system's and stay as they are.

#include "toolkit/DataModule.h"

class TDmPayType : public TDataModule {
    Q_OBJECT
public:
    explicit TDmPayType(QObject* Owner);

    TClientDataSet* CdsPayType() const { return m_cdsPayType; }

    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }

    bool IsPayTypeExists(const QString& PayType);

    void SetPayType(bool RestOnFail) { Save(RestOnFail); }

    static bool IsSystemPayType(const QString& PayType);

protected:
    void CheckLocked() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsPayType;
    QString m_filter;
};
