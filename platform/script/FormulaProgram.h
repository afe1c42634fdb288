#pragma once

// A CRM formula ("=单价*数量") compiled once for one module's columns and one target column,
// then evaluated for any number of records. The formula text goes through the steps users know
// from the formula dialog: blanks are dropped, the system variables (&今天, &登录用户, …) are
// replaced, PRIOR, MAX, SUM and COUNT calls are resolved, column labels stand for the current
// record's values and IIF chooses between its two values. Record values enter as values, never
// as pasted text, so a quote or a blank inside a value cannot change the expression.
//
// The host supplies the record's values, the previous record, the server's sums, maxima and
// counts, and the clocks. Errors of the expression are mapped as the formula dialog documents:
// overflow and division by zero leave the column as it was, a text column that cannot be
// computed receives the expression text, every other failure raises
// "公式运算发生错误，请检查模板设计。" with the engine's message and the expression.

#include "platform/script/Expression.h"
#include "platform/script/ScriptValue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

namespace kvo::script {

// The kinds of record columns a formula reads and writes.
enum class ColumnKind : uint8_t {
    Text,
    Memo,
    Integer,
    LargeInt,
    Float,
    Currency,
    Date,
    Time,
    DateTime,
    Boolean,
    Other
};

// A column of the records, addressed by its position (slot) in FormulaSchema::columns.
struct FormulaColumn {
    QString label; // the display label formulas name it by
    ColumnKind kind = ColumnKind::Text;
};

// A field-definition row: the relation of SUM, MAX and COUNT names this module's columns by
// the rows' labels.
struct FormulaFieldRow {
    QString label;
    int column = -1; // slot of the record column named by the row's FieldName; -1 when absent
    QString fieldName;
};

struct FormulaSchema {
    std::vector<FormulaColumn> columns;
    std::vector<FormulaFieldRow> rows;
    // First column whose label equals the text without regard to case; -1 when none.
    int findColumn(QStringView label) const;
};

// Facts of the signed-in session that the system variables name.
struct FormulaSession {
    QString userName;     // &登录用户
    QString ipList;       // &IP地址
    QString computerName; // &本机名称
};

enum class AggregateKind : uint8_t { Sum, Max, Count };

// One SUM, MAX or COUNT over another module, as the server is asked for it.
struct AggregateRequest {
    AggregateKind kind = AggregateKind::Sum;
    QString moduleName;
    QString displayLabel; // empty for COUNT
    QString relation;     // "label=value|label=value" with this record's values
    QString userFilter;
};

// The records a formula is computed for. column() (of ExprHost) gives the current record's value
// of a column, Empty when it is null; today() and now() are the user's clock (Date, Now and the
// date variables).
class FormulaHost : public ExprHost {
public:
    // The value's text as the column shows it; empty when it is null.
    virtual QString text(int column) = 0;
    // The value of a column in the record before the current one (0 on the first record; the
    // last record's while a record is being appended); false when it cannot be read as a number.
    virtual bool prior(int column, double& out) = 0;
    virtual double aggregate(const AggregateRequest& request) = 0;
    // The server's time (&系统时间).
    virtual QDateTime serverTime() = 0;
};

struct FormulaOutcome {
    enum Action { Store, Keep, Skip };
    Action action = Skip;
    Value value; // Store: a String for text columns, a Number or a Date for the others
};

class FormulaProgram {
public:
    FormulaProgram();
    ~FormulaProgram();
    FormulaProgram(FormulaProgram&&) noexcept;
    FormulaProgram& operator=(FormulaProgram&&) noexcept;

    // Raises EFormulaError for what is wrong whatever the record: a call without its "(" or
    // ")", an empty argument, a PRIOR of a column that does not exist.
    static FormulaProgram compile(QStringView formula, const FormulaSchema& schema, ColumnKind target,
                                  const FormulaSession& session = {});

    // What to do with the target column for the host's current record. Raises EFormulaError,
    // and passes the host's own errors (a failed server call) through.
    FormulaOutcome evaluate(FormulaHost& host) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// The formula tokenizer: words of letters, digits, Chinese and " % & ' . : _ { } ~; every other
// character a token of its own; blanks dropped. With percentSeparates "%" splits words too.
QStringList SplitTokens(QStringView text, bool percentSeparates = false);

// The formula with a module renamed where its SUM, MAX and COUNT calls name it (the module
// before the point of SUM(Module.Label …) and MAX(Module.Label …), the first argument of
// COUNT(Module, …)), compared exactly as the server finds modules; the rest of the text as written.
QString RenameFormulaModule(QStringView formula, QStringView oldName, QStringView newName);

// The relation text of a SUM, MAX or COUNT request: pairs "label=value" joined by "|". A "|"
// inside a value is written twice, so no value can end its pair or add a pair of its own; labels
// never hold "|" (names refuse it).
void AppendRelationPair(QString& relation, QStringView label, QStringView value);
// The pairs of a relation text, label and value; a piece without "=" gives an empty label.
std::vector<std::pair<QString, QString>> SplitRelation(QStringView relation);

// True when a target column of this kind is computed as text (text and memo columns).
bool IsTextKind(ColumnKind kind);
// True for the kinds whose formula errors go through the error filter.
bool IsComputedKind(ColumnKind kind);

} // namespace kvo::script
