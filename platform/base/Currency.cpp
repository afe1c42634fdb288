/*
 * Does the arithmetic, parsing and printing of money held as whole ten-thousandths. Products and
 * quotients are formed in 128 bits and go through one division helper that rounds half to even, so
 * each result is rounded once from the exact value. Text and doubles share one decimal parser: a
 * double is first written as its shortest text and then parsed, which keeps binary noise out of
 * the rounding.
 */
#include "platform/base/Currency.h"

#include "platform/base/Errors.h"

#include <QCoreApplication>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Division truncates toward zero, then the remainder decides on one step away from it. 25/10 stays
// 2 because 2 is even, 35/10 becomes 4 and -35/10 becomes -4.
__int128 divRoundHalfEven128(__int128 num, __int128 den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    __int128 r = num % den;
    if (r == 0) return q;
    __int128 twice = (r < 0 ? -r : r) * 2;
    // The sign comes from num because q may be 0: -7/10 truncates to 0 and must become -1.
    int sign = num < 0 ? -1 : 1;
    if (twice > den || (twice == den && (q % 2 != 0))) q += sign;
    return q;
}

// Indexed by 4 - decimals, this gives the ten-thousandths in one unit of the last kept decimal:
// 100 for two decimals.
const int64_t kPow10[] = {1, 10, 100, 1000, 10000};

} // namespace

int64_t DivRoundHalfEven(int64_t num, int64_t den) {
    return int64_t(divRoundHalfEven128(num, den));
}

int64_t MulDivRoundHalfEven(int64_t a, int64_t b, int64_t c) {
    return int64_t(divRoundHalfEven128(__int128(a) * b, c));
}

Currency AmountAtRate(Currency Amount, Currency Rate) {
    // Ten-thousandths times ten-thousandths: 10^8 to a unit, 10^6 to a cent.
    return Currency::fromRaw(int64_t(divRoundHalfEven128(__int128(Amount.raw()) * Rate.raw(), 1000000)) *
                             100);
}

// The percentage brings another factor of 100 compared with AmountAtRate, hence 10^8 down to
// cents. The final × 100 turns cents back into ten-thousandths.
Currency PercentOf(Currency Amount, Currency Percent) {
    return Currency::fromRaw(int64_t(divRoundHalfEven128(__int128(Amount.raw()) * Percent.raw(), 100000000)) *
                             100);
}

// Works in tenths of a day: 5 days over 4 units is 50/4 = 12.5, rounded to the even 12, so 1.2.
double AverageAge(int64_t DaySum, int64_t Quantity) {
    return double(MulDivRoundHalfEven(DaySum, 10, Quantity)) / 10.0;
}

Currency AverageAmount(Currency Total, int64_t Quantity) {
    if (Quantity == 0) throw EKvoError(QCoreApplication::translate("Currency", "除数不能为零"));
    // Dividing by Quantity × 100 gives cents at once: 10.00 over 3 is 100000/300, rounded to 333,
    // so 3.33.
    return Currency::fromRaw(MulDivRoundHalfEven(Total.raw(), 1, Quantity * 100) * 100);
}

Currency Currency::fromDouble(double value) {
    // Infinity, NaN and values too large for the type all become zero here, without an error.
    if (!std::isfinite(value)) return Currency();
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value); // shortest round-trip text
    auto c = fromString(QString::fromLatin1(buf, int(res.ptr - buf)));
    return c.value_or(Currency());
}

