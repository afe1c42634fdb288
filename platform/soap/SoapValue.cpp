/*
 * Converts C++ values to SoapValue and back, and holds the text forms both directions share. The
 * toSoap overloads choose an XsdType and fill either text, for scalars, or bytes, for binary data;
 * the fromSoap specializations read the same fields back and raise ESoapError through badValue
 * when the text does not fit. Nil is settled before the text is looked at, so a nil value does not
 * raise. The base64 pair stands apart: SoapValue carries raw bytes, and no conversion here encodes
 * or decodes them.
 */
#include "platform/soap/SoapValue.h"

#include "platform/soap/SoapErrors.h"

#include <QLocale>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace kvo::soap {

namespace {

SoapValue scalar(XsdType t, QString text) {
    SoapValue v;
    v.type = t;
    v.text = std::move(text);
    return v;
}

// Raises the Protocol error with the element name, the expected kind and at most 60 characters of
// the offending text. The three parts go in by one arg call, so a "%1" inside the server's text is
// not replaced in turn. Being noreturn, it lets callers use the checked value straight after it.
[[noreturn]] void badValue(const SoapValue& v, QStringView name, const char* what) {
    throw ESoapError(
        ESoapError::Kind::Protocol,
        u"服务器的回答中 %1 的值不是%2：%3"_s.arg(name.toString(), QString::fromUtf8(what), v.text.left(60)));
}

} // namespace

// Both base64 kinds give the same name, so the variant marker has to be derived from the XsdType
// and not from this result. Check for nullptr before building text from it.
const char* xsdTypeName(XsdType t) {
    switch (t) {
    case XsdType::String:
        return "xsd:string";
    case XsdType::Int:
        return "xsd:int";
    case XsdType::Long:
        return "xsd:long";
    case XsdType::Boolean:
        return "xsd:boolean";
    case XsdType::Double:
        return "xsd:double";
    case XsdType::DateTime:
        return "xsd:dateTime";
    case XsdType::Base64:
    case XsdType::VariantBytes:
        return "xsd:base64Binary";
    case XsdType::Nil:
    case XsdType::Other:
        break;
    }
    return nullptr;
}

QString formatDateTime(const QDateTime& dt) {
    const QDateTime local = dt.toLocalTime();
    QString text = local.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    // The offset comes from this very moment, not from the current one, so a summer date keeps its
    // summer offset.
    const int offset = local.offsetFromUtc();
    if (offset == 0) return text + u'Z';
    const int mins = std::abs(offset) / 60;
    // The sign is written apart from the digits, because an offset under one hour has no hour part
    // to carry it: -1800 s gives 30 minutes and "-00:30", and -12600 s gives 210 minutes and
    // "-03:30".
    text += offset < 0 ? u'-' : u'+';
    text += u"%1:%2"_s.arg(mins / 60, 2, 10, QLatin1Char('0')).arg(mins % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// Surrounding blanks are dropped, and a text without an offset is taken as local time. The result
// is local time whatever offset the text had, the counterpart of formatDateTime.
QDateTime parseDateTime(QStringView text) {
    const QString t = text.trimmed().toString();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) return {};
    return dt.toLocalTime();
}

QString formatDouble(double v) {
    // These spellings are the ones XML Schema uses and fromSoap<double> compares against; change
    // them together.
    if (std::isnan(v)) return u"NaN"_s;
    if (std::isinf(v)) return v > 0 ? u"INF"_s : u"-INF"_s;
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

// Packets travel as base64 both ways: twelve bits become two characters by one look-up, and the
// decoder takes whole groups of four characters at once while no blank or padding comes.
QByteArray encodeBase64(const QByteArray& bytes) {
    // Built once, on the first call. Each entry holds its two characters in memory order through
    // memcpy, so the byte order of the machine does not matter.
    static const std::array<uint16_t, 4096> pairs = [] {
        std::array<uint16_t, 4096> t{};
        for (int i = 0; i < 4096; ++i) {
            const char two[2] = {Alphabet[i >> 6], Alphabet[i & 63]};
            std::memcpy(&t[size_t(i)], two, 2);
        }
        return t;
    }();
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Rounded up to whole groups of four: 4 bytes give 6 / 3 * 4 = 8 characters. The buffer starts
    // uninitialized, so the loop and the tail together must fill all of it.
    QByteArray out((n + 2) / 3 * 4, Qt::Uninitialized);
    char* dst = out.data();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3, dst += 4) {
        // "Man" is 0x4D616E: the upper half 0x4D6 looks up "TW", the lower half 0x16E looks up
        // "Fu".
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(dst, &pairs[v >> 12], 2);
        std::memcpy(dst + 2, &pairs[v & 0xFFF], 2);
    }
    // One or two bytes are left. Missing bytes count as zero bits and '=' marks their places: a
    // lone "M" becomes "TQ==".
    if (i < n) {
        const uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < n ? uint32_t(in[i + 1]) << 8 : 0);
        dst[0] = Alphabet[v >> 18];
        dst[1] = Alphabet[(v >> 12) & 63];
        dst[2] = i + 1 < n ? Alphabet[(v >> 6) & 63] : '=';
        dst[3] = '=';
    }
    return out;
}

