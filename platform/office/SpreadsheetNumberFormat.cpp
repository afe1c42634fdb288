/*
 * Turns a cell's number into the text its format code describes, and turns dates and display
 * formats into serials and codes. format() picks a section by the sign of the value and takes its
 * tokens from parsed(), which splits, tokenizes and caches codes per thread. Date or time tokens
 * lead to formatDate(), digit places to formatNumberSection(), and bare literals are joined in
 * format() itself. classify(), isDuration(), isLiteralOnly() and formatText() read the same
 * tokens. That cache is the only state that changes between calls.
 */
#include "platform/office/SpreadsheetNumberFormat.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Day 0 that makes serials from 61 on come out right: 1899-12-30 plus 61 days is 1900-03-01.
// Smaller serials need one day more, which serialToParts adds and dateToSerial takes off again.
const QDate KEpoch1900(1899, 12, 30);
const QDate KEpoch1904(1904, 1, 1);

struct Builtin {
    int id;
    const char* code;
};

// ECMA-376 built-ins plus the ids a Chinese (zh-CN) Excel binds to its own date formats.
const Builtin KBuiltins[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/?\?"},
    {14, "yyyy/m/d"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "yyyy/m/d h:mm"},
    {27, "yyyy\"年\"m\"月\""},
    {28, "m\"月\"d\"日\""},
    {29, "m\"月\"d\"日\""},
    {30, "m-d-yy"},
    {31, "yyyy\"年\"m\"月\"d\"日\""},
    {32, "h\"时\"mm\"分\""},
    {33, "h\"时\"mm\"分\"ss\"秒\""},
    {34, "上午/下午h\"时\"mm\"分\""},
    {35, "上午/下午h\"时\"mm\"分\"ss\"秒\""},
    {36, "yyyy\"年\"m\"月\""},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
    {50, "yyyy\"年\"m\"月\""},
    {51, "m\"月\"d\"日\""},
    {52, "yyyy\"年\"m\"月\""},
    {53, "m\"月\"d\"日\""},
    {54, "m\"月\"d\"日\""},
    {55, "上午/下午h\"时\"mm\"分\""},
    {56, "上午/下午h\"时\"mm\"分\"ss\"秒\""},
    {57, "yyyy\"年\"m\"月\""},
    {58, "m\"月\"d\"日\""},
};

// Month and Minute share the letter "m", so tokenize first emits Month and changes it to Minute
// once the neighbours are known. The elapsed kinds stand for bracketed units such as [h], which
// count the total instead of wrapping at a day or an hour.
enum class Tok {
    Literal,
    Digit0,
    DigitHash,
    DigitQ,
    Point,
    Comma,
    Percent,
    Exponent,
    Text,
    General,
    Year,
    Month,
    Minute,
    Day,
    Weekday,
    Hour,
    Second,
    SecondFraction,
    AmPm,
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds,
};

// For date kinds the length is the number of letters and selects the form, as in "m", "mm" or
// "mmm". It is negative for Chinese weekday names, and for SecondFraction it counts the zeros
// after the point.
struct Token {
    Tok kind;
    QString text; // literal text, or the original letters
    int length = 0;
};

