/*
 * Turns passwords into self-describing text records and checks them later, and draws random bytes,
 * GUIDs and passwords from the system generator. Hashing and verifying share one derivation, so a
 * record verifies only while both feed it the same UTF-8 password, salt and round count. The
 * record carries its own salt and rounds, so a changed default leaves stored records valid.
 */
#include "server/PasswordHash.h"

#include "platform/base/Errors.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

#include <openssl/evp.h>

using namespace Qt::StringLiterals;

namespace kvo::server {

QByteArray RandomBytes(int count) {
    QByteArray out(count, '\0');
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        out[i] = char(rng->bounded(256));
    return out;
}

QString RandomGuid() {
    QByteArray b = RandomBytes(16);
    b[6] = char((b[6] & 0x0F) | 0x40); // version 4
    b[8] = char((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(b).toString(QUuid::WithBraces).toUpper();
}

QString RandomPassword(int length) {
    // Leaves out I, O, l, o, 0 and 1, which are easily misread; of the 57 bytes, the closing null
    // is excluded from the draw, leaving 56 characters.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[rng->bounded(int(sizeof alphabet - 1))]);
    return out;
}

namespace {

// The crypto library's own PBKDF2: a sign-in costs its rounds, each a SHA-256 compression pair
// on precomputed pads, not a generic HMAC built again every round.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray utf8 = password.toUtf8();
    // 32 bytes is one full SHA-256 output; VerifyPassword refuses any other length.
    QByteArray out(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw EKvoError(u"无法计算密码的散列值"_s);
    return out;
}

} // namespace

QString HashPassword(const QString& password, int iterations) {
    const QByteArray salt = RandomBytes(16);
    // Base64 never contains '$', so splitting the record gives exactly four parts.
    return u"pbkdf2-sha256$%1$%2$%3"_s.arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(derive(password, salt, iterations).toBase64()));
}

bool VerifyPassword(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != u"pbkdf2-sha256") return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count sets the work done below, so it is bounded before deriving.
    if (!ok || iterations < 1 || iterations > 10000000) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != 32) return false;
    const QByteArray actual = derive(password, salt, iterations);
    // Differences are OR-ed together without an early exit, so timing doesn't show where the first
    // mismatch lies.
    unsigned char diff = 0;
    for (int i = 0; i < 32; ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

} // namespace kvo::server
