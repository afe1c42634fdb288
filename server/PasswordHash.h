#pragma once

// Salted password hashes: PBKDF2-HMAC-SHA256 with a random 16-byte salt, stored as
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".

#include <QString>

namespace kvo::server {

inline constexpr int DefaultPasswordIterations = 120000;

QString HashPassword(const QString& password, int iterations = DefaultPasswordIterations);
// Constant-time comparison; a malformed stored text never matches.
bool VerifyPassword(const QString& password, const QString& stored);

// Cryptographic randomness from the system source.
QByteArray RandomBytes(int count);
// A random GUID text in braces (version 4), used for login ids.
QString RandomGuid();
// A random password of letters and digits for seeded accounts.
QString RandomPassword(int length = 12);

} // namespace kvo::server
