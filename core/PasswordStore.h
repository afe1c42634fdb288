#pragma once

#include <QString>

#include <memory>

// Where the login dialog keeps a saved password: the desktop's secret store, never the
// settings file. The store is chosen once per program; tests may install their own.
class TPasswordStore {
public:
    virtual ~TPasswordStore() = default;
    // False, with the reason in Why, when no secret store answers.
    virtual bool Available(QString* Why) = 0;
    // Empty when nothing is saved under Account.
    virtual QString Read(const QString& Account) = 0;
    // False, with the reason in Why, when the store refused.
    virtual bool Write(const QString& Account, const QString& Password, QString* Why) = 0;
    virtual void Remove(const QString& Account) = 0;

    // The store in use (the Secret Service through QtKeychain unless replaced).
    static TPasswordStore& Instance();
    // Replaces the store in use; an empty pointer restores the default one.
    static void Install(std::unique_ptr<TPasswordStore> store);
};
