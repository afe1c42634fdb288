/*
 * Decimal numbers kept as a signed 128-bit mantissa and a count of decimals: 12.50 is 1250 with
 * scale 2. Text is parsed into that pair, doubles take the same path through their decimal text,
 * and fromParts brings the scale into range. Where digits are dropped, one shared division rounds
 * half to even. Parsing and rescaling return an empty optional for what does not fit, while
 * toCurrency clamps to its limits. The converters must be registered before a QVariant can turn
 * these types into others.
 */
#include "platform/data/Bcd.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

namespace kvo::data {

// The table is built on the first call and ends at 10^38, the largest power of ten a signed
// 128-bit integer holds. Any other exponent gives 0, so check the range before dividing by the
// result.
__int128 pow10i128(int n) {
    static const auto table = [] {
        std::array<__int128, 39> t{};
        t[0] = 1;
        for (int i = 1; i < 39; ++i)
            t[i] = t[i - 1] * 10;
        return t;
    }();
    return (n >= 0 && n <= 38) ? table[size_t(n)] : 0;
}

namespace {
// The largest number of 38 digits. Its initialiser is safe at start-up because the table lives
// inside the function it calls.
const __int128 kMaxMant = pow10i128(38) - 1;

__int128 abs128(__int128 v) {
    return v < 0 ? -v : v;
}

// num / 10^k rounded half to even.
__int128 divPow10HalfEven(__int128 num, int k) {
    if (k <= 0) return num;
    // A 128-bit value is below 1.8 * 10^38, so dividing it by 10^39 or more rounds to zero.
    if (k > 38) return 0;
    const __int128 den = pow10i128(k);
    __int128 q = num / den;
    __int128 r = num % den;
    if (r == 0) return q;
    const __int128 twice = abs128(r) * 2;
    // 25 / 10 ties with an even quotient and stays 2; 35 / 10 ties with an odd one and becomes 4.
    // The direction comes from num because the quotient may be 0: -7 / 10 must give -1.
    if (twice > den || (twice == den && (q % 2 != 0))) q += num < 0 ? -1 : 1;
    return q;
}

QString mantissaDigits(__int128 v) {
    // v >= 0
    char buf[48];
    int n = 0;
    // The loop runs at least once so that zero yields "0"; digits come out lowest first and are
    // reversed below.
    do {
        buf[n++] = char('0' + int(v % 10));
        v /= 10;
    } while (v != 0);
    QString s(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        s[i] = QLatin1Char(buf[n - 1 - i]);
    return s;
}
} // namespace

void registerDecimalConverters() {
    // Qt refuses a second converter for the same pair of types, so repeated calls must do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        QMetaType::registerConverter<Currency, double>([](const Currency& c) { return c.toDouble(); });
        QMetaType::registerConverter<Currency, QString>([](const Currency& c) { return c.toPlainString(); });
        // Integer division alone would cut the fraction off, so the value passes through
        // rounded(0) first.
        QMetaType::registerConverter<Currency, qlonglong>(
            [](const Currency& c) { return qlonglong(c.rounded(0).raw() / Currency::Scale); });
        QMetaType::registerConverter<Currency, int>(
            [](const Currency& c) { return int(c.rounded(0).raw() / Currency::Scale); });
        QMetaType::registerConverter<TBcd, double>([](const TBcd& b) { return b.toDouble(); });
        QMetaType::registerConverter<TBcd, QString>([](const TBcd& b) { return b.toString(); });
        QMetaType::registerConverter<TBcd, Currency>([](const TBcd& b) { return b.toCurrency(); });
        QMetaType::registerConverter<TBcd, qlonglong>([](const TBcd& b) {
            // Ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
            auto r = b.rescaled(0);
            return r ? qlonglong(r->mantissa()) : qlonglong(0);
        });
        QMetaType::registerConverter<TBcd, int>([](const TBcd& b) {
            auto r = b.rescaled(0);
            return r ? int(r->mantissa()) : 0;
        });
    });
}

} // namespace kvo::data

using kvo::data::pow10i128;

TBcd TBcd::fromParts(__int128 mantissa, int scale) {
    TBcd b;
    // A negative scale means trailing zeros: mantissa 12 with scale -3 becomes 12000 with scale 0.
    if (scale < 0) {
        mantissa *= pow10i128(-scale);
        scale = 0;
    }
    if (scale > MaxDigits) {
        mantissa = kvo::data::divPow10HalfEven(mantissa, scale - MaxDigits);
        scale = MaxDigits;
    }
    b.m_mant = mantissa;
    b.m_scale = int8_t(scale);
    return b;
}

std::optional<TBcd> TBcd::fromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char buf[64];
    // to_chars writes the shortest text that reads back as the same double, so 0.1 becomes exactly
    // 0.1. It may use an exponent, which fromString accepts.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return fromString(QString::fromLatin1(buf, int(res.ptr - buf)));
}

