/*
 * Computes SHA-256 digests as lower-case hex and brings published ones into that same form, so
 * that the two can be compared directly.
 */
#include "platform/net/FileDigest.h"

#include "platform/base/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

QByteArray Sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray FileSha256Hex(const QString& fileName) {
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw EKvoError(u"无法读取文件 %1：%2"_s.arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return hash.result().toHex();
}

QByteArray ParsePublishedSha256(const QByteArray& text) {
    QByteArray digest = text.trimmed();
    // In "digits  name" the first space ends the digest and the name is dropped; a tab does the
    // same. Bare digits have neither. An empty text fails the length test below.
    const qsizetype blank = digest.indexOf(' ');
    if (blank >= 0) digest.truncate(blank);
    const qsizetype tab = digest.indexOf('\t');
    if (tab >= 0) digest.truncate(tab);
    bool hex = digest.size() == 64;
    for (char c : digest)
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (!hex) throw EKvoError(u"服务器公布的校验摘要格式不正确"_s);
    return digest.toLower();
}
