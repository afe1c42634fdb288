#pragma once

// An exact decimal number as BCD and FMT-BCD fields hold it: a 128-bit integer of digits and a
// count of decimal places (up to 38 significant digits). Values never pass through binary
// floating point unless toDouble is asked for.

#include "platform/base/Currency.h"

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

class TBcd {
public:
    static constexpr int MaxDigits = 38;

    constexpr TBcd() = default;
    // mantissa × 10^-scale; scale is 0..MaxDigits.
    static TBcd fromParts(__int128 mantissa, int scale);
    static TBcd fromInt(int64_t value) { return fromParts(value, 0); }
    static TBcd fromCurrency(Currency c) { return fromParts(c.raw(), 4); }
    // The decimal the double was written from (its shortest round-trip text).
    static std::optional<TBcd> fromDouble(double value);
    // Optional sign, digits, optional point and digits, optional exponent. Nullopt when the
    // text is not a number or needs more than 38 digits.
    static std::optional<TBcd> fromString(QStringView text);

    __int128 mantissa() const { return m_mant; }
    int scale() const { return m_scale; }
    bool isNegative() const { return m_mant < 0; }
    bool isZero() const { return m_mant == 0; }
    // Number of digits of the mantissa (at least 1).
    int digitCount() const;

    // The same value with the given places, rounded half to even; nullopt on overflow.
    std::optional<TBcd> rescaled(int scale) const;
    // Trailing zeros after the point removed.
    TBcd normalized() const;

    Currency toCurrency() const; // rounded half to even to 4 places; saturates on overflow
    double toDouble() const;
    // Shortest plain text ("12.5", "-3", "0.0001").
    QString toString() const;
    // Plain text with exactly `decimals` places (rounded half to even).
    QString toString(int decimals) const;

    // By value: 1.50 equals 1.5.
    int compare(const TBcd& other) const;
    bool operator==(const TBcd& o) const { return compare(o) == 0; }
    bool operator!=(const TBcd& o) const { return compare(o) != 0; }
    bool operator<(const TBcd& o) const { return compare(o) < 0; }

private:
    __int128 m_mant = 0;
    int8_t m_scale = 0;
};

Q_DECLARE_METATYPE(TBcd)

namespace kvo::data {
// Lets QVariant convert Currency and TBcd to double, text and integers. Called once by the
// data-set code; harmless to call again.
void registerDecimalConverters();
// 10^n as a 128-bit integer (n 0..38).
__int128 pow10i128(int n);
} // namespace kvo::data
