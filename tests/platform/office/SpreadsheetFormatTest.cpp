/*
 * Table-driven checks of the stateless conversions behind spreadsheet cells: names to numbers and
 * back, dates to serials and back, and number format codes to a kind or to the text a cell shows.
 * The functions under test take all they need as arguments, including the date system as a bool,
 * so the cases share no state and may run in any order. Where a conversion has an inverse, the
 * same table drives both directions. Inputs just outside the valid range are expected to give an
 * empty, zero, NaN or invalid result, not an exception.
 */
#include "platform/office/SpreadsheetNumberFormat.h"
#include "platform/office/SpreadsheetTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

TEST(SpreadsheetNames, ColumnLettersBothWays) {
    // Column names count in base 26 without a zero digit, so the cases sit where a digit rolls
    // over: 26 is Z and 27 is AA, 702 (26*26+26) is ZZ and 703 is AAA. 16384 is the last column a
    // sheet can have.
    const struct {
        int column;
        const char* name;
    } cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {52, "AZ"},
                 {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SpreadsheetColumnName(c.column), QString::fromLatin1(c.name));
        EXPECT_EQ(SpreadsheetColumnNumber(QString::fromLatin1(c.name)), c.column);
    }
    // Out-of-range numbers give an empty name, and names that are no column give 0, which works as
    // "none" because columns count from 1. XFE would be 16385, one past the limit.
    EXPECT_EQ(SpreadsheetColumnName(0), QString());
    EXPECT_EQ(SpreadsheetColumnName(16385), QString());
    EXPECT_EQ(SpreadsheetColumnNumber(u"XFE"), 0);
    EXPECT_EQ(SpreadsheetColumnNumber(u"A1"), 0);
}

TEST(SpreadsheetNames, CellNamesAndRanges) {
    int r = 0, c = 0;
    ASSERT_TRUE(ParseSpreadsheetCellName(u"$B$12", r, c));
    EXPECT_EQ(r, 12);
    EXPECT_EQ(c, 2);
    // Beside missing or swapped halves, this covers row 0, trailing characters and both limits:
    // row 1048577 and column XFE are each one too far.
    for (const char* bad : {"", "B", "12", "B0", "B1048577", "XFE1", "B1x", "1B"})
        EXPECT_FALSE(ParseSpreadsheetCellName(QString::fromLatin1(bad), r, c)) << bad;
    // The corners arrive in reverse and come out sorted. The fields run first row, first column,
    // last row, last column, so C10:A1 becomes {1, 1, 10, 3}, and name() gives the sorted form
    // back.
    const TSpreadsheetRange range = TSpreadsheetRange::parse(u"C10:A1");
    EXPECT_EQ(range, (TSpreadsheetRange{1, 1, 10, 3}));
    EXPECT_EQ(range.name(), u"A1:C10"_s);
    EXPECT_TRUE(TSpreadsheetRange::parse(u"A1:").isEmpty());
}

