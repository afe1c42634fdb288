/*
 * Turns bytes of uncertain encoding into UTF-16 text and writes text back as UTF-8 or GBK. The
 * buffer functions try strict UTF-8 first and fall back to GBK through one converter per thread.
 * DecodeText instead starts from a charset name, then looks for a byte order mark, a charset named
 * in the bytes, and finally guesses. Malformed input raises no error: the iconv paths replace it
 * and carry on. The raw-pointer functions trust the caller for space: one UTF-16 unit per input
 * byte when decoding, utf8Length bytes when encoding.
 */
#include "platform/base/TextCodec.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::text {

// One iconv conversion, closed with its owner.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid()) iconv_close(m_cd);
    }
    // A copy would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }
    // Returns the descriptor to its initial state, dropping whatever a failed or earlier
    // conversion left in it.
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    // Converts the whole input. onInvalid(at, output) writes what an unconvertible or cut-off
    // sequence at `at` turns into and returns how many input bytes it skips.
    template <typename OnInvalid> QByteArray convert(const QByteArray& input, OnInvalid onInvalid) {
        QByteArray output;
        // Two GBK bytes usually become three in UTF-8, hence 3/2; a wrong estimate only costs a
        // reallocation.
        output.reserve(input.size() * 3 / 2 + 16);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = size_t(input.size());
        char buffer[8192];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            // Appended before the result is checked, because a call that fails has still converted
            // everything ahead of the bad sequence.
            output.append(buffer, qsizetype(out - buffer));
            // E2BIG only means the 8 KB buffer is full; the next round carries on where in now
            // points.
            if (rc != size_t(-1) || errno == E2BIG) continue;
            // EILSEQ or EINVAL: an input sequence this conversion cannot take.
            const size_t skip =
                std::min(inLeft, onInvalid(reinterpret_cast<const unsigned char*>(in), output));
            in += skip;
            // The handler must skip at least one byte, or the loop would meet the same sequence
            // forever. The std::min above keeps a sequence length guessed from its lead byte from
            // running past the end.
            inLeft -= skip;
            reset();
        }
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // A call without input flushes what a stateful target encoding still has to write.
        iconv(m_cd, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, qsizetype(out - buffer));
        return output;
    }

private:
    iconv_t m_cd;
};

namespace {

// Reads valid UTF-8, writing UTF-16 when Write (else only checking); returns false (output
// unspecified) on the first malformed sequence.
template <bool Write> bool scanUtf8(const unsigned char* p, size_t len, char16_t* out, size_t& written) {
    // out needs room for len units: no sequence yields more UTF-16 units than it has bytes. When
    // only checking, out may be null and written ends as 0.
    const unsigned char* end = p + len;
    char16_t* o = out;
    auto put = [&](char16_t u) {
        if constexpr (Write) *o++ = u;
    };
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        // Eight ASCII bytes at a time.
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // The mask tests the top bit of all eight bytes at once, so byte order does not
            // matter. A non-ASCII byte drops to the single-step code below, which takes one
            // character before the fast loop is tried again.
            if (w & 0x8080808080808080ull) break;
            if constexpr (Write) {
                for (int k = 0; k < 8; ++k)
                    o[k] = char16_t(p[k]);
                o += 8;
            }
            p += 8;
        }
        // The fast loop may have used up the input exactly; reading *p then would run past the
        // end.
        if (p >= end) break;
        const unsigned c = *p;
        if (c < 0x80) {
            put(char16_t(c));
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || !cont(p[1])) return false;
            put(char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || !cont(p[1]) || !cont(p[2])) return false;
            const unsigned cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // Refuses overlong forms and encoded surrogates. E4 BD A0 passes: 0x4000 | 0xF40 |
            // 0x20 gives U+4F60.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            put(char16_t(cp));
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) return false;
            const unsigned cp =
                ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) return false;
            // Splits the code point into a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
            // D83D and DE00.
            put(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            p += 4;
        } else {
            return false;
        }
    }
    written = size_t(o - out);
    return true;
}

bool decodeUtf8(const unsigned char* p, size_t len, char16_t* out, size_t& written) {
    return scanUtf8<true>(p, len, out, written);
}

} // namespace

bool isValidUtf8(const char* data, size_t len) {
    size_t n = 0;
    return scanUtf8<false>(reinterpret_cast<const unsigned char*>(data), len, nullptr, n);
}