std::optional<TBcd> TBcd::fromString(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool neg = false;
    if (text[0] == u'+' || text[0] == u'-') {
        neg = text[0] == u'-';
        ++i;
    }
    __int128 mant = 0;
    int digits = 0, frac = 0;
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            any = true;
            // Leading zeros use up no digits but still count as decimals: "0.005" gives mantissa
            // 5, one digit, three decimals.
            if (mant == 0 && c == u'0') {
                if (point) ++frac;
                continue;
            }
            // Too many significant digits are refused, not rounded, even after the point.
            if (digits >= MaxDigits) return std::nullopt;
            mant = mant * 10 + (c - u'0');
            ++digits;
            if (point) ++frac;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return std::nullopt;
    int exp = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool eneg = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            eneg = text[i] == u'-';
            ++i;
        }
        bool edig = false;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            edig = true;
            // Further exponent digits are read but ignored, which keeps exp at 99999 or less and
            // the int from overflowing.
            if (exp < 10000) exp = exp * 10 + (text[i].unicode() - u'0');
        }
        if (!edig) return std::nullopt;
        if (eneg) exp = -exp;
    }
    if (i != text.size()) return std::nullopt;
    // "1.5e3" has mantissa 15, one decimal and exponent 3, so scale is -2 and the mantissa becomes
    // 1500. The size is tested before multiplying.
    int scale = frac - exp;
    if (scale < 0) {
        if (digits - scale > MaxDigits) return std::nullopt;
        mant *= pow10i128(-scale);
        scale = 0;
    }
    // Too many decimals are rounded away, so "1e-9999" becomes zero and does not fail.
    if (scale > MaxDigits) {
        mant = kvo::data::divPow10HalfEven(mant, scale - MaxDigits);
        scale = MaxDigits;
    }
    return fromParts(neg ? -mant : mant, scale);
}

int TBcd::digitCount() const {
    __int128 v = kvo::data::abs128(m_mant);
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

std::optional<TBcd> TBcd::rescaled(int scale) const {
    if (scale < 0 || scale > MaxDigits) return std::nullopt;
    if (scale == m_scale) return *this;
    // Fewer decimals always succeed, with rounding; only adding decimals can fail, when the
    // mantissa would pass 38 digits. Dividing the limit by f tests that without overflowing.
    if (scale < m_scale) return fromParts(kvo::data::divPow10HalfEven(m_mant, m_scale - scale), scale);
    const __int128 f = pow10i128(scale - m_scale);
    if (kvo::data::abs128(m_mant) > kvo::data::kMaxMant / f) return std::nullopt;
    return fromParts(m_mant * f, scale);
}

TBcd TBcd::normalized() const {
    __int128 m = m_mant;
    int s = m_scale;
    // 1500 with scale 3 becomes 15 with scale 1. Stopping at scale 0 keeps the zeros of a whole
    // number such as 100.
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    return fromParts(m, s);
}

Currency TBcd::toCurrency() const {
    __int128 raw;
    // Currency counts ten-thousandths: 1.23456 is 123456 with scale 5 and becomes 12346.
    if (m_scale >= 4) {
        raw = kvo::data::divPow10HalfEven(m_mant, m_scale - 4);
    } else {
        const __int128 f = pow10i128(4 - m_scale);
        const __int128 lim = __int128(std::numeric_limits<int64_t>::max()) / f;
        // The limit is tested before multiplying; a value beyond it becomes the largest multiple
        // of f that fits, with its sign.
        raw = kvo::data::abs128(m_mant) > lim ? (m_mant < 0 ? -lim * f : lim * f) : m_mant * f;
    }
    if (raw > std::numeric_limits<int64_t>::max()) raw = std::numeric_limits<int64_t>::max();
    if (raw < std::numeric_limits<int64_t>::min()) raw = std::numeric_limits<int64_t>::min();
    return Currency::fromRaw(int64_t(raw));
}

double TBcd::toDouble() const {
    // Through the decimal text so the nearest double is chosen.
    const QByteArray s = toString().toLatin1();
    double d = 0;
    std::from_chars(s.constData(), s.constData() + s.size(), d);
    return d;
}

QString TBcd::toString() const {
    return normalized().toString(normalized().m_scale);
}

QString TBcd::toString(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > MaxDigits) decimals = MaxDigits;
    __int128 m;
    if (decimals >= m_scale) {
        // Extra zeros are appended as text, so no overflow.
        m = m_mant;
    } else {
        m = kvo::data::divPow10HalfEven(m_mant, m_scale - decimals);
    }
    const int have = decimals >= m_scale ? m_scale : decimals;
    QString digits = kvo::data::mantissaDigits(kvo::data::abs128(m));
    // Pads so that a digit stands before the point: 5 with three decimals becomes "0005" and
    // prints as 0.005.
    if (digits.size() <= have) digits = QString(have - digits.size() + 1, u'0') + digits;
    QString out;
    // The sign is that of the rounded number, so -0.004 with two decimals prints as 0.00.
    if (m < 0) out += u'-';
    out += QStringView(digits).left(digits.size() - have);
    if (decimals > 0) {
        out += u'.';
        out += QStringView(digits).right(have);
        out += QString(decimals - have, u'0');
    }
    return out;
}

int TBcd::compare(const TBcd& o) const {
    if (m_scale == o.m_scale) return m_mant < o.m_mant ? -1 : (m_mant > o.m_mant ? 1 : 0);
    const bool na = m_mant < 0, nb = o.m_mant < 0;
    if (na != nb) return na ? -1 : 1;
    // Bring both to the larger scale; a value that overflows there is the larger in magnitude.
    const int s = std::max<int>(m_scale, o.m_scale);
    // The side already at scale s comes back unchanged, so at most one of the two can be empty.
    auto a = rescaled(s), b = o.rescaled(s);
    if (a && b) return a->m_mant < b->m_mant ? -1 : (a->m_mant > b->m_mant ? 1 : 0);
    const int magnitude = !a ? 1 : -1; // |this| > |other| when this overflowed
    // Both have the same sign here, and of two negative numbers the one larger in magnitude is the
    // smaller.
    return na ? -magnitude : magnitude;
}
