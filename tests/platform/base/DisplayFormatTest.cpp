/*
 * Pins the exact text that the display-format functions give for money, doubles, integers, dates
 * and times. The larger tests are tables of format, value and expected text, and one loop per
 * table turns the literals into Qt types, calls the formatter and names the format on failure, so
 * a new case is a new row. Number formats may hold sections split by semicolons for positive,
 * negative and zero values. An empty number format gives the general text, the same style that the
 * last test checks through the default-text functions.
 */
#include "platform/base/DisplayFormat.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace Qt::StringLiterals;

using namespace kvo;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid amount, in Latin-1.
Currency cur(const char* text) {
    return *Currency::fromString(QString::fromLatin1(text));
}

// The value is text so that it reaches Currency without passing through a double:
// 922337203685477.5807 has 19 digits, more than a double can keep.
struct CurrencyCase {
    const char16_t* format;
    const char* value;
    const char16_t* text;
};

// The value is a double on purpose: 2.675 is stored slightly below 2.675, and the table fixes what
// becomes of it.
struct FloatCase {
    const char16_t* format;
    double value;
    const char16_t* text;
};

struct IntCase {
    const char16_t* format;
    int64_t value;
    const char16_t* text;
};

} // namespace

TEST(DisplayFormat, CurrencyIsFormattedFromItsExactValue) {
    // Rounding comes before the choice of sign and section: -0.001 rounds to 0.00 and so takes the
    // zero section, while -0.005 becomes -0.01 and keeps its minus. A carry may lengthen the
    // number, as 999.995 becomes 1,000.00 and gains a separator. A leading asterisk hides the
    // whole amount, whatever follows it.
    const CurrencyCase cases[] = {
        {u"###,###,###,##0.00", "1234.5", u"1,234.50"},
        {u"###,###,###,##0.00", "0", u"0.00"},
        {u"###,###,###,##0.00", "-1234.5", u"-1,234.50"},
        {u"###,###,###,##0.00", "1234567890.125", u"1,234,567,890.13"},
        {u"###,###,###,##0.00", "0.005", u"0.01"},
        {u"###,###,###,##0.00", "-0.005", u"-0.01"},
        {u"###,###,###,##0.00", "0.0049", u"0.00"},
        {u"###,###,###,##0.00", "-0.0049", u"0.00"}, // rounds to zero: no minus sign
        {u"#,###,###,###,##0.00", "999.995", u"1,000.00"},
        {u"###########0.00", "1234567.891", u"1234567.89"},
        {u"0.00", "922337203685477.5807", u"922337203685477.58"},
        {u"##0.0 %", "12.25", u"12.3 %"},
        {u"######0.0%", "0.05", u"0.1%"}, // "%" is text: no scaling
        {u"0.00;(0.00);零", "-5", u"(5.00)"},
        {u"0.00;(0.00);零", "0", u"零"},
        {u"0.00;(0.00);零", "-0.001", u"零"},
        {u"0.00;(0.00);零", "5", u"5.00"},
        {u"0.00;;零", "-5", u"-5.00"}, // an empty negative section falls back to the first
        {u"0.00;(0.00)", "0", u"0.00"},
        {u"'合计：'#,##0.00\"元\"", "1234.5", u"合计：1,234.50元"},
        {u"'a;b'0", "7", u"a;b7"}, // a quoted ";" separates nothing
        {u"*", "1234.5", u"*"},
        {u"*###,##0.00", "1234.5", u"*"},
        {u"", "1234.5", u"1234.5"},
        {u"", "-0.0001", u"-0.0001"},
        {u";0.00", "12", u"12"}, // an empty first section gives the default text
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCurrency(QString::fromUtf16(c.format), cur(c.value)), QString::fromUtf16(c.text))
            << QString::fromUtf16(c.format).toStdString() << " / " << c.value;
}

