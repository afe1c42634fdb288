/*
 * Holds the program's one password store and creates the keychain one on first use, or again after
 * Install was given null.
 */
#include "core/PasswordStore.h"

#include "core/KeychainPasswordStore.h"

#include <qt6keychain/keychain.h>

namespace {

std::unique_ptr<TPasswordStore>& current() {
    static std::unique_ptr<TPasswordStore> s;
    return s;
}

} // namespace

TPasswordStore& TPasswordStore::Instance() {
    if (!current()) current() = std::make_unique<TKeychainPasswordStore>();
    return *current();
}

void TPasswordStore::Install(std::unique_ptr<TPasswordStore> store) {
    // Destroys the previous store, so references taken from Instance earlier become invalid.
    current() = std::move(store);
}
