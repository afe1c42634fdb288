#pragma once

// Building and reading the filter, sort and group texts of the query tools (keyword search,
// condition dialog, sort and group dialogs). Everything here works on a plain description of
// the data set's fields, so it runs without a data set or a widget.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

class TClientDataSet;

// What the query tools need to know of one field.
struct TQueryField {
    enum class Kind { Other, String, Integer, Float, Date, DateTime, Boolean };

    QString FieldName;
    QString Origin;       // column name for server conditions; empty: FieldName
    QString DisplayLabel; // never empty: the field name when the field has no label
    Kind Type = Kind::Other;
    bool Visible = true;
    bool IsData = true;        // neither calculated nor lookup
    bool IsWord = false;       // unsigned 16-bit integer (offered where the tools list "word")
    bool IsSmallInt = false;   // 16-bit integer (searched, not offered)
    bool IsAutoInc = false;    // auto-increment integer
    bool IsWideString = false; // searched, not offered

    // The name conditions use: Origin when set, else FieldName.
    QString ColumnName() const { return Origin.isEmpty() ? FieldName : Origin; }
    bool IsNumber() const { return Type == Kind::Integer || Type == Kind::Float; }
    bool IsTemporal() const { return Type == Kind::Date || Type == Kind::DateTime; }
};

using TQueryFields = std::vector<TQueryField>;

namespace query_text {

// The fields of a data set in field order.
TQueryFields FieldsOf(const TClientDataSet& dataSet);

// A string literal of the filter language: the text in single quotes, each quote doubled.
QString QuoteLiteral(QStringView text);

// Date literal text: "yyyy-MM-dd", with " HH:mm:ss" when the time is not midnight.
QString DateLiteralText(const QDateTime& value);

// Reads a free-form date the way users type it ("/" counts as "-"); nullopt when unreadable.
std::optional<QDateTime> ReadDate(const QString& text);

// Reads a decimal number in the user's locale or in plain C notation, without group
// separators; nullopt when unreadable.
std::optional<double> ReadNumber(const QString& text);
// Plain decimal text of a number for a filter (no exponent, no group separators).
QString NumberLiteralText(double value);

// The first field whose display label equals the label, ignoring case; null when none.
const TQueryField* FindByLabel(const TQueryFields& fields, QStringView label);
// The first field whose name equals the name, ignoring case; null when none.
const TQueryField* FindByName(const TQueryFields& fields, QStringView name);

// Keyword search --------------------------------------------------------------------------

// Visible data fields whose name does not start with "CalcField".
bool IsSearchable(const TQueryField& field);
// Searchable fields of the kinds the field box lists (string, integer, word, float, currency,
// BCD, date-time).
bool IsOfferedForSearch(const TQueryField& field);

// The condition for the keywords of text over the searchable fields (only fieldName when not
// empty). Raises EKvoError "请输入正确的查询关键字" when a single keyword yields no condition.
QString BuildKeywordFilter(const TQueryFields& fields, const QString& text, const QString& fieldName);

// Condition dialog ------------------------------------------------------------------------

struct TConditionRow {
    QString Label;    // "列"
    QString Operator; // "操作符"
    QString Content;  // "内容"
    bool HasColumn() const { return !Label.isEmpty(); }
};

// Operators a column offers, in menu order; empty for columns the dialog does not offer.
QStringList FilterOperators(const TQueryField& field);
// Visible data fields not named "CalcField…", of a type with operators.
bool IsOfferedForFilter(const TQueryField& field);

// A row that fails the content checks: the row index and the message.
struct TConditionError {
    int Row = -1;
    QString Message;
};

// Checks the rows (contents, duplicates, required "label.operator" entries) in the dialog's
// order; the first failure, or nullopt when all pass.
std::optional<TConditionError> CheckConditions(const TQueryFields& fields,
                                               const std::vector<TConditionRow>& rows,
                                               const QStringList& required);
// Builds the condition text of rows that passed CheckConditions. Raises EKvoError for an
// operator the column's type does not allow.
QString BuildConditionFilter(const TQueryFields& fields, const std::vector<TConditionRow>& rows);
// The readable form: "(label operator content)" joined by " 而且 ".
QString BuildReadableFilter(const std::vector<TConditionRow>& rows);
// Reads a stored condition back into rows. Keyword-search conditions (starting "((" or holding
// ") or (") give no rows. Raises EKvoError "字段名不存在: " for an unknown field.
std::vector<TConditionRow> ParseConditionFilter(const TQueryFields& fields, const QString& text);

// Sort and group dialogs --------------------------------------------------------------------

struct TSortRow {
    QString Label;     // "列"
    QString Direction; // "从小到大" or "从大到小"
};

bool IsOfferedForSort(const TQueryField& field);
bool IsOfferedForGroup(const TQueryField& field);

// One row per item of the sort text (rows stay empty for items naming no field).
std::vector<TSortRow> ParseSortText(const TQueryFields& fields, const QString& text);
QString BuildSortText(const TQueryFields& fields, const std::vector<TSortRow>& rows);
std::vector<QString> ParseGroupText(const TQueryFields& fields, const QString& text);
QString BuildGroupText(const TQueryFields& fields, const std::vector<QString>& labels);

// Splits "a;b , c" style lists at "," and ";" into trimmed, non-empty items.
QStringList SplitFieldList(const QString& text);

} // namespace query_text
