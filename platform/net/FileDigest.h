#pragma once

// SHA-256 digests of downloaded files and the digest texts the server publishes beside them.

#include <QByteArray>
#include <QString>

// Lower-case hex SHA-256 of the bytes.
QByteArray Sha256Hex(const QByteArray& data);

// Lower-case hex SHA-256 of a file's content. Raises EKvoError when the file cannot be read.
QByteArray FileSha256Hex(const QString& fileName);

// The digest in a published ".sha256" text: either the bare 64 hex digits or the
// "digits  name" line that sha256sum writes. Raises EKvoError on anything else.
QByteArray ParsePublishedSha256(const QByteArray& text);