namespace {

// The decimal text as a whole number of 10^-Decimals, rounded half to even once from every digit
// the text has (up to 30 significant ones): exact text, optional sign, digits, optional point
// and digits, optional exponent. Empty, bad or too large text gives nullopt.
std::optional<__int128> scaledDecimal(QStringView text, int Decimals) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') {
        negative = text[i] == u'-';
        ++i;
    }
    // Collect up to 30 significant digits and the position of the point.
    QString digits;
    int fracDigits = 0;
    bool seenPoint = false, anyDigit = false;
    for (; i < text.size(); ++i) {
        QChar ch = text[i];
        if (ch.isDigit() && ch.unicode() < 128) {
            anyDigit = true;
            // Leading zeros before the point don't use up the 30 digits. Zeros after it are kept,
            // since fracDigits has to count them.
            if (digits.isEmpty() && ch == u'0' && !seenPoint) continue;
            if (digits.size() < 30) {
                digits.append(ch);
                if (seenPoint) ++fracDigits;
            } else if (!seenPoint) {
                return std::nullopt; // too large
            }
        } else if (ch == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return std::nullopt;
    int exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        bool ok = false;
        exponent = text.mid(i + 1).toInt(&ok);
        if (!ok || exponent > 40 || exponent < -40) return std::nullopt;
        // toInt has taken the whole rest, so it counts as read. Otherwise leftover text, such as a
        // second point, is refused below.
        i = text.size();
    }
    if (i != text.size()) return std::nullopt;
    // value = digits * 10^(exponent - fracDigits); we want it * 10^Decimals.
    __int128 mant = 0;
    for (QChar ch : digits)
        mant = mant * 10 + (ch.unicode() - '0');
    // "12.34567" with four decimals has five fraction digits, so shift is -1 and 1234567/10 rounds
    // to 123457. "1.5e3" gives shift 6 and 15000000.
    int shift = exponent - fracDigits + Decimals;
    if (shift >= 0) {
        for (int k = 0; k < shift; ++k) {
            mant *= 10;
            // Tested on every step, so mant cannot outgrow 128 bits before it is refused.
            if (mant > (__int128)std::numeric_limits<int64_t>::max()) return std::nullopt;
        }
    } else {
        __int128 den = 1;
        // 10^38 is the largest power of ten that fits. Stopping there changes nothing, as a
        // mantissa of at most 30 digits is already rounded to 0.
        for (int k = 0; k < -shift && k < 38; ++k)
            den *= 10;
        mant = divRoundHalfEven128(mant, den);
    }
    if (mant > (__int128)std::numeric_limits<int64_t>::max()) return std::nullopt;
    return negative ? -mant : mant;
}

} // namespace

std::optional<Currency> Currency::fromString(QStringView text) {
    const auto scaled = scaledDecimal(text, 4);
    if (!scaled) return std::nullopt;
    return fromRaw(int64_t(*scaled));
}

QString Currency::toString(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    // Rounding first means the division for frac below cuts off only zeros, and the sign is taken
    // from the rounded value: -0.004 with two decimals prints "0.00".
    int64_t v = rounded(decimals).m_raw;
    bool negative = v < 0;
    // Negating v + 1 instead of v keeps the smallest int64 from overflowing.
    uint64_t a = negative ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
    uint64_t units = a / Scale;
    uint64_t frac = (a % Scale) / uint64_t(kPow10[4 - decimals]);
    QString s = QString::number(units);
    if (decimals > 0) s += u'.' + QString::number(frac).rightJustified(decimals, u'0');
    if (negative && a != 0) s.prepend(u'-');
    return s;
}

QString Currency::toPlainString() const {
    QString s = toString(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    return s;
}

Currency Currency::rounded(int decimals) const {
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    // With two decimals the step is 100: 1.2350 is 12350/100 = 123.5, which goes to 124 and back
    // to 12400.
    int64_t step = kPow10[4 - decimals];
    return fromRaw(DivRoundHalfEven(m_raw, step) * step);
}

Currency Currency::operator*(Currency o) const {
    // The product of two raw values carries Scale twice, so one is divided out. The quotient below
    // loses it and multiplies by Scale first.
    return fromRaw(int64_t(divRoundHalfEven128(__int128(m_raw) * o.m_raw, Scale)));
}

Currency Currency::operator/(Currency o) const {
    if (o.m_raw == 0) throw EKvoError(QCoreApplication::translate("Currency", "除数不能为零"));
    return fromRaw(int64_t(divRoundHalfEven128(__int128(m_raw) * Scale, o.m_raw)));
}

Currency Currency::operator/(int64_t n) const {
    if (n == 0) throw EKvoError(QCoreApplication::translate("Currency", "除数不能为零"));
    return fromRaw(DivRoundHalfEven(m_raw, n));
}

Currency PercentRate(Currency Part, Currency Whole) {
    if (Whole.isZero()) throw EKvoError(QCoreApplication::translate("Currency", "除数不能为零"));
    // Tenths of a percent: Part × 100 × 10 / Whole, then back to ten-thousandths.
    return Currency::fromRaw(int64_t(divRoundHalfEven128(__int128(Part.raw()) * 1000, Whole.raw())) * 1000);
}

double RoundHalfEven(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // Go through the shortest decimal text so 2.675 (stored as 2.67499…) rounds as written, and
    // round it once: through four decimals first, 1.25003 would come out as 1.2.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    // The text route needs a result that fits in 64 bits. Other values, and negative decimals,
    // fall through to plain floating-point rounding.
    if (res.ec == std::errc() && decimals >= 0 && decimals <= 9 && std::fabs(value) < 1e14)
        if (const auto scaled = scaledDecimal(QString::fromLatin1(buf, int(res.ptr - buf)), decimals))
            return double(int64_t(*scaled)) / std::pow(10.0, decimals);
    double p = std::pow(10.0, decimals);
    return std::nearbyint(value * p) / p;
}