// Splits a code into its sections at ';' outside quotes, escapes and brackets.
QList<QString> splitSections(const QString& code) {
    // Quotes, escapes and brackets stay in the pieces, because tokenize interprets them later. The
    // list has at least one entry, even for an empty code, and callers rely on that when they take
    // the first section.
    QList<QString> out;
    QString cur;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            cur += c;
            if (c == u'"') quoted = false;
            continue;
        }
        // These three characters own the one after them, so both are copied together. That keeps
        // an escaped semicolon from ending the section and an escaped quote from opening a quoted
        // run.
        if (c == u'\\' || c == u'_' || c == u'*') {
            cur += c;
            if (i + 1 < code.size()) cur += code[++i];
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'[')
            ++bracket;
        else if (c == u']' && bracket > 0)
            --bracket;
        else if (c == u';' && bracket == 0) {
            out.append(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    out.append(cur);
    return out;
}

// Decides both whether format() treats a section as a date and which neighbours count when
// tokenize tells months from minutes.
bool isDateTok(Tok k) {
    switch (k) {
    case Tok::Year:
    case Tok::Month:
    case Tok::Minute:
    case Tok::Day:
    case Tok::Weekday:
    case Tok::Hour:
    case Tok::Second:
    case Tok::SecondFraction:
    case Tok::AmPm:
    case Tok::ElapsedHours:
    case Tok::ElapsedMinutes:
    case Tok::ElapsedSeconds:
        return true;
    default:
        return false;
    }
}

// Scans one section from left to right. Each branch consumes its characters and moves i past them;
// what no branch knows becomes literal text, and adjacent literals are merged into one token. A
// second pass then settles the meaning of "m".
QList<Token> tokenize(const QString& s) {
    QList<Token> toks;
    auto literal = [&](const QString& t) {
        if (!toks.isEmpty() && toks.last().kind == Tok::Literal)
            toks.last().text += t;
        else
            toks.append({Tok::Literal, t, 0});
    };
    const qsizetype n = s.size();
    bool sawSecond = false;
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        const char16_t lc = c.toLower().unicode();
        auto run = [&](QChar letter) {
            qsizetype j = i;
            while (j < n && s[j].toLower() == letter)
                ++j;
            return int(j - i);
        };
        if (c == u'"') {
            const qsizetype end = s.indexOf(u'"', i + 1);
            // A missing closing quote makes the rest of the section literal. The bracket branch
            // below treats a missing "]" the same way.
            literal(s.mid(i + 1, (end < 0 ? n : end) - i - 1));
            i = end < 0 ? n : end + 1;
        } else if (c == u'\\') {
            if (i + 1 < n) literal(QString(s[i + 1]));
            i += 2;
        } else if (c == u'_') {
            // "_x" asks for a gap as wide as x; in plain text it becomes one blank. "*x", the fill
            // character, adds nothing.
            literal(u" "_s);
            i += 2;
        } else if (c == u'*') {
            i += 2;
        } else if (c == u'[') {
            const qsizetype end = s.indexOf(u']', i + 1);
            const QString inner = s.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
            const QString low = inner.toLower();
            if (!low.isEmpty() && low.count(u'h') == low.size())
                toks.append({Tok::ElapsedHours, inner, int(inner.size())});
            else if (!low.isEmpty() && low.count(u'm') == low.size())
                toks.append({Tok::ElapsedMinutes, inner, int(inner.size())});
            else if (!low.isEmpty() && low.count(u's') == low.size())
                toks.append({Tok::ElapsedSeconds, inner, int(inner.size())});
            else if (inner.startsWith(u'$')) {
                // [$¥-804]: a currency symbol with a locale; [$-804]: a locale only.
                const qsizetype dash = inner.indexOf(u'-');
                literal(inner.mid(1, (dash < 0 ? inner.size() : dash) - 1));
            }
            // Colours, conditions and [DBNum] switches do not change the digits.
        } else if (c == u'0') {
            toks.append({Tok::Digit0, QString(c), 1});
            ++i;
        } else if (c == u'#') {
            toks.append({Tok::DigitHash, QString(c), 1});
            ++i;
        } else if (c == u'?') {
            toks.append({Tok::DigitQ, QString(c), 1});
            ++i;
        } else if (c == u'.') {
            // After a seconds token, a point followed by zeros is a fraction of a second, so
            // "ss.00" gives a SecondFraction of length 2. In other places the point is the decimal
            // point, as in "0.00".
            if (sawSecond && i + 1 < n && s[i + 1] == u'0') {
                qsizetype j = i + 1;
                while (j < n && s[j] == u'0')
                    ++j;
                toks.append({Tok::SecondFraction, s.mid(i, j - i), int(j - i - 1)});
                i = j;
            } else {
                toks.append({Tok::Point, QString(c), 1});
                ++i;
            }
        } else if (c == u',') {
            toks.append({Tok::Comma, QString(c), 1});
            ++i;
        } else if (c == u'%') {
            toks.append({Tok::Percent, QString(c), 1});
            ++i;
        } else if ((c == u'E' || c == u'e') && i + 1 < n && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
            // Must be tested before the year letters, since "e" without a sign after it stands for
            // a year.
            toks.append({Tok::Exponent, s.mid(i, 2), 2});
            i += 2;
        } else if (c == u'@') {
            toks.append({Tok::Text, QString(c), 1});
            ++i;
        } else if (s.mid(i, 7).compare(u"General", Qt::CaseInsensitive) == 0) {
            // The whole words are matched before the single letters. Otherwise the "e" in
            // "General" would be read as a year and the "M" in "AM/PM" as a month.
            toks.append({Tok::General, s.mid(i, 7), 7});
            i += 7;
        } else if (s.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            toks.append({Tok::AmPm, s.mid(i, 5), 5});
            i += 5;
        } else if (s.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
            toks.append({Tok::AmPm, s.mid(i, 3), 3});
            i += 3;
        } else if (s.mid(i, 5) == u"上午/下午") {
            toks.append({Tok::AmPm, s.mid(i, 5), 5});
            i += 5;
        } else if (lc == u'y' || lc == u'e') {
            const int len = run(QChar(lc));
            // An "e" gets length 4 however often it is repeated, so it prints the full year.
            toks.append({Tok::Year, s.mid(i, len), lc == u'e' ? 4 : len});
            i += len;
        } else if (lc == u'm') {
            const int len = run(u'm');
            toks.append({Tok::Month, s.mid(i, len), len});
            i += len;
        } else if (lc == u'd') {
            const int len = run(u'd');
            toks.append({len >= 3 ? Tok::Weekday : Tok::Day, s.mid(i, len), len});
            i += len;
        } else if (lc == u'a' && i + 2 < n && s[i + 1].toLower() == u'a' && s[i + 2].toLower() == u'a') {
            const int len = run(u'a');
            toks.append({Tok::Weekday, s.mid(i, len), -len}); // negative: Chinese day names
            i += len;
        } else if (lc == u'h') {
            const int len = run(u'h');
            toks.append({Tok::Hour, s.mid(i, len), len});
            i += len;
        } else if (lc == u's') {
            const int len = run(u's');
            toks.append({Tok::Second, s.mid(i, len), len});
            sawSecond = true;
            i += len;
        } else {
            literal(QString(c));
            ++i;
        }
    }
    // "m" after an hour or before a second is minutes.
    int prevDate = -1;
    // Only date tokens count as neighbours; literals such as ":" are passed over. In "m/d h:mm"
    // the first "m" is followed by a day and stays a month, while "mm" follows an hour and becomes
    // minutes. In "mm:ss" the seconds that come next decide. Three or more letters are month names
    // and are left alone.
    for (int k = 0; k < toks.size(); ++k) {
        if (!isDateTok(toks[k].kind)) continue;
        if (toks[k].kind == Tok::Month && toks[k].length <= 2) {
            bool minute = prevDate >= 0 &&
                          (toks[prevDate].kind == Tok::Hour || toks[prevDate].kind == Tok::ElapsedHours);
            for (int j = k + 1; !minute && j < toks.size(); ++j) {
                if (!isDateTok(toks[j].kind)) continue;
                minute = toks[j].kind == Tok::Second || toks[j].kind == Tok::ElapsedSeconds;
                break;
            }
            if (minute) toks[k].kind = Tok::Minute;
        }
        prevDate = k;
    }
    return toks;
}

