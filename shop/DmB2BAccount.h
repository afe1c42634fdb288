#pragma once

// The wholesale customers' accounts of the wholesale shop "批发商城账号": one per customer, the
// mobile number that signs in and the login code. The server keeps only the code's hash and
// never answers it: a loaded account's code is empty, a code is held here only while it is set
// or reset (a new account gets one from the system's cryptographic random source), until it is
// saved and sent by SMS.

#include "toolkit/DataModule.h"

#include <QHash>

using namespace Qt::StringLiterals;

class TDmB2BAccount : public TDataModule {
    Q_OBJECT
public:
    explicit TDmB2BAccount(QObject* Owner);

    TClientDataSet* CdsB2BAccount() const { return m_cdsB2BAccount; }

    void Open();
    void Reload() override { Open(); }
    void SetB2BAccount(bool RestOnFail) { Save(RestOnFail); }

    bool IsPartnerCodeExists(const QString& PartnerCode) { return Exists(u"PartnerCode"_s, PartnerCode); }
    bool IsB2BMobileExists(const QString& B2BMobile) { return Exists(u"B2BMobile"_s, B2BMobile); }
    // The name of another customer's account with this mobile, or nothing.
    std::optional<QString> IsB2BMobileUsed(const QString& B2BMobile, const QString& PartnerId);

    // A new login code of four digits, 1000 to 9999, from the cryptographic random source.
    static QString NewLoginCode();
    // The current account's code as last saved in this session (empty: not known here).
    QString SavedCode(const QString& PartnerId) const { return m_savedCodes.value(PartnerId.toLower()); }

protected:
    void NewRecord() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;
    void Saved(const QString& Result) override;

private:
    TClientDataSet* m_cdsB2BAccount;
    // Codes sent in this session by customer (lower-case id), for the SMS; never shown in a list.
    QHash<QString, QString> m_savedCodes;
};
