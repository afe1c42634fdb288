#pragma once

// Texts of field values: under a display or edit format ("###,###,###,##0.00", "######0.0%",
// "#########0 天", "yyyy-mm-dd hh:nn"; a format beginning with "*" shows "*"), and the default
// texts of fields without a format. Fields go through these functions only; they hand over to
// the shared display-format routines.

#include "platform/base/Currency.h"
#include "platform/data/Bcd.h"

#include <QDateTime>
#include <QString>

namespace kvo::data {

QString formatNumber(const QString& format, const TBcd& value);
QString formatNumber(const QString& format, double value);
QString formatDateTime(const QString& format, const QDateTime& value);
QString formatTime(const QString& format, const QTime& value);

QString defaultFloatText(double value);
QString defaultCurrencyText(Currency value);
QString defaultDateText(QDate value);
QString defaultTimeText(QTime value);
QString defaultDateTimeText(const QDateTime& value);

} // namespace kvo::data
