#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// What a cell's number format makes of a number.
enum class TNumberFormatKind { General, Number, Text, Date, Time, DateTime };

// Number format codes of spreadsheet files: the built-in table, the kind of a code, date serial
// numbers (1900 and 1904 systems) and the text a number shows under a code.
class TSpreadsheetNumberFormat {
public:
    // The code of a built-in format id (those of a Chinese-language Excel for the locale-bound
    // ids 27..36 and 50..58); empty for an id that is not built in.
    static QString builtinCode(int id);
    // The built-in id whose code is exactly `code`, or -1 (used to avoid duplicating them).
    static int builtinId(const QString& code);

    static TNumberFormatKind classify(const QString& code);
    // A duration: elapsed hours, minutes or seconds ("[h]:mm:ss") count past a day and are no
    // time of day.
    static bool isDuration(const QString& code);
    // Every section is fixed text (LibreOffice's Boolean format "TRUE";"TRUE";"FALSE"): the cell
    // shows that text, not its number.
    static bool isLiteralOnly(const QString& code);

    // Serial day number <-> date and time. The 1900 system counts 1900-01-01 as 1 and keeps
    // Excel's fictitious 1900-02-29 (serial 60); the 1904 system counts from 1904-01-01 as 0.
    // Invalid for a serial outside the years 1900/1904..9999.
    static QDateTime serialToDateTime(double serial, bool date1904);
    // The same as a calendar date and a time of day; false when invalid.
    static bool serialToDate(double serial, bool date1904, QDate& date, QTime& time);
    // NaN when the moment cannot be written as a serial (before the system's first day).
    static double dateTimeToSerial(const QDateTime& value, bool date1904);
    static double dateToSerial(QDate value, bool date1904);
    static double timeToSerial(QTime value);

    // The number as the cell shows it under `code`.
    static QString format(double value, const QString& code, bool date1904);
    // The text as the cell shows it under `code` (a text section with "@" may surround it).
    static QString formatText(const QString& text, const QString& code);
    // The code that shows a value as a data set's display format does ("###,###,###,##0.00" ->
    // "#,##0.00", "yyyy-mm-dd hh:nn:ss" -> "yyyy-mm-dd hh:mm:ss", "##0 天" -> "0\" 天\""): the
    // digits of a number format with thousands and decimals as written, the texts around it kept
    // as literals. Empty when the display format has no digits (a mask such as "*") or is empty.
    static QString fromDisplayFormat(const QString& displayFormat, bool date);
    // Plain decimal text as a number reads without a format: up to 15 significant digits, no
    // grouping, "E+nn" only for very large or small values ("1234.5", "0.1", "1E+20").
    static QString generalText(double value);
};
