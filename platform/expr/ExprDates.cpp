/*
 * Converts calendar dates and clock times to one millisecond count and back, and reads and writes
 * them as text. DaysFromCivil and CivilFromDays are inverses that carry the calendar; the other
 * functions scale or split by MsPerDay around them. ParseTemporalText checks ranges before calling
 * DaysFromCivil, which validates nothing, and sets its outputs only on success.
 */
#include "platform/expr/ExprDates.h"

using namespace Qt::StringLiterals;

namespace kvo::expr {

namespace {

// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t EpochShift = 719162;

// 2000 is a leap year, 1900 is not.
bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1..12, as it indexes the table.
int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads 1..maxDigits digits at i; false when there is none.
bool readDigits(QStringView s, qsizetype& i, int maxDigits, int& out) {
    int n = 0;
    int v = 0;
    // Digits past maxDigits stay unread for the caller: "123" with a limit of 2 gives 12 and
    // leaves i at the 3.
    while (i < s.size() && n < maxDigits && s[i] >= u'0' && s[i] <= u'9') {
        v = v * 10 + (s[i].unicode() - u'0');
        ++i;
        ++n;
    }
    out = v;
    return n > 0;
}

// Leaves i after the last character used, so callers must test for trailing text. "9:5:7.25" gives
// 32707250.
bool readTime(QStringView s, qsizetype& i, int64_t& msOfDay) {
    int h = 0, n = 0, sec = 0, z = 0;
    if (!readDigits(s, i, 2, h) || i >= s.size() || s[i] != u':') return false;
    ++i;
    if (!readDigits(s, i, 2, n)) return false;
    if (i < s.size() && s[i] == u':') {
        ++i;
        if (!readDigits(s, i, 2, sec)) return false;
        if (i < s.size() && s[i] == u'.') {
            ++i;
            const qsizetype start = i;
            if (!readDigits(s, i, 3, z)) return false;
            // Scales a short fraction to milliseconds: ".5" reads 5 and becomes 500.
            for (qsizetype k = i - start; k < 3; ++k)
                z *= 10;
        }
    }
    if (h > 23 || n > 59 || sec > 59) return false;
    msOfDay = ((int64_t(h) * 60 + n) * 60 + sec) * 1000 + z;
    return true;
}

} // namespace

int64_t DaysFromCivil(int year, int month, int day) {
    // Howard Hinnant's days_from_civil, shifted to 0001-01-01.
    const int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
    // Rounds down for negative years too, which keeps yoe within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Counts months from March (0) to February (11), so the leap day falls at the end of the year.
    const int64_t mp = (month + 9) % 12;
    // (153 * mp + 2) / 5 is the number of days before the month: April, mp 1, gives 31.
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 0001-01-01, era is 0 and doe 306, and 306 - 719468 + 719162 gives day 0.
    return era * 146097 + doe - 719468 + EpochShift;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    const int64_t z = days - EpochShift + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The divisions take out the leap days before dividing by 365. On an era's last day, doe
    // 146096, this gives 145999 / 365 = 399; without the final term it would be 400, a year too
    // far.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the year before, so they get it back here.
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int64_t TemporalFromDate(QDate date) {
    return DaysFromCivil(date.year(), date.month(), date.day()) * MsPerDay;
}

int64_t TemporalFromTime(QTime time) {
    return time.msecsSinceStartOfDay();
}

int64_t TemporalFromDateTime(const QDateTime& dateTime) {
    return TemporalFromDate(dateTime.date()) + TemporalFromTime(dateTime.time());
}

QDateTime DateTimeFromTemporal(int64_t ms) {
    int y = 0, m = 0, d = 0;
    CivilFromDays(DayOf(ms), y, m, d);
    // DayOf rounds down, so the rest is never negative: -1 is day -1 with 86399999 ms.
    return QDateTime(QDate(y, m, d), QTime::fromMSecsSinceStartOfDay(int(MsOfDay(ms))));
}

bool ParseTemporalText(QStringView text, ValueKind& kind, int64_t& ms) {
    const QStringView s = text.trimmed();
    qsizetype i = 0;
    // A time alone: one or two digits, then ':'.
    if (s.size() >= 3 && (s[1] == u':' || s[2] == u':')) {
        int64_t t = 0;
        if (!readTime(s, i, t) || i != s.size()) return false;
        kind = ValueKind::Time;
        ms = t;
        return true;
    }
    int y = 0, m = 0, d = 0;
    const qsizetype yearStart = i;
    if (!readDigits(s, i, 4, y) || i - yearStart != 4 || i >= s.size()) return false;
    const QChar sep = s[i];
    if (sep != u'-' && sep != u'/') return false;
    ++i;
    // Both separators must be the same: "2024-1/5" is refused.
    if (!readDigits(s, i, 2, m) || i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!readDigits(s, i, 2, d)) return false;
    // The month is tested before daysInMonth uses it. 2024-2-29 passes, 2023-2-29 does not.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
    const int64_t dayMs = DaysFromCivil(y, m, d) * MsPerDay;
    if (i == s.size()) {
        kind = ValueKind::Date;
        ms = dayMs;
        return true;
    }
    if (s[i] != u' ' && s[i] != u'T') return false;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'T'))
        ++i;
    int64_t t = 0;
    if (!readTime(s, i, t) || i != s.size()) return false;
    kind = ValueKind::DateTime;
    ms = dayMs + t;
    return true;
}

QString StorageText(ValueKind kind, int64_t ms) {
    const int64_t t = MsOfDay(ms);
    // 32707250 splits into 9, 5, 7 and 250, written "09:05:07.250".
    const int h = int(t / 3600000), n = int(t / 60000 % 60), sec = int(t / 1000 % 60), z = int(t % 1000);
    const QString time = u"%1:%2:%3.%4"_s.arg(h, 2, 10, QLatin1Char('0'))
                             .arg(n, 2, 10, QLatin1Char('0'))
                             .arg(sec, 2, 10, QLatin1Char('0'))
                             .arg(z, 3, 10, QLatin1Char('0'));
    if (kind == ValueKind::Time) return time;
    int y = 0, m = 0, d = 0;
    CivilFromDays(DayOf(ms), y, m, d);
    return u"%1-%2-%3 "_s.arg(y, 4, 10, QLatin1Char('0'))
               .arg(m, 2, 10, QLatin1Char('0'))
               .arg(d, 2, 10, QLatin1Char('0')) +
           time;
}

} // namespace kvo::expr
