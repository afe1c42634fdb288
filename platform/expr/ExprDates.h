#pragma once

// Calendar arithmetic on the evaluator's temporal values (milliseconds since 0001-01-01 00:00,
// proleptic Gregorian), the date texts filters are written with, and the text form the
// stand-in server stores temporal columns in. Everything here is allocation-free except the
// functions returning QString.

#include "platform/expr/FilterExpression.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>

namespace kvo::expr {

inline constexpr int64_t MsPerDay = 86400000;

// Days since 0001-01-01 of a calendar date (month 1..12, day 1..31; not validated).
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
// Floor division of a temporal value into its day number and the milliseconds of that day.
inline int64_t DayOf(int64_t ms) {
    return ms >= 0 ? ms / MsPerDay : -((-ms + MsPerDay - 1) / MsPerDay);
}
inline int64_t MsOfDay(int64_t ms) {
    return ms - DayOf(ms) * MsPerDay;
}

int64_t TemporalFromDate(QDate date);
int64_t TemporalFromTime(QTime time);
int64_t TemporalFromDateTime(const QDateTime& dateTime); // the local wall-clock reading
QDateTime DateTimeFromTemporal(int64_t ms);

// Reads the date texts filters use: "yyyy-m-d" or "yyyy/m/d" (month and day with one or two
// digits), optionally followed by a blank or "T" and "h:n", "h:n:s" or "h:n:s.zzz"; or a time
// alone ("h:n[:s[.zzz]]"). Blanks around are ignored. Gives Date, DateTime or Time and the
// value; false when the text is none of these or names no real date or time.
bool ParseTemporalText(QStringView text, ValueKind& kind, int64_t& ms);

// The stored text of a temporal value on the stand-in server: "yyyy-mm-dd hh:mm:ss.zzz" for
// Date and DateTime (a Date at 00:00:00.000), "hh:mm:ss.zzz" for Time. Text order is time
// order, and SQLite's date functions read it.
QString StorageText(ValueKind kind, int64_t ms);

} // namespace kvo::expr
