#include "platform/data/PacketCompression.h"

#include "platform/base/Errors.h"
#include "platform/data/RecordStore.h"

#include <zlib.h>

#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace kvo::data {

bool looksLikeZlib(QByteArrayView b) {
    if (b.size() < 2) return false;
    const unsigned cmf = static_cast<unsigned char>(b[0]), flg = static_cast<unsigned char>(b[1]);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

namespace {

[[noreturn]] void inflateFailed(const QString& why) {
    throw ECompressionError(u"数据解压缩失败："_s + why);
}

QString zlibText(const z_stream& zs, int rc) {
    // A stream that asks for a preset dictionary is no packet of ours: reported as corrupt.
    if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;
    return QString::fromUtf8(zs.msg ? zs.msg : zError(rc));
}

// A small stream of stored blocks only (what the server sends for a small answer), copied
// straight out and its checksum checked: setting up an inflater costs more than copying such an
// answer. None for anything else or anything amiss, which zlib then reads or names, and none for
// a large one: read in one piece, its copy changed how the allocator hands memory back, which then
// gave it back and took it again on every such answer (a 500-row answer took twice as long).
std::optional<QByteArray> storedBlocks(QByteArrayView compressed, qsizetype maxOutput) {
    constexpr qsizetype CopiedUpTo = 65535 + 11; // one full block with the stream's header and checksum
    const auto* p = reinterpret_cast<const unsigned char*>(compressed.data());
    const qsizetype size = compressed.size();
    if (size > CopiedUpTo || !looksLikeZlib(compressed) || (p[1] & 0x20))
        return std::nullopt; // a preset dictionary
    const auto blocks = [&](auto&& take) {
        qsizetype at = 2;
        for (bool last = false; !last;) {
            // Three header bits (final, type 00 = stored), the rest of the byte unused, then the
            // length and its complement, low byte first.
            if (size - at < 5 || (p[at] & 0x06) != 0) return qsizetype(-1);
            last = (p[at] & 0x01) != 0;
            const unsigned length = p[at + 1] | unsigned(p[at + 2]) << 8;
            if ((length ^ 0xFFFFu) != (p[at + 3] | unsigned(p[at + 4]) << 8) ||
                size - at - 5 < qsizetype(length))
                return qsizetype(-1);
            if (!take(at + 5, qsizetype(length))) return qsizetype(-1);
            at += 5 + qsizetype(length);
        }
        return at;
    };
    qsizetype total = 0;
    const qsizetype end = blocks([&](qsizetype, qsizetype length) {
        total += length;
        return total <= maxOutput;
    });
    if (end < 0 || size - end < 4) return std::nullopt;
    QByteArray out = total > 0 ? QByteArray(total, Qt::Uninitialized) : QByteArray("", 0);
    qsizetype have = 0;
    blocks([&](qsizetype at, qsizetype length) {
        std::memcpy(out.data() + have, p + at, size_t(length));
        have += length;
        return true;
    });
    const uLong sum =
        adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.constData()), size_t(total));
    const uLong stated = uLong(p[end]) << 24 | uLong(p[end + 1]) << 16 | uLong(p[end + 2]) << 8 | p[end + 3];
    if (sum != stated) return std::nullopt;
    return out;
}

} // namespace

QByteArray inflatePacket(QByteArrayView compressed, qsizetype maxOutput) {
    if (std::optional<QByteArray> stored = storedBlocks(compressed, maxOutput)) return *std::move(stored);
    z_stream zs{};
    if (const int rc = inflateInit(&zs); rc != Z_OK) inflateFailed(zlibText(zs, rc));
    struct TEnd {
        z_stream* zs;
        ~TEnd() { inflateEnd(zs); }
    } end{&zs};
    const auto tooLarge = [&] {
        inflateFailed(u"解压后的数据超过 %1 MB"_s.arg(std::max<qsizetype>(maxOutput / (1024 * 1024), 1)));
    };
    QByteArray out;
    out.resize(std::min<qsizetype>(std::max<qsizetype>(compressed.size() * 4, 4096), maxOutput));
    adviseHugePages(out.data(), size_t(out.size()));
    const char* in = compressed.data();
    qsizetype left = compressed.size();
    qsizetype have = 0;
    while (true) {
        if (zs.avail_in == 0 && left > 0) {
            const uInt take = uInt(std::min<qsizetype>(left, qsizetype(1) << 30));
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
            zs.avail_in = take;
            in += take;
            left -= take;
        }
        if (have == out.size()) {
            if (out.size() >= maxOutput) {
                // Full to the limit: only the end of the stream may follow, no further byte.
                char probe = 0;
                zs.next_out = reinterpret_cast<Bytef*>(&probe);
                zs.avail_out = 1;
                const int rc = inflate(&zs, Z_NO_FLUSH);
                if (zs.avail_out == 0) tooLarge();
                if (rc == Z_STREAM_END) break;
                if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left == 0) inflateFailed(u"数据不完整"_s);
                if (rc != Z_OK && rc != Z_BUF_ERROR) inflateFailed(zlibText(zs, rc));
                continue;
            }
            out.resize(std::min<qsizetype>(out.size() * 2, maxOutput));
            adviseHugePages(out.data() + have, size_t(out.size() - have));
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        zs.avail_out = uInt(std::min<qsizetype>(out.size() - have, qsizetype(1) << 30));
        const uInt room = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        have += qsizetype(room - zs.avail_out);
        // Bytes after the end of the stream are not part of the packet.
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left == 0) inflateFailed(u"数据不完整"_s);
        if (rc != Z_OK && rc != Z_BUF_ERROR) inflateFailed(zlibText(zs, rc));
    }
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
