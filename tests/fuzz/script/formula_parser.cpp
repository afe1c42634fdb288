// Feeds arbitrary text to the formula layers: as a bare expression, as a formula of a module
// whose columns cover every kind (evaluated for every kind of target column, with values that
// include quotes, blanks and empties), and as the formulas of a dependency graph. Only EKvoError
// may come out; nothing may hang or crash.
#include "platform/base/Errors.h"
#include "platform/script/Expression.h"
#include "platform/script/FormulaProgram.h"
#include "platform/script/TriggerRelation.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;
using namespace kvo::script;

namespace {

// Paired by position with the labels in the entry point, which needs at least as many labels as
// there are kinds here.
const ColumnKind Kinds[] = {ColumnKind::Text,     ColumnKind::Memo,  ColumnKind::Integer,
                            ColumnKind::LargeInt, ColumnKind::Float, ColumnKind::Currency,
                            ColumnKind::Date,     ColumnKind::Time,  ColumnKind::DateTime,
                            ColumnKind::Boolean,  ColumnKind::Other};

// Answers are computed from the column number and the variant alone, so the same input repeats the
// same run.
class Host : public FormulaHost {
public:
    int variant = 0;
    void column(int column, Value& out) override {
        // The declared kind of the column plays no part, so a formula can meet a value that does
        // not fit its column. Column 3 is a date at variant 0, a boolean at 1 and the text 12.5 at
        // 2.
        switch ((column + variant) % 6) {
        case 0:
            out = Value();
            break;
        case 1:
            out = Value::number(column * 1.5 - variant);
            break;
        case 2:
            out = Value::text(u"a \"b\" 'c' ##"_s);
            break;
        case 3:
            out = Value::date(42000.25 + variant);
            break;
        case 4:
            out = Value::boolean(variant % 2);
            break;
        default:
            out = Value::text(u"12.5"_s);
        }
    }
    QString text(int column) override {
        Value v;
        this->column(column, v);
        // Goes through column() so that a column's text and value agree; this-> is needed because
        // the parameter hides the method's name.
        return ToText(v);
    }
    bool prior(int column, double& out) override {
        out = column - variant;
        // With variants 0 to 2, the first pass reports no prior value and the other two do.
        return variant % 3 != 0;
    }
    double aggregate(const AggregateRequest& r) override {
        // A module name whose length is a multiple of 5, the empty one included, plays a failing
        // server. The error ends that evaluation, and the caller's loop goes on with the next
        // variant.
        if (r.moduleName.size() % 5 == 0) throw EKvoError(u"server"_s);
        return double(r.relation.size() + r.userFilter.size());
    }
    QDateTime serverTime() override { return QDateTime(QDate(2017, 5, 6), QTime(9, 0)); }
    double today() override { return 42861; }
    double now() override { return 42861.5; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bounds the work of one input, since the text is compiled again for each target kind below.
    if (size > 4096) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Host host;

    try {
        const Expression e = Expression::compile(text);
        Value v;
        ClockHost clock;
        e.evaluate(clock, v);
        (void)ToText(v);
    } catch (const EKvoError&) {
    }

    FormulaSchema schema;
    // Labels and kinds are matched by position, not by meaning: the fifth label belongs to a Float
    // column, and IIF to a Time column.
    const QString labels[] = {u"单价"_s, u"数量"_s, u"金额"_s, u"客户"_s, u"日期"_s, u"a"_s,
                              u"Date"_s, u"IIF"_s,  u"备注"_s, u"完成"_s, u"其它"_s};
    for (size_t k = 0; k < std::size(Kinds); ++k) {
        schema.columns.push_back({labels[k], Kinds[k]});
        schema.rows.push_back({labels[k], int(k), u"F%1"_s.arg(k + 1)});
    }
    // The try sits inside the loop because text refused for one target kind may still compile for
    // another.
    for (ColumnKind target : Kinds) {
        try {
            const FormulaProgram p =
                FormulaProgram::compile(text, schema, target, {u"u\"1"_s, u"1.2.3.4"_s, u"pc"_s});
            for (host.variant = 0; host.variant < 3; ++host.variant) {
                try {
                    (void)p.evaluate(host);
                } catch (const EKvoError&) {
                }
            }
        } catch (const EKvoError&) {
        }
    }

    // The text's lines as the formulas of a module's columns.
    std::vector<TriggerFieldRow> rows;
    const QStringList lines = text.split(u'\n');
    // At most 40 lines become rows. Labels repeat after eleven, so the twelfth row shares its
    // label with the first.
    for (qsizetype k = 0; k < lines.size() && k < 40; ++k)
        rows.push_back({u"F%1"_s.arg(k + 1), labels[size_t(k) % std::size(labels)], u"实数类型"_s, lines[k]});
    try {
        TriggerRelation t;
        t.build(rows);
        (void)t.relationFields(u"F001");
    } catch (const EKvoError&) {
    }
    return 0;
}