// Fills with zeros on the left up to width; a longer number is not cut.
QString pad(qint64 v, int width) {
    return u"%1"_s.arg(v, width, 10, QLatin1Char('0'));
}

const char* const KMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const KMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
// All three weekday tables start on Monday because QDate::dayOfWeek() returns 1 for Monday and 7
// for Sunday.
const char* const KDayShort[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const KDayLong[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char16_t* const KDayChinese[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

// Serial -> calendar date and time of day, without any time-zone work (that is costly).
bool serialToParts(double serial, bool date1904, QDate& date, QTime& time) {
    // 2958465 is 9999-12-31 in the 1900 system. The 1904 system starts later and passes that year
    // sooner, so the year is checked again once the date is known.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0) return false;
    // Rounding the whole serial to milliseconds before splitting lets a time just short of
    // midnight carry into the next day, and keeps msOfDay below 86400000.
    const qint64 ms = std::llround(serial * 86400000.0);
    qint64 days = ms / 86400000;
    const qint64 msOfDay = ms % 86400000;
    if (date1904) {
        date = KEpoch1904.addDays(days);
    } else {
        // Serials below 61 count from 1899-12-31: Excel's calendar has a 1900-02-29.
        if (days >= 1 && days < 61) ++days;
        date = KEpoch1900.addDays(days);
    }
    if (!date.isValid() || date.year() > 9999) return false;
    time = QTime::fromMSecsSinceStartOfDay(int(msOfDay));
    return true;
}

// Writes a section that contains date or time tokens. The tokens are read once for settings that
// affect the whole section, the AM/PM clock and the fraction digits, and a second time for output.
// Negative values and serials outside the calendar fall back to generalText.
QString formatDate(double value, const QList<Token>& toks, bool date1904) {
    int fractionDigits = 0;
    bool ampm = false;
    for (const Token& t : toks) {
        if (t.kind == Tok::SecondFraction) fractionDigits = std::max(fractionDigits, t.length);
        if (t.kind == Tok::AmPm) ampm = true;
    }
    // Round to the shown precision, as the sheet does.
    const double unitsPerDay = 86400.0 * std::pow(10.0, fractionDigits);
    // Done before the split so that a carry reaches all fields: 0.999999 under "h:mm:ss" is
    // 86399.9 seconds, becomes 86400 and shows as 0:00:00 of the next day. Without fraction digits
    // the unit is a whole second.
    const double rounded = std::round(value * unitsPerDay) / unitsPerDay;
    QDate d;
    QTime tm;
    if (value < 0 || !serialToParts(rounded, date1904, d, tm))
        return TSpreadsheetNumberFormat::generalText(value);
    const bool fakeLeapDay = !date1904 && rounded >= 60 && rounded < 61;
    QString out;
    for (const Token& t : toks) {
        switch (t.kind) {
        case Tok::Literal:
            out += t.text;
            break;
        case Tok::Year:
            out += t.length <= 2 ? pad(d.year() % 100, 2) : QString::number(d.year());
            break;
        case Tok::Month:
            if (t.length == 1)
                out += QString::number(d.month());
            else if (t.length == 2)
                out += pad(d.month(), 2);
            else if (t.length == 3)
                out += QString::fromLatin1(KMonthShort[d.month() - 1]);
            else if (t.length == 4)
                out += QString::fromLatin1(KMonthLong[d.month() - 1]);
            else
                out += QString::fromLatin1(KMonthLong[d.month() - 1]).left(1);
            break;
        case Tok::Day: {
            const int day = fakeLeapDay ? 29 : d.day();
            out += t.length == 1 ? QString::number(day) : pad(day, 2);
            break;
        }
        case Tok::Weekday:
            // "aaa" gives the bare day character, and four or more letters put 星期 before it.
            if (t.length < 0)
                out += (t.length <= -4 ? u"星期"_s : QString()) +
                       QString::fromUtf16(KDayChinese[d.dayOfWeek() - 1]);
            else
                out += QString::fromLatin1(t.length == 3 ? KDayShort[d.dayOfWeek() - 1]
                                                         : KDayLong[d.dayOfWeek() - 1]);
            break;
        case Tok::Hour: {
            int h = tm.hour();
            if (ampm) {
                // On the 12-hour clock both midnight and noon show as 12, never as 0.
                h %= 12;
                if (h == 0) h = 12;
            }
            out += t.length == 1 ? QString::number(h) : pad(h, 2);
            break;
        }
        case Tok::Minute:
            out += t.length == 1 ? QString::number(tm.minute()) : pad(tm.minute(), 2);
            break;
        case Tok::Second:
            out += t.length == 1 ? QString::number(tm.second()) : pad(tm.second(), 2);
            break;
        case Tok::SecondFraction: {
            const QString ms = pad(tm.msec(), 3);
            // The time holds milliseconds, so at most three digits are available.
            out += u'.' + ms.left(std::min(t.length, 3));
            break;
        }
        case Tok::AmPm: {
            const bool pm = tm.hour() >= 12;
            if (t.text == u"上午/下午")
                out += pm ? u"下午"_s : u"上午"_s;
            else if (t.length == 5)
                out += pm ? u"PM"_s : u"AM"_s;
            else
                out += pm ? u"P"_s : u"A"_s;
            break;
        }
        case Tok::ElapsedHours:
            // Counts from the whole serial, so 1.5 gives 36 under [h]. The small addition keeps a
            // product that falls just short of a whole number from being rounded down by one.
            out += pad(qint64(std::floor(rounded * 24 + 1e-9)), t.length);
            break;
        case Tok::ElapsedMinutes:
            out += pad(qint64(std::floor(rounded * 1440 + 1e-9)), t.length);
            break;
        case Tok::ElapsedSeconds:
            out += pad(qint64(std::floor(rounded * 86400 + 1e-6)), t.length);
            break;
        default:
            // Signs that are number placeholders elsewhere are copied as text here, such as the
            // points in "d.m.yyyy".
            out += t.text;
            break;
        }
    }
    return out;
}

// Puts a comma wherever the number of digits still to come is a multiple of three: "1234567"
// becomes "1,234,567".
QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return out;
}

// Writes the absolute value into a section with digit places. The layout is measured first, then
// the value is scaled by percent signs, trailing commas and the exponent, then rounded once to the
// number of decimals. The resulting digits are dealt out to the integer places from the right and
// to the fraction places from the left, and the sign is added last.
QString formatNumberSection(double value, const QList<Token>& toks, bool showMinus) {
    // Layout of the placeholders.
    int pointAt = -1, expAt = -1;
    for (int i = 0; i < toks.size(); ++i) {
        if (toks[i].kind == Tok::Point && pointAt < 0 && expAt < 0) pointAt = i;
        if (toks[i].kind == Tok::Exponent && expAt < 0) expAt = i;
    }
    // The integer part ends at the point, else at the exponent, else at the end of the section.
    const int intEnd = pointAt >= 0 ? pointAt : (expAt >= 0 ? expAt : int(toks.size()));
    const int fracEnd = expAt >= 0 ? expAt : int(toks.size());
    auto isDigit = [](Tok k) { return k == Tok::Digit0 || k == Tok::DigitHash || k == Tok::DigitQ; };
    int lastIntDigit = -1, firstIntDigit = -1;
    for (int i = 0; i < intEnd; ++i)
        if (isDigit(toks[i].kind)) {
            if (firstIntDigit < 0) firstIntDigit = i;
            lastIntDigit = i;
        }
    bool grouping = false;
    int scaleCommas = 0;
    for (int i = 0; i < intEnd; ++i) {
        if (toks[i].kind != Tok::Comma) continue;
        // A comma between digit places asks for grouping; one after the last integer place divides
        // by 1000. So 1234567 gives 1,234,567 under "#,##0" and 1,235 under "#,##0,".
        if (i > firstIntDigit && i < lastIntDigit)
            grouping = true;
        else if (i > lastIntDigit && lastIntDigit >= 0)
            ++scaleCommas;
    }
    int decimals = 0;
    if (pointAt >= 0)
        for (int i = pointAt + 1; i < fracEnd; ++i)
            if (isDigit(toks[i].kind)) ++decimals;
    // Percent signs count wherever they stand, and each multiplies by 100: 0.256 under "0.0%"
    // shows 25.6%.
    int percents = 0;
    for (const Token& t : toks)
        if (t.kind == Tok::Percent) ++percents;

    double v = std::fabs(value);
    for (int i = 0; i < percents; ++i)
        v *= 100;
    for (int i = 0; i < scaleCommas; ++i)
        v /= 1000;

    int exponent = 0;
    // Zero has no logarithm, so it keeps exponent 0.
    if (expAt >= 0 && v != 0) {
        int intDigits = 0;
        for (int i = 0; i < intEnd; ++i)
            if (isDigit(toks[i].kind)) ++intDigits;
        intDigits = std::max(intDigits, 1);
        // Chosen so that the mantissa fills the integer places: 12345 under "0.00E+00" has
        // exponent 4 and shows as 1.23E+04.
        exponent = int(std::floor(std::log10(v))) - (intDigits - 1);
        // Engineering formats ("##0.0E+0") keep the exponent a multiple of the integer width.
        if (intDigits > 1 && toks[firstIntDigit].kind == Tok::DigitHash)
            exponent = int(std::floor(std::log10(v) / intDigits)) * intDigits;
        // In the engineering case 12345 under "##0.0E+0" has exponent 3, leaves 12.345 here and
        // shows as 12.3E+3.
        v /= std::pow(10.0, exponent);
    }

    QString fixed = QString::number(v, 'f', decimals);
    // Rounding can push the mantissa up to 10: 9.996 under "0.00E+00" becomes "10.00". It is then
    // divided once more and the exponent raised, which gives 1.00E+01.
    if (expAt >= 0 && v != 0 && fixed.startsWith(u"10"_s) && std::fabs(v) < 10 && intEnd > 0) {
        v /= 10;
        ++exponent;
        fixed = QString::number(v, 'f', decimals);
    }
    const qsizetype dot = fixed.indexOf(u'.');
    QString intDigits = dot < 0 ? fixed : fixed.left(dot);
    const QString fracDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
    // A lone zero is not a digit to place. A "0" place puts it back itself, while "#" shows
    // nothing, so 0.5 is 0.50 under "0.00" and .50 under "#.00".
    if (intDigits == u"0") intDigits.clear();
    bool isZero = intDigits.isEmpty();
    for (QChar c : fracDigits)
        isZero = isZero && c == u'0';

    // Integer part: digits fill the placeholders from the right; the first placeholder takes any
    // extra leading digits.
    QList<QString> intOut(intEnd);
    // di is the number of integer digits not yet placed. Literals keep their position between
    // places, so 5551234 under "000-0000" gives 555-1234, and 5 under "000" gives 005. With a
    // single "0", 1234 puts its 4 there and the rest in front of it.
    qsizetype di = intDigits.size();
    for (int i = intEnd - 1; i >= 0; --i) {
        const Token& t = toks[i];
        if (isDigit(t.kind)) {
            QString piece;
            if (di > 0)
                piece = intDigits[--di];
            else if (t.kind == Tok::Digit0)
                piece = u"0"_s;
            else if (t.kind == Tok::DigitQ)
                piece = u" "_s;
            if (i == firstIntDigit && di > 0) {
                piece.prepend(intDigits.left(di));
                di = 0;
            }
            intOut[i] = piece;
        } else if (t.kind == Tok::Literal || t.kind == Tok::Text) {
            intOut[i] = t.text;
        } else if (t.kind == Tok::Percent) {
            intOut[i] = u"%"_s;
        }
    }
    QString out;
    if (grouping) {
        // Group the digit run; literals before and after it stay in place.
        QString digitsRun;
        for (int i = firstIntDigit; i <= lastIntDigit; ++i)
            if (isDigit(toks[i].kind)) digitsRun += intOut[i];
        // Blanks from "?" places are set apart first, otherwise they would be counted as digits
        // and get commas among them.
        qsizetype spaces = 0;
        while (spaces < digitsRun.size() && digitsRun[spaces] == u' ')
            ++spaces;
        const QString lead = digitsRun.left(spaces);
        const QString trimmed = digitsRun.mid(spaces);
        for (int i = 0; i < firstIntDigit; ++i)
            out += intOut[i];
        out += lead + groupThousands(trimmed);
        for (int i = lastIntDigit + 1; i < intEnd; ++i)
            out += intOut[i];
    } else {
        for (int i = 0; i < intEnd; ++i)
            out += intOut[i];
        if (firstIntDigit < 0) out += intDigits; // ".00" still shows the whole units
    }
    if (pointAt >= 0) {
        QString frac;
        qsizetype fi = 0;
        QList<QString> fracOut;
        QList<Tok> fracKinds;
        for (int i = pointAt + 1; i < fracEnd; ++i) {
            const Token& t = toks[i];
            if (isDigit(t.kind)) {
                // The index stays in range because decimals was counted over these same places, so
                // there is one digit for each.
                fracOut.append(QString(fracDigits[fi++]));
                fracKinds.append(t.kind);
            } else if (t.kind == Tok::Literal || t.kind == Tok::Text || t.kind == Tok::Percent) {
                fracOut.append(t.kind == Tok::Percent ? u"%"_s : t.text);
                fracKinds.append(Tok::Literal);
            }
        }
        // Trailing zeros at optional places disappear ('?' keeps their room).
        for (qsizetype i = fracOut.size() - 1; i >= 0; --i) {
            // Literals are stepped over so that the zeros in front of the "%" in "0.##%" are still
            // trimmed. The walk stops at the first other digit or at a required "0": 1.5 under
            // "0.0##" gives 1.5, and 1 gives 1.0.
            if (fracKinds[i] == Tok::Literal) continue;
            if (fracOut[i] != u"0" || fracKinds[i] == Tok::Digit0) break;
            fracOut[i] = fracKinds[i] == Tok::DigitQ ? u" "_s : QString();
        }
        for (const QString& p : fracOut)
            frac += p;
        // The point stays even when no digit is left behind it, so 2 under "0.##" shows as "2.".
        out += u'.' + frac;
    }
    if (expAt >= 0) {
        out += u'E';
        // "E+" shows a sign for either direction, "E-" only for a negative exponent.
        if (exponent < 0)
            out += u'-';
        else if (toks[expAt].text.endsWith(u'+'))
            out += u'+';
        int expDigits = 0;
        QString tail;
        for (int i = expAt + 1; i < toks.size(); ++i) {
            if (isDigit(toks[i].kind))
                ++expDigits;
            else if (toks[i].kind == Tok::Literal)
                tail += toks[i].text;
        }
        out += pad(std::abs(exponent), std::max(expDigits, 1)) + tail;
    }
    // Tested on the rounded digits, so -0.001 under "0.00" shows 0.00 without a minus.
    if (showMinus && value < 0 && !isZero) out.prepend(u'-');
    return out;
}

// Both lists have the same length and order: tokens[i] belongs to sections[i].
struct Parsed {
    QList<QString> sections;
    QList<QList<Token>> tokens;
};

// Codes repeat for every cell of a column: parse each once per thread.
const Parsed& parsed(const QString& code) {
    // Being per thread, the cache needs no lock. It is emptied as a whole once it holds more than
    // 512 codes, which bounds its size. The returned reference points into the cache, and a later
    // call may clear or rehash it, so callers must finish with one result before asking for the
    // next.
    thread_local QHash<QString, Parsed> cache;
    auto it = cache.constFind(code);
    if (it != cache.constEnd()) return it.value();
    if (cache.size() > 512) cache.clear();
    Parsed p;
    p.sections = splitSections(code);
    for (const QString& sec : p.sections)
        p.tokens.append(tokenize(sec));
    return cache.insert(code, std::move(p)).value();
}

} // namespace

// An id that is not in the table gives a null string.
QString TSpreadsheetNumberFormat::builtinCode(int id) {
    for (const Builtin& b : KBuiltins)
        if (b.id == id) return QString::fromUtf8(b.code);
    return QString();
}

int TSpreadsheetNumberFormat::builtinId(const QString& code) {
    // Built once on first use. The match is exact, including letter case, and -1 means that the
    // code has no id that may be reused.
    static const QHash<QString, int> ids = [] {
        QHash<QString, int> h;
        // Locale-bound ids are never reused for our own codes: another Excel shows them differently.
        for (const Builtin& b : KBuiltins)
            if (b.id < 14 || (b.id >= 37 && b.id <= 49 && b.id != 45 && b.id != 46 && b.id != 47))
                h.insert(QString::fromUtf8(b.code), b.id);
        return h;
    }();
    return ids.value(code, -1);
}

// Judges by the first section alone. Since tokenize has already settled "m", "mm:ss" counts as a
// time and "yyyy/m/d h:mm" as date and time. "@" makes a text format only when it is in the sole
// section; everything else is a number.
TNumberFormatKind TSpreadsheetNumberFormat::classify(const QString& code) {
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0)
        return TNumberFormatKind::General;
    const Parsed& p = parsed(code);
    const QList<QString>& sections = p.sections;
    const QList<Token>& toks = p.tokens.first();
    bool date = false, time = false, text = false;
    for (const Token& t : toks) {
        switch (t.kind) {
        case Tok::Year:
        case Tok::Month:
        case Tok::Day:
        case Tok::Weekday:
            date = true;
            break;
        case Tok::Hour:
        case Tok::Minute:
        case Tok::Second:
        case Tok::SecondFraction:
        case Tok::AmPm:
        case Tok::ElapsedHours:
        case Tok::ElapsedMinutes:
        case Tok::ElapsedSeconds:
            time = true;
            break;
        case Tok::Text:
            text = true;
            break;
        default:
            break;
        }
    }
    if (date && time) return TNumberFormatKind::DateTime;
    if (date) return TNumberFormatKind::Date;
    if (time) return TNumberFormatKind::Time;
    if (text && sections.size() == 1) return TNumberFormatKind::Text;
    return TNumberFormatKind::Number;
}

