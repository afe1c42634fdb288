#pragma once

#include <QMetaType>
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
// a × b ÷ c rounded half to even, exact however large a × b is (c != 0).
int64_t MulDivRoundHalfEven(int64_t a, int64_t b, int64_t c);

// A rate of an amount and an average, each the exact result rounded once, half to even, to
// cents: a product first kept to four decimals and rounded again goes wrong on its halves (7.37 %
// of 570.76 is 42.065012, kept as 42.0650 it would round to 42.06).
// Amount × Rate, the rate a fraction (0.0737 for 7.37 %).
Currency AmountAtRate(Currency Amount, Currency Rate);
// Percent % of Amount, the rate a percentage (7.37).
Currency PercentOf(Currency Amount, Currency Percent);
// Total ÷ Quantity (an average price); throws on a Quantity of 0.
Currency AverageAmount(Currency Total, int64_t Quantity);
// Days summed over units ÷ the units: an average age to one decimal, half to even (Quantity > 0).
double AverageAge(int64_t DaySum, int64_t Quantity);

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
// The same rule for values that arrive as doubles, rounded once from their shortest decimal text.
double RoundHalfEven(double value, int decimals);

// Declared beside the class: a unit that puts a Currency in a QVariant before including the data
// layer would otherwise instantiate the type's id first.
Q_DECLARE_METATYPE(Currency)
