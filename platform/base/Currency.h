#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

// Money: a 64-bit integer of ten-thousandths, so sums never drift. Derived values are rounded
// half to even: amounts to 2 decimals (RoundAmount), rates and ages to 1 (RoundRate).
class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t raw) {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    static constexpr Currency fromInt(int64_t units) { return fromRaw(units * Scale); }
    // The nearest ten-thousandth to the decimal value the double was written from (the shortest
    // text that reads back as the same double), so 0.1 is exactly 0.1000.
    static Currency fromDouble(double value);
    // Exact decimal text: optional sign, digits, optional point and digits, optional exponent.
    // Digits beyond the fourth decimal are rounded half to even. Empty or bad text gives nullopt.
    static std::optional<Currency> fromString(QStringView text);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    // Plain decimal text with the given number of decimals (rounded half to even), '.' separator.
    QString toString(int decimals = 4) const;
    // Shortest plain text: no trailing zeros after the point ("12.5", "3", "-0.0001").
    QString toPlainString() const;

    // Rounded half to even to 0..4 decimals.
    Currency rounded(int decimals) const;

    constexpr Currency operator-() const { return fromRaw(-m_raw); }
    constexpr Currency operator+(Currency o) const { return fromRaw(m_raw + o.m_raw); }
    constexpr Currency operator-(Currency o) const { return fromRaw(m_raw - o.m_raw); }
    Currency& operator+=(Currency o) {
        m_raw += o.m_raw;
        return *this;
    }
    Currency& operator-=(Currency o) {
        m_raw -= o.m_raw;
        return *this;
    }
    constexpr Currency operator*(int64_t n) const { return fromRaw(m_raw * n); }
    // Product and quotient keep four decimals, rounded half to even.
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const; // throws EKvoError on division by zero
    Currency operator/(int64_t n) const;  // throws EKvoError on division by zero

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool isZero() const { return m_raw == 0; }

private:
    int64_t m_raw = 0;
};

// Divides num by den rounding half to even (den != 0).
int64_t DivRoundHalfEven(int64_t num, int64_t den);

// Amounts to 2 decimals, rates and ages to 1, half to even.
inline Currency RoundAmount(Currency c) {
    return c.rounded(2);
}
inline Currency RoundRate(Currency c) {
    return c.rounded(1);
}
// Part as a percentage of Whole to one decimal, half to even, rounded once from the exact
// quotient (a quotient first kept to four decimals would round 16.65005 to 16.6); throws on a
// Whole of 0.
Currency PercentRate(Currency Part, Currency Whole);
// The same rule for values that arrive as doubles.
double RoundHalfEven(double value, int decimals);