// True when the first section has a bracketed unit, as in "[h]:mm:ss"; plain "h:mm" is a time of
// day.
bool TSpreadsheetNumberFormat::isDuration(const QString& code) {
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0) return false;
    for (const Token& t : parsed(code).tokens.first())
        if (t.kind == Tok::ElapsedHours || t.kind == Tok::ElapsedMinutes || t.kind == Tok::ElapsedSeconds)
            return true;
    return false;
}

// True when no section would show any part of the value. An empty section makes the answer false,
// so ";;;", which hides the value, does not count.
bool TSpreadsheetNumberFormat::isLiteralOnly(const QString& code) {
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0) return false;
    const Parsed& p = parsed(code);
    for (const QList<Token>& section : p.tokens) {
        if (section.isEmpty()) return false;
        for (const Token& t : section)
            if (t.kind != Tok::Literal) return false;
    }
    return true;
}

// Returns an invalid QDateTime when the serial is negative, not finite or past the year 9999.
QDateTime TSpreadsheetNumberFormat::serialToDateTime(double serial, bool date1904) {
    QDate d;
    QTime t;
    if (!serialToParts(serial, date1904, d, t)) return QDateTime();
    return QDateTime(d, t);
}

bool TSpreadsheetNumberFormat::serialToDate(double serial, bool date1904, QDate& date, QTime& time) {
    return serialToParts(serial, date1904, date, time);
}