TEST(DisplayFormat, FloatsRoundTheirShortestDecimalHalfAwayFromZero) {
    // Rounding works on the shortest decimal that reads back as the same double, so 1.005 gives
    // 1.01 although the stored binary value lies below the half. In exponent formats the zeros
    // before the point set the digits of the mantissa (2222.22 as 00.0E+0 is 22.2E+2), and a carry
    // moves the exponent: 9.99 becomes 1.0E+1. The general form keeps 15 significant digits, which
    // turns 0.1 + 0.2 into 0.3.
    const FloatCase cases[] = {
        {u"######0.0%", 12.34, u"12.3%"},
        {u"######0.0%", 12.25, u"12.3%"},
        {u"######0.0%", -12.25, u"-12.3%"},
        {u"0.00", 2.675, u"2.68"},
        {u"0.00", 1.005, u"1.01"},
        {u"0.00", 0.125, u"0.13"},
        {u"0", 2.5, u"3"},
        {u"0", -2.5, u"-3"},
        {u"0", 0.5, u"1"},
        {u"0", 0.49999999999999994, u"0"},
        {u"0.0", 0.05, u"0.1"},
        {u"#.##", 0.5, u".5"},
        {u"#.##", 0, u""},
        {u"#,##0.### %", 1234.5678, u"1,234.568 %"},
        {u"#,##0.### %", 0.5, u"0.5 %"},
        {u"#,##0.### 天", 2, u"2 天"},
        {u"0,000", 5, u"0,005"},
        {u"000.000", 22.22, u"022.220"},
        {u"#,#.#", 1234567, u"1,234,567"},
        {u"0000.00E+00", 2222.22, u"2222.22E+00"},
        {u"0.00E+00", 1234567, u"1.23E+06"},
        {u"00.0E+0", 2222.22, u"22.2E+2"},
        {u"0.00E-00", 0.000123, u"1.23E-04"},
        {u"0.00E-0", 1234, u"1.23E3"},
        {u"0.0E+0", 9.99, u"1.0E+1"},
        {u"0.00E+00", 0, u"0.00E+00"},
        {u"0.00", 1e19, u"1E19"}, // more than 18 integer digits: the general form
        {u"", 1234.5, u"1234.5"},
        {u"", 0.1 + 0.2, u"0.3"},
        {u"", 1e20, u"1E20"},
        {u"", 1.5e-7, u"1.5E-7"},
        {u"", 0.00001, u"0.00001"},
        {u"", 123456789012345678.0, u"1.23456789012346E17"},
        {u"", -3, u"-3"},
        {u"0.00", std::numeric_limits<double>::quiet_NaN(), u"NAN"},
        {u"0.00", -std::numeric_limits<double>::infinity(), u"-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf16(c.format), c.value), QString::fromUtf16(c.text))
            << QString::fromUtf16(c.format).toStdString() << " / " << c.value;
}

TEST(DisplayFormat, IntegersAndTextAroundTheDigits) {
    // A format of only "#" shows no digit for zero, so just the text after it remains; one "0" in
    // the last place brings the digit back. The smallest int64_t is here because its magnitude
    // does not fit in an int64_t.
    const IntCase cases[] = {
        {u"#########0 天", 15, u"15 天"},
        {u"#########0 天", 0, u"0 天"},
        {u"#########0 天", -3, u"-3 天"},
        {u"##,###,###,##0 天", 1234567, u"1,234,567 天"},
        {u"###### 天", 0, u" 天"},
        {u"###### 天", 5, u"5 天"},
        {u"## 月", 12, u"12 月"},
        {u"###,###,###,##0", -1000, u"-1,000"},
        {u"##########", 42, u"42"},
        {u"00", 5, u"05"},
        {u"#,##0", std::numeric_limits<int64_t>::max(), u"9223372036854775807"}, // 19 digits: general form
        {u"", std::numeric_limits<int64_t>::min(), u"-9223372036854775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatInteger(QString::fromUtf16(c.format), c.value), QString::fromUtf16(c.text))
            << QString::fromUtf16(c.format).toStdString() << " / " << c.value;
    // The smallest raw amount is -922337203685477.5808, which has no positive counterpart in 64
    // bits, yet it must round and keep its sign.
    EXPECT_EQ(FormatCurrency(u"0.00", Currency::fromRaw(std::numeric_limits<int64_t>::min())),
              u"-922337203685477.58"_s);
    // An asterisk masks when it leads the format, not when it follows the digits.
    EXPECT_TRUE(IsMaskedFormat(u"*"));
    EXPECT_FALSE(IsMaskedFormat(u"0.00*"));
}

TEST(DisplayFormat, DatesAndTimes) {
    // Month, day and second have one digit and the milliseconds two, so padded and unpadded forms
    // differ (d gives 3, dd gives 03, zzz gives 045). An afternoon hour separates the 24-hour
    // clock from the 12-hour one.
    const QDateTime v(QDate(2017, 5, 3), QTime(15, 20, 7, 45));
    const struct {
        const char16_t* format;
        const char16_t* text;
    } cases[] = {
        {u"yyyy-mm-dd", u"2017-05-03"},
        {u"yyyy-mm-dd hh:nn", u"2017-05-03 15:20"},
        {u"yyyy-mm-dd hh:nn:ss", u"2017-05-03 15:20:07"},
        {u"hh:nn:ss", u"15:20:07"},
        {u"hh:nn", u"15:20"},
        {u"hh:mm", u"15:20"}, // m after h is minutes
        {u"yyyy-m-d", u"2017-5-3"},
        {u"yyyy-M-d", u"2017-5-3"},
        {u"yyyy-MM-dd", u"2017-05-03"},
        {u"yyyy/mm/dd", u"2017-05-03"}, // "/" is this client's date separator "-"
        {u"yy/m/d", u"17-5-3"},
        {u"yyyy年mm月", u"2017年05月"},
        {u"yyyy年m月d日", u"2017年5月3日"},
        {u"yyyy年mm月dd日hh时nn分ss秒", u"2017年05月03日15时20分07秒"},
        {u"ddd dddd", u"周三 星期三"},
        {u"mmm mmmm", u"5月 五月"},
        {u"z zzz", u"45 045"},
        {u"yymdhnsz", u"17531520745"},
        {u"h:nn am/pm", u"3:20 pm"},
        {u"h:nn AM/PM", u"3:20 PM"},
        {u"hh a/p", u"03 p"},
        {u"ampm h:nn", u"下午 3:20"},
        {u"c", u"2017-5-3 15:20:07"},
        {u"ddddd", u"2017-5-3"},
        {u"dddddd", u"2017年5月3日"},
        {u"t", u"15:20"},
        {u"tt", u"15:20:07"},
        {u"'yyyy' yyyy \"hh\"", u"yyyy 2017 hh"},
        {u"[yyyy]", u"[2017]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(c.format), v), QString::fromUtf16(c.text))
            << QString::fromUtf16(c.format).toStdString();

    // At midnight exactly, "c" leaves the time out.
    EXPECT_EQ(FormatDateTime(u"c", QDateTime(QDate(2017, 5, 3), QTime(0, 0))), u"2017-5-3"_s);
    // A bare QTime is accepted too, and the hour after midnight reads as 12 on the 12-hour clock.
    EXPECT_EQ(FormatDateTime(u"hh:nn am/pm", QTime(0, 5)), u"12:05 am"_s);
    EXPECT_EQ(DefaultDateText(QDate(2017, 1, 5)), u"2017-1-5"_s);
    EXPECT_EQ(DefaultTimeText(QTime(8, 5, 9)), u"8:05:09"_s);
    EXPECT_EQ(DefaultDateTimeText(v), u"2017-5-3 15:20:07"_s);
}

TEST(DisplayFormat, DefaultTexts) {
    EXPECT_EQ(DefaultCurrencyText(cur("1234.5000")), u"1234.5"_s);
    EXPECT_EQ(DefaultCurrencyText(cur("-3")), u"-3"_s);
    EXPECT_EQ(DefaultCurrencyText(Currency()), u"0"_s);
    EXPECT_EQ(DefaultFloatText(0.1), u"0.1"_s);
    // Negative zero must not show a minus sign.
    EXPECT_EQ(DefaultFloatText(-0.0), u"0"_s);
    EXPECT_EQ(DefaultFloatText(100), u"100"_s);
    // The general form changes over here: 15 integer digits are still written out, the sixteenth
    // brings the exponent.
    EXPECT_EQ(DefaultFloatText(999999999999999.0), u"999999999999999"_s);
    EXPECT_EQ(DefaultFloatText(1e15), u"1E15"_s);
    EXPECT_EQ(DefaultIntegerText(-12), u"-12"_s);
}
