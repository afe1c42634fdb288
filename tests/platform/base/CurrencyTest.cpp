/*
 * Pins down the exact decimal results of Currency and the rounding helpers around it. Expected
 * values are mostly raw integers in ten-thousandths, so a difference in the last digit shows. The
 * tests go from reading text and doubles to rounding, arithmetic, and then rates and averages.
 * Ties go to the even digit throughout, and the later tests choose inputs where rounding twice
 * would give another answer.
 */
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// In rows with ok false, raw is a filler that is not compared.
struct ParseCase {
    const char* text;
    bool ok;
    int64_t raw;
};

TEST(Currency, ParsesDecimalTextExactly) {
    // Digits past the fourth are rounded half to even: 1.00005 is 10000.5 units and gives 10000,
    // while 1.00015 is 10001.5 and gives 10002. The twenty nines are refused because they do not
    // fit 64 bits.
    const ParseCase cases[] = {
        {"0", true, 0},           {"12.34", true, 123400},  {"-0.0001", true, -1},
        {"1.00005", true, 10000}, {"1.00015", true, 10002}, {"2.675", true, 26750},
        {"1e3", true, 10000000},  {"+5.", true, 50000},     {"", false, 0},
        {"abc", false, 0},        {"1.2.3", false, 0},      {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        auto v = Currency::fromString(QString::fromUtf8(c.text));
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (v && c.ok) {
            EXPECT_EQ(v->raw(), c.raw) << c.text;
        }
    }
}

TEST(Currency, DoubleFromTheWireIsTheDecimalItWasWrittenFrom) {
    EXPECT_EQ(Currency::fromDouble(0.1).raw(), 1000);
    // The sum is slightly above 0.3 in binary, and that noise must vanish in the four decimals.
    EXPECT_EQ(Currency::fromDouble(0.1 + 0.2).raw(), 3000);
    EXPECT_EQ(Currency::fromDouble(-1234.5678).raw(), -12345678);
    EXPECT_EQ(Currency::fromDouble(19.99).toString(2), u"19.99"_s);
}

TEST(Currency, RoundsHalfToEven) {
    struct {
        int64_t raw;
        int decimals;
        int64_t expected;
    } cases[] = {
        {12500, 0, 10000}, {15000, 0, 20000}, {-12500, 0, -10000}, {26750, 2, 26800}, {26650, 2, 26600},
        {26651, 2, 26700}, {12345, 1, 12000}, {12500, 1, 12000},   {13500, 1, 14000}, {-13500, 1, -14000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Currency::fromRaw(c.raw).rounded(c.decimals).raw(), c.expected)
            << c.raw << "/" << c.decimals;
    EXPECT_EQ(RoundAmount(Currency::fromRaw(26750)).raw(), 26800);
    EXPECT_EQ(RoundRate(Currency::fromRaw(12500)).raw(), 12000);
    // The double 2.675 lies just below the tie and 2.665 just above it. Both must still count as
    // decimal ties, so plain scaling and rounding of the binary value is not enough.
    EXPECT_DOUBLE_EQ(RoundHalfEven(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(RoundHalfEven(2.665, 2), 2.66);
}

TEST(Currency, ArithmeticKeepsFourDecimals) {
    auto price = *Currency::fromString(u"3.3333");
    // 3.3333 times 3 stays 9.9999; the third lost earlier does not come back.
    EXPECT_EQ((price * Currency::fromInt(3)).raw(), 99999);
    EXPECT_EQ((Currency::fromInt(10) / Currency::fromInt(3)).raw(), 33333);
    EXPECT_EQ((Currency::fromInt(1) / int64_t(8)).raw(), 1250);
    EXPECT_THROW(Currency::fromInt(1) / Currency(), EKvoError);
    // Minus half a cent is a tie that goes to zero, and the zero must carry no minus sign. One
    // unit further, -51, rounds to a whole cent.
    EXPECT_EQ(Currency::fromRaw(-50).toString(2), u"0.00"_s);
    EXPECT_EQ(Currency::fromRaw(-51).toString(2), u"-0.01"_s);
    EXPECT_EQ(Currency::fromRaw(125000).toPlainString(), u"12.5"_s);
}

// A percentage is rounded once, from the exact quotient: 167 of 1003 is 16.65005 %, 16.7.
TEST(Currency, APercentageIsRoundedOnceHalfToEven) {
    // 836 of 1003 is 83.34995 %: rounded to four decimals first it would become the tie 83.35 and
    // end as 83.4 instead of 83.3.
    const struct {
        const char16_t *part, *whole, *rate;
    } cases[] = {
        {u"167", u"1003", u"16.7"},   {u"836", u"1003", u"83.3"}, {u"7", u"10", u"70"},
        {u"1", u"3", u"33.3"},        {u"2", u"3", u"66.7"},      {u"1", u"8", u"12.5"},
        {u"1", u"1600", u"0.1"},      {u"3", u"1600", u"0.2"},    {u"-167", u"1003", u"-16.7"},
        {u"167", u"-1003", u"-16.7"}, {u"0.0001", u"3", u"0"},    {u"90000000", u"0.01", u"900000000000"},
    };
    for (const auto& c : cases) {
        const Currency part = *Currency::fromString(c.part), whole = *Currency::fromString(c.whole);
        EXPECT_EQ(PercentRate(part, whole).toPlainString(), QString::fromUtf16(c.rate))
            << QString::fromUtf16(c.part).toStdString() << " of "
            << QString::fromUtf16(c.whole).toStdString();
    }
    EXPECT_THROW(PercentRate(Currency::fromInt(1), Currency()), EKvoError);
}

// A rate of an amount and an average are rounded once to cents, from the exact result: through
// four decimals first, 7.37 % of 570.76 (42.065012) would be 42.06 and 20.0101 ÷ 2 (10.00505)
// 10.00.
TEST(Currency, ARateOfAnAmountAndAnAverageAreRoundedOnceToCents) {
    const struct {
        const char16_t *amount, *rate, *atRate;
    } rates[] = {
        {u"570.76", u"0.0737", u"42.07"},
        {u"570.76", u"0.0395", u"22.55"},
        {u"570.76", u"0.0118", u"6.73"},
        {u"36.5", u"0.01", u"0.36"},
        {u"36.5", u"0.005", u"0.18"},
        {u"-570.76", u"0.0737", u"-42.07"},
        {u"0", u"0.5", u"0"},
        {u"99999999", u"0.9999", u"99989999.0001"},
    };
    for (const auto& c : rates) {
        const Currency amount = *Currency::fromString(c.amount), rate = *Currency::fromString(c.rate);
        // The expected text is rounded too, because the last row states its full product,
        // 99989999.0001.
        EXPECT_EQ(AmountAtRate(amount, rate), Currency::fromString(c.atRate)->rounded(2))
            << QString::fromUtf16(c.amount).toStdString() << " at "
            << QString::fromUtf16(c.rate).toStdString();
        // PercentOf takes the rate in percent, so 0.0737 is passed as 7.37 and must give the same
        // cents.
        EXPECT_EQ(PercentOf(amount, rate * Currency::fromInt(100)), AmountAtRate(amount, rate));
    }
    const struct {
        const char16_t* total;
        int64_t quantity;
        const char16_t* average;
    } averages[] = {
        {u"20.0101", 2, u"10.01"}, {u"20.01", 2, u"10"},        {u"20.03", 2, u"10.02"},
        {u"10", 3, u"3.33"},       {u"-20.0101", 2, u"-10.01"}, {u"30.0151", 3, u"10.01"},
    };
    for (const auto& c : averages)
        EXPECT_EQ(AverageAmount(*Currency::fromString(c.total), c.quantity), *Currency::fromString(c.average))
            << QString::fromUtf16(c.total).toStdString() << " / " << c.quantity;
    EXPECT_THROW(AverageAmount(Currency::fromInt(1), 0), EKvoError);
    // Ages: 5 days over 4 units is 1.25, 1.2; 37501 over 30000 is 1.2500333, 1.3.
    EXPECT_DOUBLE_EQ(AverageAge(5, 4), 1.2);
    EXPECT_DOUBLE_EQ(AverageAge(7, 4), 1.8);
    EXPECT_DOUBLE_EQ(AverageAge(37501, 30000), 1.3);
    // The double version must tell noise from a real excess: 1.2500333 goes up, while 1.25 in the
    // next check is a tie and goes down to 1.2.
    EXPECT_DOUBLE_EQ(RoundHalfEven(37501.0 / 30000.0, 1), 1.3);
    EXPECT_DOUBLE_EQ(RoundHalfEven(1.25, 1), 1.2);
    EXPECT_DOUBLE_EQ(RoundHalfEven(-1.35, 1), -1.4);
    EXPECT_DOUBLE_EQ(RoundHalfEven(0.123456789, 6), 0.123457);
}

} // namespace