// The inverse of serialToParts for whole days, with NaN for dates the system cannot express. In
// the 1900 system 1900-01-01 is 2 days after the epoch and gives 1, 1900-02-28 gives 59 and
// 1900-03-01 gives 61, so 60 is never returned. In the 1904 system the first day is 0.
double TSpreadsheetNumberFormat::dateToSerial(QDate value, bool date1904) {
    if (!value.isValid()) return std::nan("");
    if (date1904) {
        const qint64 days = KEpoch1904.daysTo(value);
        return days < 0 ? std::nan("") : double(days);
    }
    qint64 days = KEpoch1900.daysTo(value);
    if (days < 2) // before 1900-01-01
        return std::nan("");
    if (days < 61) --days;
    return double(days);
}

// The fraction of a day: 12:00 gives 0.5.
double TSpreadsheetNumberFormat::timeToSerial(QTime value) {
    return value.isValid() ? value.msecsSinceStartOfDay() / 86400000.0 : std::nan("");
}

// A NaN from the date part carries through the sum. 2024-01-01 18:00 gives 45292.75 in the 1900
// system.
double TSpreadsheetNumberFormat::dateTimeToSerial(const QDateTime& value, bool date1904) {
    if (!value.isValid()) return std::nan("");
    return dateToSerial(value.date(), date1904) + timeToSerial(value.time());
}

