/*
 * Computes a formula for the current record of a data set and writes the result into a field.
 * SetFormulaValue first calls schema(), which checks the cached column list against the live data
 * set, then finds or compiles the program, then runs it with a RecordHost that answers its
 * requests for column values, the prior row, aggregates and the time. Columns are addressed by
 * slot, their position in the data set, so the column list and the compiled programs form one
 * cache and are dropped together. SetDataset has to come before the first SetFormulaValue.
 */
#include "crm/data/Formula.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/script/FormulaProgram.h"

using namespace Qt::StringLiterals;
using namespace kvo::script;

namespace {

// The first match wins, so single types such as ftLargeint, ftDate and ftTime are tested ahead of
// the group tests IsIntegerType and IsDateType.
ColumnKind kindOf(const TField* f) {
    const TFieldType t = f->DataType();
    if (IsMemoType(t)) return ColumnKind::Memo;
    if (IsStringType(t) || t == ftGuid) return ColumnKind::Text;
    if (t == ftLargeint || t == ftAutoInc || t == ftLongWord) return ColumnKind::LargeInt;
    if (IsIntegerType(t)) return ColumnKind::Integer;
    if (t == ftCurrency || IsBcdType(t)) return ColumnKind::Currency;
    if (IsFloatType(t)) return ColumnKind::Float;
    if (t == ftDate) return ColumnKind::Date;
    if (t == ftTime) return ColumnKind::Time;
    if (IsDateType(t)) return ColumnKind::DateTime;
    if (t == ftBoolean) return ColumnKind::Boolean;
    return ColumnKind::Other;
}

} // namespace

// The columns of the data set as the compiled formulas address them.
struct TFormula::Schema {
    // Borrowed from the data set. schema() compares these pointers with the live fields to tell
    // whether the cache still fits.
    std::vector<TField*> fields; // by slot
    std::vector<ColumnKind> kinds;
    FormulaSchema formula;
    int fieldCount = 0;
};

namespace {

// The current record of the data set, as the formulas read it.
class RecordHost : public FormulaHost {
public:
    // Keeps references to the schema's vectors, so a host must not outlive the schema it was made
    // from; SetFormulaValue makes one per evaluation.
    RecordHost(TDmGlobal& global, TClientDataSet& dataset, const std::vector<TField*>& fields,
               const std::vector<ColumnKind>& kinds)
        : m_global(global), m_dataset(dataset), m_fields(fields), m_kinds(kinds) {}

    void column(int slot, Value& out) override {
        TField* f = m_fields[size_t(slot)];
        // Null is passed on as Empty for every kind, before any conversion, so a formula can tell
        // a missing number from 0.
        if (f->IsNull()) {
            out.kind = ValueKind::Empty;
            return;
        }
        switch (m_kinds[size_t(slot)]) {
        case ColumnKind::Integer:
        case ColumnKind::LargeInt:
            out.setNumber(double(f->AsLargeInt()));
            break;
        case ColumnKind::Float:
        case ColumnKind::Currency:
            out.setNumber(f->AsFloat());
            break;
        case ColumnKind::Date:
        case ColumnKind::DateTime:
            out.kind = ValueKind::Date;
            out.num = DaysFromDateTime(f->AsDateTime());
            break;
        case ColumnKind::Time:
            out.kind = ValueKind::Date;
            // Keeps only the fraction of the day: 45000.75 becomes 0.75, whatever date the value
            // carries.
            out.num = DaysFromDateTime(f->AsDateTime()) - std::trunc(DaysFromDateTime(f->AsDateTime()));
            break;
        case ColumnKind::Boolean:
            out.setBoolean(f->AsBoolean());
            break;
        default:
            out = Value::text(f->AsString());
        }
    }
    QString text(int slot) override { return m_fields[size_t(slot)]->AsString(); }

    // The record before the current one in the data set's order; the last record while one is
    // being inserted; 0 on the first record and without records.
    bool prior(int slot, double& out) override {
        // Set first, because having no prior record counts as success with 0, not as a failure.
        out = 0;
        const int rows = m_dataset.DisplayRowCount();
        const int current = m_dataset.CurrentDisplayRow();
        int row = -1;
        // A record being inserted may itself be the last row shown. With 5 rows, inserting at row
        // 4 reads row 3, and inserting at row 1 reads row 4. A lone new row gives -1, and no rows
        // at all (current -1) gives -2, hence the test for below 0.
        if (m_dataset.State() == dsInsert)
            row = current == rows - 1 ? rows - 2 : rows - 1;
        else if (current > 0)
            row = current - 1;
        if (row < 0) return true;
        bool ok = true;
        TField* f = m_fields[size_t(slot)];
        m_dataset.WithDisplayRow(row, [&] {
            // Caught inside the callback, so a value that cannot be read as currency becomes a
            // false return and the exception does not pass through WithDisplayRow.
            try {
                out = f->AsCurrency().toDouble();
            } catch (const EKvoError&) {
                ok = false;
            }
        });
        return ok;
    }

