#pragma once

// Day and millisecond counts used inside the data set and in packets.
//   Date     : day number, 0001-01-01 = 1 (the packet's DATE value)
//   Time     : milliseconds since midnight
//   DateTime : milliseconds since 0001-01-01 00:00 (the packet's TIMESTAMP value minus one day)
// Wall-clock values: no time zone is applied anywhere.

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>

namespace kvo::data::dates {

constexpr int64_t MsPerDay = 86400000;
constexpr qint64 JulianDayOfDay1 = 1721426; // QDate(1, 1, 1).toJulianDay()
constexpr int32_t DelphiEpochDay = 693594;  // day number of 1899-12-30

inline int32_t dayFromDate(QDate d) {
    return int32_t(d.toJulianDay() - JulianDayOfDay1 + 1);
}
inline QDate dateFromDay(int64_t day) {
    return QDate::fromJulianDay(day - 1 + JulianDayOfDay1);
}

inline int64_t msFromDateTime(const QDateTime& dt) {
    return int64_t(dayFromDate(dt.date()) - 1) * MsPerDay + dt.time().msecsSinceStartOfDay();
}
inline QDateTime dateTimeFromMs(int64_t ms) {
    int64_t day = ms / MsPerDay;
    int64_t rest = ms % MsPerDay;
    if (rest < 0) {
        rest += MsPerDay;
        --day;
    }
    return QDateTime(dateFromDay(day + 1), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

// Delphi TDateTime (days since 1899-12-30 with the time as fraction) for AsFloat.
inline double delphiFromMs(int64_t ms) {
    int64_t day = ms / MsPerDay;
    int64_t rest = ms % MsPerDay;
    if (rest < 0) {
        rest += MsPerDay;
        --day;
    }
    const double d = double(day + 1 - DelphiEpochDay);
    // The fraction keeps its sign convention: negative dates still add a positive time part.
    return d >= 0 ? d + double(rest) / double(MsPerDay) : d - double(rest) / double(MsPerDay);
}
inline int64_t msFromDelphi(double v) {
    const double whole = v >= 0 ? double(int64_t(v)) : -double(int64_t(-v));
    const double frac = v - whole;
    const int64_t day = int64_t(whole) + DelphiEpochDay - 1;
    int64_t ms = int64_t((frac < 0 ? -frac : frac) * double(MsPerDay) + 0.5);
    if (ms >= MsPerDay) ms = MsPerDay - 1;
    return day * MsPerDay + ms;
}

} // namespace kvo::data::dates
