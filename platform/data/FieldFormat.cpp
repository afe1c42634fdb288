/*
 * Turns field values into text by handing each to the shared display-format routines; only the
 * decimal overload makes a choice, between Currency and double.
 */
#include "platform/data/FieldFormat.h"

#include "platform/base/DisplayFormat.h"

namespace kvo::data {

QString formatNumber(const QString& format, const TBcd& value) {
    // Up to four places the value is exactly a Currency; beyond that the formats show fewer
    // places than a double holds.
    if (value.scale() <= 4) {
        // 12.5 is rescaled to the mantissa 125000, which is the raw value of a Currency, so no
        // digit is lost. A mantissa outside 64 bits, or a failed rescale, falls through to the
        // double below.
        if (auto r = value.rescaled(4); r && r->mantissa() <= INT64_MAX && r->mantissa() >= INT64_MIN)
            return kvo::FormatFloat(format, Currency::fromRaw(int64_t(r->mantissa())));
    }
    return kvo::FormatFloat(format, value.toDouble());
}

QString formatNumber(const QString& format, double value) {
    return kvo::FormatFloat(format, value);
}
QString formatDateTime(const QString& format, const QDateTime& value) {
    return kvo::FormatDateTime(format, value);
}
QString formatTime(const QString& format, const QTime& value) {
    return kvo::FormatDateTime(format, value);
}

QString defaultFloatText(double value) {
    return kvo::DefaultFloatText(value);
}
QString defaultCurrencyText(Currency value) {
    return kvo::DefaultCurrencyText(value);
}
QString defaultDateText(QDate value) {
    return kvo::DefaultDateText(value);
}
QString defaultTimeText(QTime value) {
    return kvo::DefaultTimeText(value);
}
QString defaultDateTimeText(const QDateTime& value) {
    return kvo::DefaultDateTimeText(value);
}

} // namespace kvo::data
