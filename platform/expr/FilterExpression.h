#pragma once

// The filter-text language of data sets and query methods:
//   = <> (or !=) < > <= >=, Like / Not Like with % and _ (no escape character), Is Null /
//   Is Not Null, and / or / not (keywords in any case), parentheses, 'string' ('' for a
//   quote), number (integer, decimal, negative) and True/False literals, field compared with
//   field, Month() Day() Year() Upper() Lower(), and the server forms DateDiff(d|m|yy, a, b)
//   and GetDate(). Field names may be Chinese, table-qualified (Bill.NodeId: bind falls back
//   to the part after the last ".") or in square brackets. Dates are written as quoted text
//   'yyyy-m-d' or 'yyyy-mm-dd hh:nn[:ss[.zzz]]' and read as dates where compared with a
//   temporal operand; a quoted number compared with a number operand is read as a number.
// Parsed once into a tree, bound once to a row schema, then evaluated per row without
// allocating; the stand-in server turns the same tree into SQL with bound parameters.

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kvo::expr {

enum class ValueKind : uint8_t { Null, Boolean, Integer, Float, Currency, Date, Time, DateTime, String };

// One cell as the evaluator sees it. Strings are views into the caller's storage, valid while
// the row is. Temporal values are milliseconds since 0001-01-01 00:00 (Date: at midnight;
// Time: milliseconds of the day). Currency is ten-thousandths.
struct Value {
    ValueKind kind = ValueKind::Null;
    bool boolean = false;
    int64_t integer = 0; // Integer, Currency (raw), Date/Time/DateTime (ms)
    double real = 0;     // Float
    QStringView text;    // String

    static Value null() { return {}; }
    static Value fromBool(bool b) {
        Value v;
        v.kind = ValueKind::Boolean;
        v.boolean = b;
        return v;
    }
    static Value fromInt(int64_t i) {
        Value v;
        v.kind = ValueKind::Integer;
        v.integer = i;
        return v;
    }
    static Value fromFloat(double d) {
        Value v;
        v.kind = ValueKind::Float;
        v.real = d;
        return v;
    }
    static Value fromCurrencyRaw(int64_t raw) {
        Value v;
        v.kind = ValueKind::Currency;
        v.integer = raw;
        return v;
    }
    static Value fromTemporal(ValueKind k, int64_t ms) {
        Value v;
        v.kind = k;
        v.integer = ms;
        return v;
    }
    static Value fromText(QStringView s) {
        Value v;
        v.kind = ValueKind::String;
        v.text = s;
        return v;
    }
};

// Names the fields a filter may use. Lookup ignores case.
class FieldResolver {
public:
    virtual ~FieldResolver() = default;
    virtual int fieldIndex(QStringView name) const = 0; // -1 when there is no such field
    virtual ValueKind fieldKind(int index) const = 0;
};

// One row during evaluation.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual Value value(int fieldIndex) const = 0;
    // The field's text, when it holds one (not null): what Like on a field reads, row after row.
    virtual bool text(int fieldIndex, QStringView& out) const {
        const Value v = value(fieldIndex);
        out = v.text;
        return v.kind == ValueKind::String;
    }
};

struct Node; // the parsed tree; see FilterExpression.cpp

// A parameter of the SQL text made by toSql, bound in order (QVariant: null, qlonglong,
// double, QString, QDate or QDateTime).
using SqlParams = std::vector<QVariant>;
// The value a literal compared with a field is bound as (see FilterExpression::toSql).
using LiteralAdapter = std::function<QVariant(QStringView field, const QVariant& value)>;

// Bounds a parse keeps to, so that hostile texts cost little: a longer text, a deeper nesting or
// more conditions (comparisons, Like, Is Null) are refused with an EDatabaseError saying which
// bound was passed. Zero means no bound for length and terms.
struct FilterLimits {
    qsizetype maxLength = 0; // characters
    int maxTerms = 0;
    int maxDepth = 200; // nested parentheses, Not and function arguments
};

class FilterExpression {
public:
    FilterExpression();
    ~FilterExpression();
    FilterExpression(FilterExpression&&) noexcept;
    FilterExpression& operator=(FilterExpression&&) noexcept;

    // Parses a filter text; an empty or blank text matches every row. A malformed text raises
    // EDatabaseError naming the position (1-based character) and what was expected.
    static FilterExpression parse(QStringView text);
    static FilterExpression parse(QStringView text, const FilterLimits& limits);

    bool isEmpty() const;
    // Field names used, in order of first appearance, as written.
    QStringList fieldNames() const;

    // Resolves field names against a schema; an unknown field raises EDatabaseError.
    void bind(const FieldResolver& fields);
    // True when the bound expression holds for the row. A comparison with a null operand is
    // false (so is its negation); Is Null tests for null. caseInsensitive folds strings in
    // comparisons and Like.
    bool matches(const RowSource& row, bool caseInsensitive = false) const;

    // SQL for a WHERE clause: every literal becomes a "?" with its value appended to params;
    // field names go through columnFor, which returns the quoted column to use, or an empty
    // text to refuse the field (toSql then raises EDatabaseError). No text of the filter is
    // ever copied into the SQL. An empty filter gives "1".
    // Text compares ignore case (COLLATE NOCASE, lower() on both sides of LIKE), as the
    // platform's servers do. Temporal values are bound as their stored text (StorageText in
    // ExprDates.h: "yyyy-mm-dd hh:mm:ss.zzz", Time "hh:mm:ss.zzz"); Month/Day/Year use
    // strftime on it. Bind first where the schema is known, so literals are converted by the
    // field's kind; unbound, a date-shaped text compared with a column is taken as a date.
    // Long and/or chains are grouped as balanced trees, so the SQL nests only logarithmically
    // deep however many conditions there are.
    // A literal compared with a field (=, <>, <, >, <=, >= and a Like without wildcards) is
    // bound as adapt(field, value) when adapt is given: a server whose ids are GUIDs in braces
    // reads an id written without them as the same id. A Like pattern written as a literal
    // keeps its "[x]" escapes (LikePattern.h).
    QString toSql(const std::function<QString(QStringView field)>& columnFor, SqlParams& params,
                  const LiteralAdapter& adapt = {}) const;
    // SQL, as toSql writes it, for each equality every kept row meets (the filter itself or a
    // term of its top-level And chain) that compares fields isField accepts and no other: a row
    // where such a field is null meets none of them. A server narrows a query by them beforehand
    // (the ids of the rows a name names).
    QStringList equalitiesOn(const std::function<bool(QStringView field)>& isField,
                             const std::function<QString(QStringView field)>& columnFor, SqlParams& params,
                             const LiteralAdapter& adapt = {}) const;

private:
    std::unique_ptr<Node> m_root;
    std::vector<int> m_bound; // field slot -> resolved index
    friend struct Evaluator;
};

} // namespace kvo::expr
