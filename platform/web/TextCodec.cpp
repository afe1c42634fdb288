/*
 * Turns bytes into text, taking the first character set that works in a fixed order: the caller's
 * name, a byte-order mark, the charset declared in the HTML, UTF-8 if the bytes are valid, and
 * GB18030 last. A name that cannot be used gives no value instead of an error, and that moves the
 * choice to the next step. Named sets go to Qt's decoder or to iconv, with the Chinese aliases
 * sent straight to iconv under one name.
 */
#include "platform/web/TextCodec.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

QByteArray NormaliseName(QByteArray name) {
    name = name.trimmed().toLower();
    name.replace('"', QByteArray()).replace('\'', QByteArray());
    // Trimmed again because removing the quotes can expose blanks that stood inside them.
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
    iconv_t cd = iconv_open("UTF-8", from.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char buffer[8192];
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - dstLeft));
        if (rc != static_cast<size_t>(-1)) continue;
        // A full buffer is no error: iconv has advanced in and inLeft, and the next round
        // continues there with an empty buffer.
        if (errno == E2BIG) continue;
        // EILSEQ or an incomplete sequence at the end: one replacement character per bad byte.
        out.append("\xEF\xBF\xBD");
        // Stepping over one byte guarantees progress, and the reset below clears the shift state
        // so that decoding resumes cleanly at the next byte.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded for the error flag alone; the text is dropped.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

std::optional<QString> DecodeNamed(const QByteArray& bytes, const QByteArray& name) {
    // Only plain names reach the converters (iconv reads "//" suffixes as options).
    bool plain = !name.isEmpty() && name.size() <= 40;
    for (char c : name)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                          c == '.' || c == ':');
    if (!plain) return std::nullopt;
    if (name == "utf-8" || name == "utf8") return QString::fromUtf8(bytes);
    if (IsChineseGb(name)) return IconvDecode(bytes, "GB18030");
    QStringDecoder decoder(name.constData());
    if (decoder.isValid()) return decoder.decode(bytes);
    return IconvDecode(bytes, name.toUpper());
}

} // namespace

QByteArray SniffHtmlCharset(const QByteArray& bytes) {
    const QByteArray head = bytes.left(4096).toLower();
    qsizetype at = head.indexOf("charset=");
    while (at >= 0) {
        // Skips the 8 characters of the search text, then quotes and blanks, so charset="gb2312"
        // gives gb2312. An empty value moves on to the next occurrence.
        qsizetype i = at + 8;
        while (i < head.size() && (head[i] == '"' || head[i] == '\'' || head[i] == ' '))
            ++i;
        qsizetype end = i;
        while (end < head.size() && (QChar::isLetterOrNumber(uchar(head[end])) || head[end] == '-' ||
                                     head[end] == '_' || head[end] == ':' || head[end] == '.'))
            ++end;
        if (end > i) return head.mid(i, end - i);
        at = head.indexOf("charset=", at + 8);
    }
    return {};
}

QString DecodeText(const QByteArray& bytes, const QByteArray& charset) {
    if (auto text = DecodeNamed(bytes, NormaliseName(charset))) return *text;
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom).decode(bytes);
    if (auto text = DecodeNamed(bytes, NormaliseName(SniffHtmlCharset(bytes)))) return *text;
    // UTF-8 is tried before GB18030 because its strict byte patterns make a wrong match unlikely,
    // while GB18030 accepts many UTF-8 texts as other characters.
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes);
    return IconvDecode(bytes, "GB18030").value_or(QString::fromUtf8(bytes));
}