    double aggregate(const AggregateRequest& r) override {
        IKvoCrmWeb* crm = m_global.RIOCrmWeb();
        switch (r.kind) {
        case AggregateKind::Sum:
            return crm
                ->GetSumValue(m_global.LoginId(), r.moduleName, r.displayLabel, r.relation, r.userFilter)
                .toDouble();
        case AggregateKind::Max:
            return crm
                ->GetMaxValue(m_global.LoginId(), r.moduleName, r.displayLabel, r.relation, r.userFilter)
                .toDouble();
        case AggregateKind::Count:
            return crm->GetCountValue(m_global.LoginId(), r.moduleName, r.relation, r.userFilter);
        }
        return 0;
    }

    QDateTime serverTime() override { return m_global.RapidServerTime(); }

private:
    TDmGlobal& m_global;
    TClientDataSet& m_dataset;
    const std::vector<TField*>& m_fields;
    const std::vector<ColumnKind>& m_kinds;
};

} // namespace

TFormula::TFormula(QObject* Owner) : QObject(Owner), m_dmGlobal(OwningGlobal(Owner)) {
    setObjectName(u"Formula"_s);
}

TFormula::~TFormula() = default;

void TFormula::SetDataset(TClientDataSet* Value) {
    m_dataset = Value;
    Reset();
}

void TFormula::SetCdsFields(TClientDataSet* Value) {
    m_cdsFields = Value;
    Reset();
}

// Only clears; the next SetFormulaValue rebuilds the schema and compiles again.
void TFormula::Reset() {
    m_schema.reset();
    m_programs.clear();
}

// Returns the cached schema while the data set still has the same field objects in the same order,
// and rebuilds it otherwise. Changes in the field-definition rows are not noticed here; they need
// Reset.
const TFormula::Schema& TFormula::schema() {
    // The data set's columns change when it is opened on another packet.
    if (m_schema && m_schema->fieldCount == m_dataset->FieldCount()) {
        bool same = true;
        for (int i = 0; i < m_schema->fieldCount && same; ++i)
            same = m_dataset->Fields()->Fields(i) == m_schema->fields[size_t(i)];
        if (same) return *m_schema;
    }
    // Compiled programs refer to the old slots, so they go before a new column list is made. The
    // new schema is built aside and moved in only when complete.
    m_programs.clear();
    auto s = std::make_unique<Schema>();
    s->fieldCount = m_dataset->FieldCount();
    for (TField* f : *m_dataset->Fields()) {
        s->fields.push_back(f);
        s->kinds.push_back(kindOf(f));
        s->formula.columns.push_back({f->DisplayLabel(), s->kinds.back()});
    }
    if (m_cdsFields && m_cdsFields->Active()) {
        // A cursor of its own, so that walking the rows does not move the one m_cdsFields shows.
        TClientDataSet rows;
        rows.CloneCursor(m_cdsFields, true);
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString id = rows.FieldByName(u"FieldName"_s)->AsString();
            // A definition row without a column in the data set stays in the list, with slot -1.
            const TField* column = m_dataset->FindField(id);
            s->formula.rows.push_back({rows.FieldByName(u"DisplayLabel"_s)->AsString(),
                                       column ? m_dataset->Fields()->IndexOf(column) : -1, id});
        }
    }
    m_schema = std::move(s);
    return *m_schema;
}

void TFormula::SetFormulaValue(TField* Field, const QString& Formula) {
    if (!m_dataset) throw EKvoError(u"公式没有数据集"_s);
    const Schema& s = schema();
    const ColumnKind target = kindOf(Field);
    // The target kind is part of the key because the program is compiled for it: the same text for
    // a Text and a Float column gives two entries.
    const QString key = QString::number(int(target)) + u'|' + Formula;
    auto it = m_programs.find(key);
    if (it == m_programs.end()) {
        // Gathered only when a formula is compiled; later evaluations of the cached program do not
        // look these up again.
        FormulaSession session{m_dmGlobal->EmployeeName(), GetLocalIpList(), GetLocalComputerName()};
        auto program =
            std::make_shared<FormulaProgram>(FormulaProgram::compile(Formula, s.formula, target, session));
        it = m_programs.insert(key, program);
    }
    // Comes after compiling, so a formula that does not compile leaves the data set's state as it
    // was.
    if (m_dataset->State() != dsEdit && m_dataset->State() != dsInsert) m_dataset->Edit();
    RecordHost host(*m_dmGlobal, *m_dataset, s.fields, s.kinds);
    const FormulaOutcome out = (*it)->evaluate(host);
    if (out.action != FormulaOutcome::Store) return;
    switch (target) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        // For example, when the result of "=A+B" is refused by the field, the text "A+B" is
        // stored. An error from that second attempt goes to the caller.
        try {
            Field->setAsString(out.value.str);
        } catch (const EKvoError&) {
            // What cannot be stored as computed is stored as written.
            Field->setAsString(Formula.startsWith(u'=') ? Formula.mid(1) : Formula);
        }
        break;
    case ColumnKind::Integer:
    case ColumnKind::LargeInt:
        // The cast drops the fraction toward zero: 2.9 is stored as 2, and -2.9 as -2.
        Field->setAsLargeInt(qint64(out.value.num));
        break;
    case ColumnKind::Float:
        Field->setAsFloat(out.value.num);
        break;
    case ColumnKind::Currency:
        Field->setAsCurrency(Currency::fromDouble(out.value.num));
        break;
    case ColumnKind::Date:
    case ColumnKind::Time:
    case ColumnKind::DateTime:
        Field->setAsDateTime(DateTimeFromDays(out.value.num));
        break;
    default:
        break;
    }
}