// Returns the units written; out must hold len of them, and no terminator is added.
size_t decodeGbk(const char* data, size_t len, char16_t* out) {
    // One converter per thread: opening one for each call is costly, and a descriptor carries
    // state that threads cannot share.
    thread_local Iconv conv("UTF-16LE", "GBK");
    if (!conv.valid()) {
        // No converter: keep ASCII, mark the rest.
        for (size_t i = 0; i < len; ++i)
            out[i] = static_cast<unsigned char>(data[i]) < 0x80 ? char16_t(data[i]) : char16_t(0xFFFD);
        return len;
    }
    // The converter outlives the call, so state from the previous text must not reach this one.
    conv.reset();
    char* in = const_cast<char*>(data);
    size_t inLeft = len;
    char* o = reinterpret_cast<char*>(out);
    size_t outLeft = len * 2;
    while (inLeft > 0) {
        const size_t r = iconv(conv.handle(), &in, &inLeft, &o, &outLeft);
        if (r != size_t(-1)) break;
        if (errno == E2BIG || outLeft < 2) break;
        // Malformed or cut-off sequence: one replacement character per bad byte.
        const char16_t repl = 0xFFFD;
        std::memcpy(o, &repl, 2);
        o += 2;
        outLeft -= 2;
        // Steps over one byte, not two, so that a valid character directly after a broken lead
        // byte is still read.
        ++in;
        --inLeft;
        conv.reset();
    }
    return size_t(reinterpret_cast<char16_t*>(o) - out);
}

// Reads up to the first NUL, or all len bytes without one. UTF-8 goes first because its strict
// form rarely fits GBK text by accident: C4 E3 (你 in GBK) fails since E3 is no continuation byte.
// The GBK pass then overwrites out from its start.
size_t decode8Bit(const char* data, size_t len, char16_t* out) {
    const void* nul = std::memchr(data, 0, len);
    if (nul) len = size_t(static_cast<const char*>(nul) - data);
    size_t n = 0;
    if (decodeUtf8(reinterpret_cast<const unsigned char*>(data), len, out, n)) return n;
    return decodeGbk(data, len, out);
}

// Unlike decode8Bit, does not stop at a NUL byte.
QString decodeUtf8OrGbk(QByteArrayView bytes) {
    if (isValidUtf8(bytes.data(), size_t(bytes.size()))) return QString::fromUtf8(bytes);
    QString s(bytes.size(), Qt::Uninitialized);
    // The string was sized at one unit per byte, the most GBK can need; this cuts it to what was
    // written.
    s.resize(qsizetype(decodeGbk(bytes.data(), size_t(bytes.size()), reinterpret_cast<char16_t*>(s.data()))));
    return s;
}

QString decode8Bit(const char* data, size_t len) {
    QString s(qsizetype(len), Qt::Uninitialized);
    const size_t n = decode8Bit(data, len, reinterpret_cast<char16_t*>(s.data()));
    s.resize(qsizetype(n));
    return s;
}

