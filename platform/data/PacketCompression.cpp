#include "platform/data/PacketCompression.h"

#include "platform/base/Errors.h"
#include "platform/data/RecordStore.h"

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace kvo::data {

bool looksLikeZlib(QByteArrayView b) {
    if (b.size() < 2) return false;
    const unsigned cmf = static_cast<unsigned char>(b[0]), flg = static_cast<unsigned char>(b[1]);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

QByteArray inflatePacket(QByteArrayView compressed, qsizetype maxOutput) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw ECompressionError(u"无法初始化解压缩"_s);
    QByteArray out;
    out.resize(std::min<qsizetype>(std::max<qsizetype>(compressed.size() * 4, 4096), maxOutput));
    adviseHugePages(out.data(), size_t(out.size()));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = uInt(compressed.size());
    qsizetype have = 0;
    while (true) {
        if (have == out.size()) {
            if (out.size() >= maxOutput) {
                inflateEnd(&zs);
                throw ECompressionError(u"解压后的数据过大"_s);
            }
            out.resize(std::min<qsizetype>(out.size() * 2, maxOutput));
            adviseHugePages(out.data() + have, size_t(out.size() - have));
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        zs.avail_out = uInt(std::min<qsizetype>(out.size() - have, qsizetype(1) << 30));
        const int rc = inflate(&zs, Z_NO_FLUSH);
        have = qsizetype(zs.total_out);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_out > 0) {
            inflateEnd(&zs);
            throw ECompressionError(u"解压缩失败：数据不完整"_s);
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            const QString msg = zs.msg ? QString::fromLatin1(zs.msg) : u"数据损坏"_s;
            inflateEnd(&zs);
            throw ECompressionError(u"解压缩失败：%1"_s.arg(msg));
        }
    }
    inflateEnd(&zs);
    out.resize(have);
    return out;
}

QByteArray deflatePacket(QByteArrayView plain) {
    uLongf len = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(plain.data()),
                  uLong(plain.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw ECompressionError(u"压缩失败"_s);
    out.resize(qsizetype(len));
    return out;
}

} // namespace kvo::data
