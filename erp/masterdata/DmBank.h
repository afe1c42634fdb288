#pragma once

// The bank accounts of every shop, opened per use with a filter by the page or bill that owns
// the module. Only administrators change them. An account is found by its name, which is
// unique in the company.

#include "toolkit/DataModule.h"

class TDmBank : public TDataModule {
    Q_OBJECT
public:
    explicit TDmBank(QObject* Owner);

    TClientDataSet* CdsBank() const { return m_cdsBank; }

    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }

    // A miss raises "没有找到银行账户" without reloading.
    QString GetBankId(const QString& BankName);
    bool IsNameExists(const QString& BankName);

    void SetBank(bool RestOnFail) { Save(RestOnFail); }

protected:
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsBank;
    QString m_filter;
};
