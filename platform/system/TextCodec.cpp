/*
 * Converts between QString and GBK through iconv, with UTF-8 as the form in between. Each call
 * opens its own TIconv, so no conversion state is shared. TIconv::convert runs the loop, while the
 * lambdas of ToGbk and FromGbk choose the replacement and how far to skip. When iconv offers no
 * such conversion, both fall back to Latin-1.
 */
#include "platform/system/TextCodec.h"

#include <cerrno>
#include <iconv.h>

namespace {

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
int Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    // Continuation bytes, 0xC0, 0xC1 and anything above 0xF4 start no valid sequence and count as
    // 1.
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

class TIconv {
public:
    TIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~TIconv() {
        if (valid()) iconv_close(m_cd);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; onInvalid(in, left, out) decides what an unconvertible or incomplete
    // sequence turns into and how many input bytes it skips.
    template <typename OnInvalid> QByteArray convert(const QByteArray& input, OnInvalid onInvalid) {
        QByteArray output;
        output.reserve(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = size_t(input.size());
        char buffer[4096];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            output.append(buffer, qsizetype(out - buffer));
            if (rc != size_t(-1)) continue;
            // The buffer was full; its content is already in output, so the next round goes on
            // from where in now points.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: an input sequence this conversion cannot take.
            const size_t skip = qMin(inLeft, onInvalid(reinterpret_cast<const unsigned char*>(in), output));
            in += skip;
            // onInvalid must skip at least one byte, or the loop would meet the same sequence
            // forever.
            inLeft -= skip;
        }
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, qsizetype(out - buffer));
        return output;
    }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray ToGbk(const QString& Text) {
    if (Text.isEmpty()) return {};
    TIconv cd("GBK", "UTF-8");
    const QByteArray utf8 = Text.toUtf8();
    if (!cd.valid()) return Text.toLatin1();
    return cd.convert(utf8, [](const unsigned char* at, QByteArray& out) -> size_t {
        out.append('?');
        // Skips the whole character, so an emoji of four UTF-8 bytes gives one "?" and not four.
        return size_t(Utf8SequenceLength(*at));
    });
}

QString FromGbk(const QByteArray& Bytes) {
    if (Bytes.isEmpty()) return {};
    TIconv cd("UTF-8", "GBK");
    if (!cd.valid()) return QString::fromLatin1(Bytes);
    const QByteArray utf8 = cd.convert(Bytes, [](const unsigned char*, QByteArray& out) -> size_t {
        out.append("\xEF\xBF\xBD");
        // One byte only, so the byte after a bad one is tried afresh and can still start a
        // character.
        return 1;
    });
    return QString::fromUtf8(utf8);
}
