#pragma once

#include "core/PasswordStore.h"

#include <QString>

// The Secret Service (GNOME keyring, KWallet) through QtKeychain, entries under the service
// name "rongxiu-kvo". Each call waits for the store's answer, at most TimeoutMs.
class TKeychainPasswordStore : public TPasswordStore {
public:
    explicit TKeychainPasswordStore(int TimeoutMs = 5000) : m_timeoutMs(TimeoutMs) {}
    bool Available(QString* Why) override;
    QString Read(const QString& Account) override;
    bool Write(const QString& Account, const QString& Password, QString* Why) override;
    void Remove(const QString& Account) override;

private:
    int m_timeoutMs;
    int m_available = -1; // unknown, 0 no, 1 yes
    QString m_why;
};
