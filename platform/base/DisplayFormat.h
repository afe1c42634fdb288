#pragma once

// The display formats of fields, grids and exports.
//
// Numbers (FormatFloat style): "0" digit, "#" optional digit, "." decimal point (the first
// one), "," anywhere asks for thousands grouping, "E+"/"E-"/"e+"/"e-" with up to four "0" for
// scientific form, text in '…' or "…" as is, ";" separates the sections for positive,
// negative and zero values (an empty negative or zero section falls back to the first; a
// negative section supplies its own sign), every other character (" 天", "%", "元") as is:
// "%" does not scale. The shown digits are rounded half away from zero; a value that rounds to
// zero counts as zero (zero section, no minus sign). A format beginning with "*" (a masked
// amount) shows "*". An empty format, or an empty first section, gives the default text.
// Doubles are read as the shortest decimal that reads back as the same double (so 1.005
// shows 1.01 at two decimals, as typed); Currency and integers are exact and never pass
// through binary floating point.
//
// Dates (FormatDateTime style), case-insensitive: yyyy yy, m mm (minutes when following h or
// hh), mmm mmmm (Chinese month names), d dd, ddd dddd (周三, 星期三), ddddd (short date),
// dddddd (long date), h hh (12-hour when the format has an am/pm specifier), n nn, s ss, z zzz,
// t (short time), tt (long time), am/pm a/p (as written) and ampm (上午/下午), c (short date and
// long time, the time left out at midnight), "/" the date separator "-", ":" the time
// separator, text in '…' or "…" as is, anything else as is.
//
// Defaults of this client: short date "yyyy-m-d", long date "yyyy年m月d日", short time
// "h:nn", long time "h:nn:ss".

#include "platform/base/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <cstdint>

namespace kvo {

QString FormatFloat(QStringView format, double value);
QString FormatFloat(QStringView format, Currency value);
QString FormatCurrency(QStringView format, Currency value);
QString FormatInteger(QStringView format, int64_t value);

QString FormatDateTime(QStringView format, const QDateTime& value);
QString FormatDateTime(QStringView format, QDate value);
QString FormatDateTime(QStringView format, QTime value); // on 1899-12-30, the platform's day zero

// Texts when a field has no display format.
// Float: up to 15 significant digits, no grouping, no trailing zeros; scientific ("1.5E20",
// "1E-7") outside 1E-5 .. 1E15.
QString DefaultFloatText(double value);
// Currency: the plain decimal without trailing zeros, no grouping or symbol ("1234.5", "-3").
QString DefaultCurrencyText(Currency value);
QString DefaultIntegerText(int64_t value);
// Date "yyyy-m-d", time "h:nn:ss", date-time "c".
QString DefaultDateText(QDate value);
QString DefaultTimeText(QTime value);
QString DefaultDateTimeText(const QDateTime& value);

// True for the masked-amount formats ("*"…), which statistics and pivots leave out.
inline bool IsMaskedFormat(QStringView format) {
    return format.startsWith(u'*');
}

} // namespace kvo