QString TSpreadsheetNumberFormat::fromDisplayFormat(const QString& displayFormat, bool date) {
    if (displayFormat.isEmpty()) return {};
    if (date) {
        // Minutes are "nn" in a display format, "mm" after hours in a cell's.
        QString code = displayFormat;
        code.replace(u"nn"_s, u"mm"_s, Qt::CaseInsensitive);
        return code;
    }
    // The number pattern runs from the first to the last of these characters; what stands before
    // and after it is treated as fixed text.
    const auto digit = [](QChar c) { return c == u'#' || c == u'0' || c == u'.' || c == u','; };
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < displayFormat.size(); ++i)
        if (digit(displayFormat[i])) {
            if (first < 0) first = i;
            last = i;
        }
    // A pattern made of points and commas alone has no place for a digit, so no code is returned.
    if (first < 0 || !displayFormat.mid(first, last - first + 1).contains(QRegularExpression(u"[#0]"_s)))
        return {};
    const QString number = displayFormat.mid(first, last - first + 1);
    const qsizetype dot = number.indexOf(u'.');
    const QString whole = dot < 0 ? number : number.left(dot);
    QString fraction = dot < 0 ? QString() : number.mid(dot + 1);
    fraction.remove(u',');
    // At least one "0" is kept so that values below 1 show a leading zero: "#.##" becomes "0.##".
    // With a comma anywhere in the whole part the result is "#,##" plus the zeros, so "#,##0.00"
    // comes out unchanged.
    const qsizetype zeros = std::max<qsizetype>(1, whole.count(u'0'));
    QString code = whole.contains(u',') ? u"#,##"_s + QString(zeros, u'0') : QString(zeros, u'0');
    if (!fraction.isEmpty()) code += u'.' + fraction;
    const auto literal = [](QString text) {
        return text.isEmpty() ? text : u'"' + text.replace(u'"', u"\"\""_s) + u'"';
    };
    // Fixed text is quoted so that its letters are not read as format codes: "¥0.00元" becomes "¥"
    // and "元" in quotes around 0.00.
    return literal(displayFormat.left(first)) + code + literal(displayFormat.mid(last + 1));
}