// Must branch exactly as writeUtf8 does, since appendUtf8 sizes its buffer from this result.
size_t utf8Length(const char16_t* s, size_t n) {
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// Writes no terminator and checks no space; returns the position after the last byte.
char* writeUtf8(char* out, const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned c = s[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            const unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            *out++ = char(0xF0 | (cp >> 18));
            *out++ = char(0x80 | ((cp >> 12) & 0x3F));
            *out++ = char(0x80 | ((cp >> 6) & 0x3F));
            *out++ = char(0x80 | (cp & 0x3F));
            ++i;
        } else {
            // An unpaired surrogate has no UTF-8 form. U+FFFD takes three bytes, which is what
            // utf8Length counted for it.
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void appendUtf8(QByteArray& out, const char16_t* s, size_t n) {
    const size_t len = utf8Length(s, n);
    const qsizetype old = out.size();
    out.resize(old + qsizetype(len));
    writeUtf8(out.data() + old, s, n);
}

} // namespace kvo::text

using kvo::text::Iconv;

namespace {

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
size_t utf8SequenceLength(unsigned char lead) {
    // 0xF5 and above, 0xC0, 0xC1 and continuation bytes start no valid sequence and count as one.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// One U+FFFD per byte that does not convert.
size_t replaceByte(const unsigned char*, QByteArray& out) {
    // These are the UTF-8 bytes of U+FFFD, so this handler only suits conversions whose target is
    // UTF-8.
    out.append("\xEF\xBF\xBD");
    return 1;
}

} // namespace

// Goes through UTF-8 so that the lead byte tells how much to skip: a character GBK lacks, such as
// a four-byte emoji, becomes a single "?" rather than four.
QByteArray ToGbk(const QString& Text) {
    if (Text.isEmpty()) return {};
    Iconv cd("GBK", "UTF-8");
    if (!cd.valid()) return Text.toLatin1();
    return cd.convert(Text.toUtf8(), [](const unsigned char* at, QByteArray& out) {
        out.append('?');
        return utf8SequenceLength(*at);
    });
}

// Bytes 41 FF 42 give "A", U+FFFD, "B": the bad byte is marked and reading resumes right after it.
QString FromGbk(const QByteArray& Bytes) {
    if (Bytes.isEmpty()) return {};
    Iconv cd("UTF-8", "GBK");
    if (!cd.valid()) return QString::fromLatin1(Bytes);
    return QString::fromUtf8(cd.convert(Bytes, replaceByte));
}

namespace {

QByteArray NormaliseName(QByteArray name) {
    // Lower case is required by the comparisons and the plain-name test in DecodeNamed. Trimming
    // happens again at the end because removing quotes can expose inner blanks, as in "gbk ".
    name = name.trimmed().toLower();
    name.replace('"', QByteArray()).replace('\'', QByteArray());
    return name.trimmed();
}

bool IsChineseGb(const QByteArray& name) {
    static const char* const names[] = {"gb2312",   "gbk",      "gb18030",     "x-gbk",
                                        "cp936",    "ms936",    "windows-936", "euc-cn",
                                        "x-euc-cn", "csgb2312", "gb_2312-80",  "chinese"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Null when iconv does not know the name.
std::optional<QString> IconvDecode(const QByteArray& bytes, const QByteArray& from) {
    Iconv cd("UTF-8", from.constData());
    if (!cd.valid()) return std::nullopt;
    return QString::fromUtf8(cd.convert(bytes, replaceByte));
}

// The labels browsers read as windows-1252: documents labelled Latin-1 or ASCII are nearly always
// written with the Windows code page (curly quotes, dashes and the euro sign in 0x80..0x9F).
bool IsWindows1252Label(const QByteArray& name) {
    static const char* const names[] = {
        "windows-1252", "x-cp1252", "cp1252", "iso-8859-1",     "iso8859-1",      "iso88591",
        "iso_8859-1",   "latin1",   "l1",     "cp819",          "ibm819",         "csisolatin1",
        "iso-ir-100",   "us-ascii", "ascii",  "ansi_x3.4-1968", "iso_8859-1:1987"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

QString DecodeWindows1252(const QByteArray& bytes) {
    // 0x80..0x9F; the five bytes the code page leaves out stay the C1 controls they are in Latin-1.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        // Outside the table a byte's value is its code point, so the text keeps one unit per byte.
        o[i] = c >= 0x80 && c < 0xA0 ? high[c - 0x80] : char16_t(c);
    }
    return out;
}

// Expects a name already passed through NormaliseName; capitals would fail the test below. Null
// means the name is empty, not plain or unknown, and tells DecodeText to try its next source.
std::optional<QString> DecodeNamed(const QByteArray& bytes, const QByteArray& name) {
    // Only plain names reach the converters (iconv reads "//" suffixes as options).
    bool plain = !name.isEmpty() && name.size() <= 40;
    for (char c : name)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                          c == '.' || c == ':');
    if (!plain) return std::nullopt;
    if (name == "utf-8" || name == "utf8") return QString::fromUtf8(bytes);
    // GB18030 extends GBK, which extends GB2312, so one converter serves these labels, including
    // text that uses more characters than its label allows.
    if (IsChineseGb(name)) return IconvDecode(bytes, "GB18030");
    // Has to come before QStringDecoder, which reads iso-8859-1 literally and would turn byte 0x80
    // into a control character instead of the euro sign.
    if (IsWindows1252Label(name)) return DecodeWindows1252(bytes);
    QStringDecoder decoder(name.constData());
    if (decoder.isValid()) return decoder.decode(bytes);
    // Names that Qt does not take get a second chance with iconv.
    return IconvDecode(bytes, name.toUpper());
}

} // namespace

// Looks through the first 4096 bytes only and returns the name in lower case: <meta
// charset="GB2312"> gives "gb2312". Empty when none is found.
QByteArray SniffHtmlCharset(const QByteArray& bytes) {
    const QByteArray head = bytes.left(4096).toLower();
    qsizetype at = head.indexOf("charset=");
    while (at >= 0) {
        qsizetype i = at + 8;
        while (i < head.size() && (head[i] == '"' || head[i] == '\'' || head[i] == ' '))
            ++i;
        qsizetype end = i;
        while (end < head.size() && (QChar::isLetterOrNumber(uchar(head[end])) || head[end] == '-' ||
                                     head[end] == '_' || head[end] == ':' || head[end] == '.'))
            ++end;
        if (end > i) return head.mid(i, end - i);
        // Nothing usable followed this "charset=", so the search goes on after its eight
        // characters.
        at = head.indexOf("charset=", at + 8);
    }
    return {};
}

// The order is the rule here: a charset the caller names and a decoder knows wins over anything in
// the bytes themselves, and guessing comes last.
QString DecodeText(const QByteArray& bytes, const QByteArray& charset) {
    if (auto text = DecodeNamed(bytes, NormaliseName(charset))) return *text;
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom).decode(bytes);
    if (auto text = DecodeNamed(bytes, NormaliseName(SniffHtmlCharset(bytes)))) return *text;
    // Valid UTF-8 is tested before the Chinese fallback because the GB18030 conversion replaces
    // what it cannot read and so never reports a mismatch.
    if (kvo::text::isValidUtf8(bytes.constData(), size_t(bytes.size()))) return QString::fromUtf8(bytes);
    return IconvDecode(bytes, "GB18030").value_or(QString::fromUtf8(bytes));
}
