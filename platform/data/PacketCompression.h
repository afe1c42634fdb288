#pragma once

// zlib streams around packets (RFC 1950, default level, 15-bit window).

#include <QByteArray>
#include <QByteArrayView>

namespace kvo::data {

// True when the bytes start with a zlib stream header.
bool looksLikeZlib(QByteArrayView bytes);
// Raises ECompressionError on a corrupt stream, or when the output would pass maxOutput bytes.
QByteArray inflatePacket(QByteArrayView compressed, qsizetype maxOutput = qsizetype(1) << 31);
QByteArray deflatePacket(QByteArrayView plain);

} // namespace kvo::data
