#pragma once

// zlib streams around packets (RFC 1950, default level, 15-bit window).

#include <QByteArray>
#include <QByteArrayView>

namespace kvo::data {

// True when the bytes start with a zlib stream header.
bool looksLikeZlib(QByteArrayView bytes);
// Raises ECompressionError ("数据解压缩失败：" and zlib's reason) on a corrupt or cut-off stream, or
// when the output would pass maxOutput bytes. The one zlib wrapper of the client: core's packet
// helpers (CompressBytes, DecompressBytes) go through it too.
QByteArray inflatePacket(QByteArrayView compressed, qsizetype maxOutput = qsizetype(1) << 31);
QByteArray deflatePacket(QByteArrayView plain);

} // namespace kvo::data