// Two paths share dst: whole groups of four, and single characters gathered in acc. The padding
// may be absent, so "TQ" decodes like "TQ==". The buffer is overwritten even when the result is
// false, so its content means something only after true.
bool decodeBase64(const char* text, size_t length, QByteArray& out) {
    // Values from 0 to 63 are alphabet positions; -1 is a stray character, -2 a blank, -3 the
    // padding. All the special marks are negative, which lets the fast loop test four entries with
    // one OR.
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i)
            t[uint8_t(Alphabet[i])] = int8_t(i);
        for (char c : {' ', '\t', '\r', '\n'})
            t[uint8_t(c)] = -2;
        t[uint8_t('=')] = -3;
        return t;
    }();
    // An upper bound, cut to the real length at the end: 7 characters reserve 6 bytes and yield at
    // most 5.
    out.resize(qsizetype(length / 4 * 3 + 3));
    char* dst = out.data();
    uint32_t acc = 0;
    int bits = 0;
    int pad = 0;
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        // The fast loop may run only on a group boundary; with bits pending in acc it would write
        // bytes out of step. After a line break inside a group, the single path finishes that
        // group and the fast loop resumes.
        if (bits == 0 && pad == 0) {
            for (; i + 4 <= length; i += 4, dst += 3) {
                const int8_t a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]],
                             d = table[in[i + 3]];
                if ((a | b | c | d) < 0) break; // a blank, the padding or a stray character: one by one
                const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
                dst[0] = char(v >> 16);
                dst[1] = char(v >> 8);
                dst[2] = char(v);
            }
            if (i >= length) break;
        }
        const int8_t c = table[in[i++]];
        if (c == -2) continue;
        if (c == -3) {
            ++pad;
            continue;
        }
        if (c < 0 || pad > 0) // a stray character, or data after the padding
            return false;
        acc = (acc << 6) | uint32_t(c);
        bits += 6;
        // Each character adds 6 bits and a byte leaves as soon as 8 are there, so bits runs 6, 4,
        // 2, 0 over a group. Older bits left in acc are masked off.
        if (bits >= 8) {
            bits -= 8;
            *dst++ = char((acc >> bits) & 0xFF);
        }
    }
    // Six pending bits mean a single character was left over, too little for a byte. Four or two
    // are the normal remainder of a short last group.
    if (pad > 2 || bits >= 6) return false;
    out.resize(dst - out.data());
    return true;
}

SoapValue toSoap(const QString& v) {
    return scalar(XsdType::String, v);
}
// Without this overload a u"..." literal would pick toSoap(bool), since a pointer converts to bool
// ahead of any class conversion.
SoapValue toSoap(const char16_t* v) {
    return scalar(XsdType::String, QString::fromUtf16(v));
}
SoapValue toSoap(int v) {
    return scalar(XsdType::Int, QString::number(v));
}
SoapValue toSoap(qint64 v) {
    return scalar(XsdType::Long, QString::number(v));
}
SoapValue toSoap(bool v) {
    return scalar(XsdType::Boolean, v ? u"true"_s : u"false"_s);
}
SoapValue toSoap(double v) {
    return scalar(XsdType::Double, formatDouble(v));
}
// Travels as xsd:double, yet its text comes straight from the Currency and does not pass through a
// binary double.
SoapValue toSoap(Currency v) {
    return scalar(XsdType::Double, v.toPlainString());
}

SoapValue toSoap(const QDateTime& v) {
    if (!v.isValid()) return {};
    return scalar(XsdType::DateTime, formatDateTime(v));
}

// Null and empty differ: a null array is nil, an empty one is VariantBytes with no content.
SoapValue toSoap(const QByteArray& v) {
    SoapValue s;
    if (v.isNull()) return s;
    s.type = XsdType::VariantBytes;
    s.bytes = v;
    return s;
}