TEST(SpreadsheetDates, SerialsInBothDateSystems) {
    // The 1900 system counts a 29 February 1900 that never existed. Serial 59 is therefore 28
    // February, 61 is 1 March, and 60 has no real date to test. The 1904 system starts at 0 and
    // lies 1462 days behind: 2024-02-29 is 45351 in one and 43889 in the other. The fraction is
    // the part of a day, so .75 is 18:00.
    const struct {
        double serial;
        bool d1904;
        QDateTime when;
    } cases[] = {
        {1, false, QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {59, false, QDateTime(QDate(1900, 2, 28), QTime(0, 0))},
        {61, false, QDateTime(QDate(1900, 3, 1), QTime(0, 0))},
        {45351, false, QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {45292.75, false, QDateTime(QDate(2024, 1, 1), QTime(18, 0))},
        {2958465, false, QDateTime(QDate(9999, 12, 31), QTime(0, 0))},
        {0, true, QDateTime(QDate(1904, 1, 1), QTime(0, 0))},
        {43889, true, QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TSpreadsheetNumberFormat::serialToDateTime(c.serial, c.d1904), c.when) << c.serial;
        EXPECT_DOUBLE_EQ(TSpreadsheetNumberFormat::dateTimeToSerial(c.when, c.d1904), c.serial) << c.serial;
    }
    // A time of day survives to the millisecond.
    const QDateTime t(QDate(2023, 12, 31), QTime(23, 59, 58, 123));
    // One millisecond is about 1.2e-8 of a day, so the way back has to round to the nearest
    // millisecond; cutting off could give 122 in place of 123.
    EXPECT_EQ(TSpreadsheetNumberFormat::serialToDateTime(TSpreadsheetNumberFormat::dateTimeToSerial(t, false),
                                                         false),
              t);
    // Before the first day of the system there is no serial.
    EXPECT_TRUE(std::isnan(TSpreadsheetNumberFormat::dateToSerial(QDate(1899, 12, 31), false)));
    EXPECT_TRUE(std::isnan(TSpreadsheetNumberFormat::dateToSerial(QDate(1903, 12, 31), true)));
    // Valid serials end at 2958465, which is 9999-12-31, so 3e6 is past the last day.
    EXPECT_FALSE(TSpreadsheetNumberFormat::serialToDateTime(-1, false).isValid());
    EXPECT_FALSE(TSpreadsheetNumberFormat::serialToDateTime(3e6, false).isValid());
}

TEST(SpreadsheetNumberFormat, KindOfACode) {
    // A search for date letters alone would misjudge several of these codes: the d in [Red],
    // letters in quotes or after a backslash, and the [$-804] locale prefix must not decide the
    // kind. A bracketed [h] still counts as time, and a trailing @ section leaves a date a date.
    const struct {
        const char* code;
        TNumberFormatKind kind;
    } cases[] = {
        {"General", TNumberFormatKind::General},
        {"", TNumberFormatKind::General},
        {"#,##0.00", TNumberFormatKind::Number},
        {"0.0%;[Red]-0.0%", TNumberFormatKind::Number},
        {"@", TNumberFormatKind::Text},
        {"yyyy-mm-dd", TNumberFormatKind::Date},
        {"yyyy\"年\"m\"月\"d\"日\"", TNumberFormatKind::Date},
        {"[$-804]yyyy/m/d;@", TNumberFormatKind::Date},
        {"h:mm:ss", TNumberFormatKind::Time},
        {"[h]:mm", TNumberFormatKind::Time},
        {"yyyy/m/d h:mm", TNumberFormatKind::DateTime},
        {"\"d\"0.00", TNumberFormatKind::Number}, // quoted letters are no date
        {"0.00\\h", TNumberFormatKind::Number},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSpreadsheetNumberFormat::classify(QString::fromUtf8(c.code)), c.kind) << c.code;
    // Built-in ids are looked up to a code first. The test asks only that the result is not taken
    // for a plain number, without fixing which kind it is.
    for (int id : {14, 22, 27, 31, 57, 58})
        EXPECT_NE(TSpreadsheetNumberFormat::classify(TSpreadsheetNumberFormat::builtinCode(id)),
                  TNumberFormatKind::Number)
            << id;
}

TEST(SpreadsheetNumberFormat, ShownText) {
    // Digits round half away from zero: 0.5 shows as 1, and -0.0625 as -6.3% since -6.25 rounds
    // outward. A negative section supplies its own sign, so -5 with (0.00) shows no minus. In
    // "0.##" the point stays even with no decimals after it. The letter m is a month or minutes
    // depending on its neighbours. Times round before they are split into fields: 45292.999999 is
    // 0.09 seconds short of midnight and shows as the next day.
    const struct {
        double value;
        const char* code;
        const char* shown;
    } cases[] = {
        {1234.5, "General", "1234.5"},
        {0.1 + 0.2, "General", "0.3"},
        {1e20, "General", "1E+20"},
        {-3, "General", "-3"},
        {1234.5, "#,##0.00", "1,234.50"},
        {-1234567.891, "#,##0.00", "-1,234,567.89"},
        {0.5, "0", "1"},
        {12, "0000", "0012"},
        {0.25, "0.0%", "25.0%"},
        {-0.0625, "0.0%;[Red]-0.0%", "-6.3%"},
        {0, "#,##0.00;-#,##0.00;\"-\"", "-"},
        {-5, "0.00;(0.00)", "(5.00)"},
        {12.5, ".00", "12.50"},
        {12.5, "0.##", "12.5"},
        {12, "0.##", "12."},
        {12345.678, "0.00E+00", "1.23E+04"},
        {1234, "[$¥-804]#,##0", "¥1,234"},
        {5, "0\" 台\"", "5 台"},
        {45351, "yyyy-mm-dd", "2024-02-29"},
        {45351, "yyyy/m/d", "2024/2/29"},
        {45351, "yyyy\"年\"m\"月\"d\"日\"", "2024年2月29日"},
        {45351, "d-mmm-yy", "29-Feb-24"},
        {45351, "aaaa", "星期四"},
        {45292.75, "yyyy-mm-dd hh:mm:ss", "2024-01-01 18:00:00"},
        {45292.75, "h:mm AM/PM", "6:00 PM"},
        {0.5, "h:mm:ss", "12:00:00"},
        {1.5, "[h]:mm", "36:00"},
        {0.000011574, "mm:ss.0", "00:01.0"},
        {45292.999999, "yyyy-mm-dd hh:mm:ss", "2024-01-02 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSpreadsheetNumberFormat::format(c.value, QString::fromUtf8(c.code), false),
                  QString::fromUtf8(c.shown))
            << c.value << " " << c.code;
    // Text uses the fourth section, where @ stands for the text itself. A code without a text
    // section leaves the text as it is.
    EXPECT_EQ(TSpreadsheetNumberFormat::formatText(u"abc"_s, u"0;-0;0;\"[\"@\"]\""_s), u"[abc]"_s);
    EXPECT_EQ(TSpreadsheetNumberFormat::formatText(u"abc"_s, u"#,##0"_s), u"abc"_s);
}

} // namespace

// Durations count past a day and show as such in both date systems; fixed-text formats (how
// LibreOffice writes Booleans) show their text.
TEST(SpreadsheetNumberFormat, DurationsAndFixedTexts) {
    // 255 hours are 10 days and 15 hours, so an hour field that wraps at 24 would show 15. The
    // 1904 flag must not matter, as a duration is a length and has no starting day to shift.
    const double duration = 255.0 / 24 + 10.0 / 1440 + 10.0 / 86400; // 255:10:10
    for (const bool date1904 : {false, true}) {
        EXPECT_EQ(TSpreadsheetNumberFormat::format(duration, u"[hh]:mm:ss"_s, date1904), u"255:10:10"_s);
        EXPECT_EQ(TSpreadsheetNumberFormat::format(duration, u"[h]:mm"_s, date1904), u"255:10"_s);
    }
    // Brackets around the leading unit make a duration; plain h:mm:ss is a time of day. A code is
    // literal only if no section holds a placeholder, so the digits in 0.00 and the @ rule their
    // codes out.
    struct {
        const char* code;
        bool duration, literal;
    } cases[] = {
        {"[hh]:mm:ss", true, false},
        {"[h]:mm", true, false},
        {"[mm]:ss", true, false},
        {"h:mm:ss", false, false},
        {"yyyy-mm-dd", false, false},
        {"General", false, false},
        {"\"TRUE\";\"TRUE\";\"FALSE\"", false, true},
        {"\"是\"", false, true},
        {"0.00\"元\"", false, false},
        {"@", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TSpreadsheetNumberFormat::isDuration(QString::fromUtf8(c.code)), c.duration) << c.code;
        EXPECT_EQ(TSpreadsheetNumberFormat::isLiteralOnly(QString::fromUtf8(c.code)), c.literal) << c.code;
    }
    // The sections are picked by sign: 1 takes the first, 0 the third.
    EXPECT_EQ(TSpreadsheetNumberFormat::format(1, u"\"TRUE\";\"TRUE\";\"FALSE\""_s, false), u"TRUE"_s);
    EXPECT_EQ(TSpreadsheetNumberFormat::format(0, u"\"TRUE\";\"TRUE\";\"FALSE\""_s, false), u"FALSE"_s);
}