QString TSpreadsheetNumberFormat::generalText(double value) {
    if (!std::isfinite(value)) return u"#NUM!"_s;
    // Negative zero also ends here and so shows no minus.
    if (value == 0) return u"0"_s;
    char buf[40];
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(u'e');
    if (e < 0) return s;
    // 1.5e+20 -> 1.5E+20, the way the sheet writes it.
    QString mantissa = s.left(e);
    QString exp = s.mid(e + 1);
    const QChar sign = exp[0];
    exp.remove(0, 1);
    // Keeps at least two exponent digits, so "05" stays as it is.
    while (exp.size() > 2 && exp.startsWith(u'0'))
        exp.remove(0, 1);
    return mantissa + u'E' + sign + exp;
}

// Empty codes and "General" skip the parser. Otherwise one section is chosen and its tokens decide
// the path, tested in this order: dates, General, literals, digit places.
QString TSpreadsheetNumberFormat::format(double value, const QString& code, bool date1904) {
    if (!std::isfinite(value)) return u"#NUM!"_s;
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0) return generalText(value);
    const Parsed& p = parsed(code);
    const QList<QString>& sections = p.sections;
    int pick = 0;
    bool showMinus = true;
    // A section of its own for negative values carries its own sign, so the minus is left out:
    // -1234 under "#,##0 ;(#,##0)" shows (1,234). With a single section a negative value uses the
    // first one and gets a minus. Zero has its own section only from three sections on.
    if (sections.size() >= 2 && value < 0) {
        pick = 1;
        showMinus = false;
    } else if (sections.size() >= 3 && value == 0) {
        pick = 2;
    }
    const QString& section = sections[pick];
    const QList<Token>& toks = p.tokens[pick];
    bool anyDate = false, anyDigit = false;
    for (const Token& t : toks) {
        anyDate = anyDate || isDateTok(t.kind);
        anyDigit = anyDigit || t.kind == Tok::Digit0 || t.kind == Tok::DigitHash || t.kind == Tok::DigitQ;
    }
    // Comes before the digit test, because formatDate copies stray digit places as text.
    if (anyDate) return formatDate(value, toks, date1904);
    bool general = false;
    for (const Token& t : toks)
        general = general || t.kind == Tok::General;
    // General may stand among other text: 5 under General"元" shows 5元. A code that is a single
    // blank section shows just its blanks.
    if (general || (!anyDigit && pick == 0 && sections.size() == 1 && section.trimmed().isEmpty())) {
        QString out;
        for (const Token& t : toks)
            out += t.kind == Tok::General ? generalText(showMinus ? value : std::fabs(value)) : t.text;
        return out;
    }
    if (!anyDigit) {
        // Only literals: the section replaces the number ("-" for zero in accounting formats).
        QString out;
        for (const Token& t : toks)
            if (t.kind == Tok::Literal)
                out += t.text;
            else if (t.kind == Tok::Percent)
                out += u'%';
        // An empty section gives an empty string, which is how "0;;" hides negative values and
        // zero.
        return (showMinus && value < 0 ? u"-"_s : QString()) + out;
    }
    return formatNumberSection(value, toks, showMinus);
}

// Text uses the fourth section when there is one, or a sole section with "@"; under other codes it
// comes back unchanged. Thus ";;;" hides text, since its fourth section is empty.
QString TSpreadsheetNumberFormat::formatText(const QString& text, const QString& code) {
    const Parsed& p = parsed(code);
    int pick;
    if (p.sections.size() >= 4)
        pick = 3;
    else if (p.sections.size() == 1 && code.contains(u'@'))
        pick = 0;
    else
        return text;
    QString out;
    // Each "@" is replaced by the text and literals are kept, so "五" under @"元" gives 五元. Other
    // tokens add nothing.
    for (const Token& t : p.tokens[pick])
        out += t.kind == Tok::Text ? text : (t.kind == Tok::Literal ? t.text : QString());
    return out;
}