// The stored type picks the overload, and the overload applies its own nil rule, so an invalid
// date-time inside a variant is nil too.
SoapValue toSoap(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return toSoap(v.toByteArray());
    case QMetaType::Bool:
        return toSoap(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return toSoap(v.toInt());
    // Unsigned int goes out as Long, because a value such as 3000000000 does not fit xsd:int.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return toSoap(qint64(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return toSoap(v.toDouble());
    case QMetaType::QDateTime:
        return toSoap(v.toDateTime());
    case QMetaType::QDate:
        return toSoap(v.toDate().startOfDay());
    default:
        break;
    }
    // Currency is no built-in meta type and has no constant for a case label, so it is compared
    // here, before the text fallback would turn it into xsd:string.
    if (v.metaType() == QMetaType::fromType<Currency>()) return toSoap(v.value<Currency>());
    return toSoap(v.toString());
}

template <> QString fromSoap<QString>(const SoapValue& v, QStringView) {
    if (v.isNil()) return {};
    if (v.type == XsdType::Base64 || v.type == XsdType::VariantBytes) return QString::fromUtf8(v.bytes);
    return v.text;
}

// The whole trimmed text must be an integer within 64 bits; "1.0" or an empty text raises.
template <> qint64 fromSoap<qint64>(const SoapValue& v, QStringView name) {
    if (v.isNil()) return 0;
    bool ok = false;
    const qint64 r = v.text.trimmed().toLongLong(&ok);
    if (!ok) badValue(v, name, "整数");
    return r;
}

template <> int fromSoap<int>(const SoapValue& v, QStringView name) {
    // Parsed at 64 bits and narrowed only after the range check: 2147483648 parses, then raises
    // instead of wrapping.
    const qint64 r = fromSoap<qint64>(v, name);
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) badValue(v, name, "整数");
    return int(r);
}

template <> bool fromSoap<bool>(const SoapValue& v, QStringView name) {
    if (v.isNil()) return false;
    const QString t = v.text.trimmed();
    if (t == u"1" || t.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (t == u"0" || t.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    badValue(v, name, "布尔值");
}

template <> double fromSoap<double>(const SoapValue& v, QStringView name) {
    if (v.isNil()) return 0;
    const QString t = v.text.trimmed();
    if (t == u"NaN") return std::numeric_limits<double>::quiet_NaN();
    if (t == u"INF") return std::numeric_limits<double>::infinity();
    if (t == u"-INF") return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double r = t.toDouble(&ok);
    if (!ok) badValue(v, name, "数值");
    return r;
}

// A text that Currency refuses raises before the result is dereferenced.
template <> Currency fromSoap<Currency>(const SoapValue& v, QStringView name) {
    if (v.isNil()) return {};
    // From the lexical text, so "0.1" is exactly 0.1000 and no binary rounding creeps in.
    const auto c = Currency::fromString(v.text.trimmed());
    if (!c) badValue(v, name, "金额");
    return *c;
}

template <> QDateTime fromSoap<QDateTime>(const SoapValue& v, QStringView name) {
    if (v.isNil()) return {};
    QDateTime dt = parseDateTime(v.text);
    if (!dt.isValid()) badValue(v, name, "日期时间");
    return dt;
}

template <> QByteArray fromSoap<QByteArray>(const SoapValue& v, QStringView) {
    if (v.isNil()) return {};
    // Null bytes in a value that is not nil become an empty, non-null array, so the caller can
    // still tell empty from nil and toSoap would not turn it into nil.
    if (v.type == XsdType::Base64 || v.type == XsdType::VariantBytes)
        return v.bytes.isNull() ? QByteArray("") : v.bytes;
    return v.text.toUtf8();
}

// The wire type alone decides the type inside the variant, so a Currency sent through toSoap reads
// back here as a double. Types without a case of their own arrive as Other and stay text.
template <> QVariant fromSoap<QVariant>(const SoapValue& v, QStringView name) {
    switch (v.type) {
    case XsdType::Nil:
        return {};
    case XsdType::String:
    case XsdType::Other:
        return v.text;
    case XsdType::Int:
        return fromSoap<int>(v, name);
    case XsdType::Long:
        return fromSoap<qint64>(v, name);
    case XsdType::Boolean:
        return fromSoap<bool>(v, name);
    case XsdType::Double:
        return fromSoap<double>(v, name);
    case XsdType::DateTime:
        return fromSoap<QDateTime>(v, name);
    case XsdType::Base64:
    case XsdType::VariantBytes:
        return fromSoap<QByteArray>(v, name);
    }
    return {};
}

} // namespace kvo::soap
