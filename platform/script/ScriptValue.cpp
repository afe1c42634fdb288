/*
 * Converts script values between numbers, dates, text and 32-bit integers, with a date held as a
 * count of days whose fraction is the time of day. Text is read by small scanners that share one
 * position and move it forward as they accept characters. The Parse functions report unreadable
 * text by returning false, and the To functions turn that into EScriptError and add their own
 * range checks. Text goes the other way through DateTimeFromDays and the shared display formats.
 */
#include "platform/script/ScriptValue.h"

#include "platform/base/DisplayFormat.h"

#include <cmath>
#include <limits>

namespace kvo::script {

namespace {

// Day 0 of the count, so 1900-01-01 is day 2 and earlier dates are negative.
const QDate DayZero(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;

QString errorText(ScriptErrorCode code, const QString& name) {
    // Stays empty without a name, so the message then ends without a colon and quotes.
    const QString quoted = name.isEmpty() ? QString() : u": '"_s + name + u"'"_s;
    switch (code) {
    case ScriptErrorCode::Syntax:
        return u"语法错误"_s;
    case ScriptErrorCode::Overflow:
        return u"溢出"_s;
    case ScriptErrorCode::DivisionByZero:
        return u"被零除"_s;
    case ScriptErrorCode::TypeMismatch:
        return u"类型不匹配"_s + quoted;
    case ScriptErrorCode::Undefined:
        return u"变量未定义"_s + quoted;
    case ScriptErrorCode::InvalidCall:
        return u"无效的过程调用或参数"_s + quoted;
    }
    return u"语法错误"_s;
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A run of digits at pos; false when there is none or it is too long to mean anything.
bool readInt(QStringView t, qsizetype& pos, int& value, int& digits) {
    const qsizetype start = pos;
    value = 0;
    while (pos < t.size() && isAsciiDigit(t[pos])) {
        // A tenth digit is refused before it is added, which keeps the value below 1,000,000,000
        // and within int. The position has already moved by then, so a caller that wants to try
        // another reading must restart from its own copy.
        if (pos - start >= 9) return false;
        value = value * 10 + (t[pos].unicode() - u'0');
        ++pos;
    }
    digits = int(pos - start);
    return digits > 0;
}

void skipBlanks(QStringView t, qsizetype& pos) {
    while (pos < t.size() && t[pos].isSpace())
        ++pos;
}

bool isDateSeparator(QChar c) {
    return c == u'-' || c == u'/' || c == u'.' || c == u'年' || c == u'月';
}

// "h:n[:s[.zzz]]" with an optional AM/PM (or 上午/下午 before or after) at pos.
bool readTime(QStringView t, qsizetype& pos, double& fraction) {
    int half = 0; // 1 am, 2 pm
    // Leaves half at 0 when no marker is found, though blanks are still consumed. The Latin
    // markers count only after the time, the Chinese ones on either side.
    auto readHalf = [&](bool before) {
        skipBlanks(t, pos);
        const QStringView rest = t.mid(pos);
        if (rest.startsWith(u"上午")) {
            half = 1;
            pos += 2;
        } else if (rest.startsWith(u"下午")) {
            half = 2;
            pos += 2;
        } else if (!before && (rest.startsWith(u"AM", Qt::CaseInsensitive) ||
                               rest.startsWith(u"PM", Qt::CaseInsensitive))) {
            half = rest[0].toUpper() == u'A' ? 1 : 2;
            pos += 2;
        } else if (!before && (rest.startsWith(u"A", Qt::CaseInsensitive) ||
                               rest.startsWith(u"P", Qt::CaseInsensitive))) {
            // Tested after the two-letter forms; otherwise "AM" would lose only its "A" and the
            // remaining "M" would make the whole text fail.
            half = rest[0].toUpper() == u'A' ? 1 : 2;
            pos += 1;
        }
    };
    readHalf(true);
    int h = 0, n = 0, s = 0, ms = 0, digits = 0;
    if (!readInt(t, pos, h, digits) || digits > 2) return false;
    if (pos >= t.size() || t[pos] != u':') return false;
    ++pos;
    if (!readInt(t, pos, n, digits) || digits > 2) return false;
    if (pos < t.size() && t[pos] == u':') {
        ++pos;
        if (!readInt(t, pos, s, digits) || digits > 2) return false;
        if (pos < t.size() && t[pos] == u'.') {
            ++pos;
            int frac = 0;
            if (!readInt(t, pos, frac, digits) || digits > 3) return false;
            // Scales by the number of digits written: ".5" is 500 ms, ".05" is 50 ms and ".005" is
            // 5 ms.
            ms = digits == 1 ? frac * 100 : digits == 2 ? frac * 10 : frac;
        }
    }
    if (half == 0) readHalf(false);
    if (half != 0) {
        // With a marker the hour must be on the 12-hour clock: 12 am becomes 0, 12 pm stays 12 and
        // 3 pm becomes 15, while "15:00 PM" is refused.
        if (h < 1 || h > 12) return false;
        if (half == 1 && h == 12) h = 0;
        if (half == 2 && h != 12) h += 12;
    }
    if (h > 23 || n > 59 || s > 59) return false;
    fraction = (double(h) * 3600000 + double(n) * 60000 + double(s) * 1000 + ms) / MsPerDay;
    return true;
}

// Three numbers with date separators at pos, year first (3 or 4 digits) or last.
bool readDate(QStringView t, qsizetype& pos, QDate& date) {
    int a = 0, b = 0, c = 0, da = 0, db = 0, dc = 0;
    if (!readInt(t, pos, a, da)) return false;
    if (pos >= t.size() || !isDateSeparator(t[pos])) return false;
    // A first separator of 年 commits the text to the full 年, 月, 日 form; the other separators may
    // be mixed.
    const bool chinese = t[pos] == u'年';
    ++pos;
    if (!readInt(t, pos, b, db) || db > 2) return false;
    if (pos >= t.size() || !isDateSeparator(t[pos])) return false;
    if (chinese && t[pos] != u'月') return false;
    ++pos;
    if (!readInt(t, pos, c, dc)) return false;
    if (chinese) {
        if (pos >= t.size() || t[pos] != u'日') return false;
        ++pos;
    }
    int y = 0, m = 0, d = 0, yearDigits = 0;
    // Three or more leading digits, or the Chinese form, mean year, month, day. Otherwise the
    // order is month, day, year, so "3/4/2024" is 4 March.
    if (da >= 3 || chinese) {
        y = a;
        m = b;
        d = c;
        yearDigits = da;
        if (dc > 2) return false;
    } else {
        if (da > 2) return false;
        m = a;
        d = b;
        y = c;
        yearDigits = dc;
    }
    if (yearDigits > 4) return false;
    // Years of one or two digits fall in 1930 to 2029: 29 gives 2029 and 30 gives 1930.
    if (yearDigits <= 2) y += y < 30 ? 2000 : 1900;
    if (y < 100 || y > 9999) return false;
    date = QDate(y, m, d);
    return date.isValid();
}

} // namespace

EScriptError::EScriptError(ScriptErrorCode code, const QString& name)
    : EKvoError(errorText(code, name)), m_code(code) {}

double DaysFromDate(QDate value) {
    return double(DayZero.daysTo(value));
}

double DaysFromDateTime(const QDateTime& value) {
    const double days = DaysFromDate(value.date());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / MsPerDay;
    // Before day 0 the fraction is subtracted, because its size alone is the time of day: 06:00 on
    // 1899-12-29 is -1.25, not -0.75.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeFromDays(double days) {
    double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * MsPerDay);
    // Rounding to milliseconds can reach a full day, which QTime cannot hold: 1.9999999999 becomes
    // midnight of day 2.
    if (ms >= qint64(MsPerDay)) {
        ms = 0;
        whole += days < 0 ? -1 : 1;
    }
    return QDateTime(DayZero.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// The upper bound is exclusive so that every time on the last day still passes; NaN and infinities
// fail.
bool DaysInRange(double days) {
    // 0100-01-01 .. 9999-12-31
    return std::isfinite(days) && days >= -657434.0 && days < 2958466.0;
}

bool ParseNumberText(QStringView text, double& out) {
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype digits = 0;
    while (i < t.size() && isAsciiDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && isAsciiDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." pass this test and
    // a lone "." does not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
        qsizetype exp = 0;
        while (i < t.size() && isAsciiDigit(t[i])) {
            ++i;
            ++exp;
        }
        if (exp == 0) return false;
    }
    if (i != t.size()) return false;
    bool ok = false;
    const double v = t.toString().toDouble(&ok);
    if (!ok && !std::isinf(v)) return false;
    out = v;
    return true;
}

bool ParseDateText(QStringView text, double& days) {
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return false;
    qsizetype pos = 0;
    QDate date;
    double fraction = 0;
    bool hasDate = false, hasTime = false;
    {
        // The date is tried on its own position, so for "8:30", where readDate stops at the colon,
        // the time is still read from the start.
        qsizetype p = 0;
        if (readDate(t, p, date)) {
            hasDate = true;
            pos = p;
        }
    }
    if (hasDate) {
        // The text is trimmed, so a blank here means more follows, and that must be a time.
        if (pos < t.size() && (t[pos] == u'T' || t[pos].isSpace())) {
            ++pos;
            skipBlanks(t, pos);
            if (!readTime(t, pos, fraction)) return false;
            hasTime = true;
        }
    } else {
        if (!readTime(t, pos, fraction)) return false;
        hasTime = true;
    }
    skipBlanks(t, pos);
    if (pos != t.size()) return false;
    // A time alone belongs to day 0, so "6:00" gives 0.25. The output is written only once the
    // whole text has been accepted.
    days = hasDate ? DaysFromDate(date) : 0;
    if (hasTime) days = days >= 0 ? days + fraction : days - fraction;
    return true;
}

// Empty counts as 0 and a date gives its day count. A string must be numeric in full, so date text
// such as "2024-01-01" raises TypeMismatch.
double ToNumber(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty:
        return 0;
    case ValueKind::Boolean:
    case ValueKind::Number:
    case ValueKind::Date:
        return v.num;
    case ValueKind::String: {
        double d = 0;
        if (ParseNumberText(v.str, d)) return d;
        throw EScriptError(ScriptErrorCode::TypeMismatch);
    }
    }
    return 0;
}

double ToDate(const Value& v) {
    double d = 0;
    switch (v.kind) {
    case ValueKind::Empty:
        return 0;
    case ValueKind::Boolean:
    case ValueKind::Number:
    case ValueKind::Date:
        d = v.num;
        break;
    case ValueKind::String:
        // The date reading comes first and a plain number is the fallback: "1.5" lacks a third
        // part, so it is read as day 1.5, noon on 1899-12-31.
        if (!ParseDateText(v.str, d) && !ParseNumberText(v.str, d))
            throw EScriptError(ScriptErrorCode::TypeMismatch);
        break;
    }
    if (!DaysInRange(d)) throw EScriptError(ScriptErrorCode::Overflow);
    return d;
}

QString NumberText(double v) {
    return kvo::DefaultFloatText(v);
}

QString DateText(double days) {
    const QDateTime dt = DateTimeFromDays(days);
    // A value within day 0 shows as a time only, so 0.25 gives just 06:00; exactly 0 takes the
    // date and time format.
    if (std::trunc(days) == 0 && days != 0) return kvo::DefaultTimeText(dt.time());
    return kvo::DefaultDateTimeText(dt);
}

QString ToText(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty:
        return QString();
    case ValueKind::Boolean:
        return v.num != 0 ? u"True"_s : u"False"_s;
    case ValueKind::Number:
        return NumberText(v.num);
    case ValueKind::Date:
        return DateText(v.num);
    case ValueKind::String:
        return v.str;
    }
    return QString();
}

int32_t ToLong(const Value& v) {
    const double d = std::nearbyint(ToNumber(v)); // the default mode rounds half to even
    // Checked before the cast, which is undefined for values outside the target range. The negated
    // form makes NaN raise Overflow too, since its comparisons are false.
    if (!(d >= double(std::numeric_limits<int32_t>::min()) &&
          d <= double(std::numeric_limits<int32_t>::max())))
        throw EScriptError(ScriptErrorCode::Overflow);
    return int32_t(d);
}

} // namespace kvo::script
