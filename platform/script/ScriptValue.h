#pragma once

// Values of the formula evaluator and the coercions between them, as the script language of
// CRM formulas defines them: numbers, texts, dates (days since 1899-12-30 with the time as the
// fraction, so a date plus one is the next day), Booleans (True is -1 in arithmetic) and Empty.
// Errors carry the engine's own texts ("溢出", "被零除", "语法错误", …), which the formula
// layer maps to what the user sees.

#include "platform/base/Errors.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>

using namespace Qt::StringLiterals;

namespace kvo::script {

enum class ValueKind : uint8_t { Empty, Boolean, Number, Date, String };

struct Value {
    ValueKind kind = ValueKind::Empty;
    double num = 0; // Number; Date (days since 1899-12-30); Boolean (-1 or 0)
    QString str;    // String only

    static Value number(double v) {
        Value r;
        r.kind = ValueKind::Number;
        r.num = v;
        return r;
    }
    static Value boolean(bool b) {
        Value r;
        r.kind = ValueKind::Boolean;
        r.num = b ? -1 : 0;
        return r;
    }
    static Value date(double days) {
        Value r;
        r.kind = ValueKind::Date;
        r.num = days;
        return r;
    }
    static Value text(QString s) {
        Value r;
        r.kind = ValueKind::String;
        r.str = std::move(s);
        return r;
    }
    void setNumber(double v) {
        kind = ValueKind::Number;
        num = v;
    }
    void setBoolean(bool b) {
        kind = ValueKind::Boolean;
        num = b ? -1 : 0;
    }
};

// The engine's errors. The message is the engine's text in the user's language.
enum class ScriptErrorCode { Syntax, Overflow, DivisionByZero, TypeMismatch, Undefined, InvalidCall };

class EScriptError : public EKvoError {
public:
    EScriptError(ScriptErrorCode code, const QString& name = QString());
    ScriptErrorCode code() const { return m_code; }

private:
    ScriptErrorCode m_code;
};

// A formula error that reaches the user: a malformed call, a missing column, a circular
// definition, or an error of an expression that is not ignored.
class EFormulaError : public EKvoError {
public:
    using EKvoError::EKvoError;
};

// The empty date of a column without value (1900-12-31).
inline constexpr double EmptyDate = 366;

// Days since 1899-12-30, the time of day as the fraction (for days before that date the
// fraction still counts forward from midnight).
double DaysFromDateTime(const QDateTime& value);
double DaysFromDate(QDate value);
QDateTime DateTimeFromDays(double days);
// Whole years 100..9999 only; false when the value names no such date.
bool DaysInRange(double days);

// Reads a number the way the language converts text: blanks around, an optional sign, digits
// with an optional point and exponent.
bool ParseNumberText(QStringView text, double& out);
// Reads a date and/or time: "yyyy-m-d", "yyyy/m/d", "yyyy.m.d", "yyyy年m月d日", "m/d/yyyy"
// (year last), each optionally followed by "h:n[:s]" with an optional AM/PM, or a time alone.
bool ParseDateText(QStringView text, double& days);

// The language's conversions; each raises the engine's error when the value does not convert.
double ToNumber(const Value& v);
double ToDate(const Value& v);
QString ToText(const Value& v);
// Whole number for Mod, \ and the logical operators: rounded half to even, 32 bits.
int32_t ToLong(const Value& v);

// Text of a number with up to 15 significant digits, as the language prints it.
QString NumberText(double v);
// Text of a date: the date, the time, or both, in this client's formats.
QString DateText(double days);

} // namespace kvo::script
