/*
 * Turns the open takings into a cross table with a row per group and a column per pay type. Since
 * the pay types are known only from the data, a first pass over the lines collects them, the
 * result set is then created to fit, and a second pass adds up the amounts. The module must be set
 * before Open, which stores the group field and builds.
 */
#include "erp/analyses/FrameOnwayIncomeSum.h"

#include "erp/finance/DmOnwayIncome.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

TFrameOnwayIncomeSum::TFrameOnwayIncomeSum(QWidget* Owner)
    : TFrameReportPage(Owner, {.ModuleName = u"在途营业款"_s,
                               .SortFields = u"ItemName"_s,
                               .Commands = rcRefresh | rcExport,
                               .UserQuery = true,
                               .KeepFieldsOrder = false}) {}

void TFrameOnwayIncomeSum::Open(const QString& GroupField) {
    m_groupField = GroupField;
    Build(m_dmOnwayIncome);
}

void TFrameOnwayIncomeSum::InnerBuildResult() {
    TClientDataSet lines;
    // A cursor of its own over the module's rows, so the index and the moves below leave
    // CdsDetail's order and position alone.
    lines.CloneCursor(m_dmOnwayIncome->CdsDetail(), true);
    lines.setIndexFieldNames(u"PayType"_s);
    const TField* payType = lines.FieldByName(u"PayType"_s);
    const TField* remain = lines.FieldByName(u"IncRemainTotal"_s);
    const TField* group = lines.FieldByName(m_groupField);
    // One column per pay type, in the order of the pay types.
    QHash<QString, int> columnOf;
    QStringList payTypes;
    for (lines.First(); !lines.Eof(); lines.Next())
        if (!remain->AsCurrency().isZero() && !columnOf.contains(payType->AsString())) {
            // The size before the append is the new column's number, so this line must precede the
            // next: pay types A, A, B get A = 0 and B = 1.
            columnOf.insert(payType->AsString(), int(payTypes.size()));
            payTypes << payType->AsString();
        }

    TClientDataSet* result = CdsResult();
    // The columns may differ from the last build, so the old structure and its index are dropped
    // before new fields are defined.
    if (result->Active()) result->Close();
    result->setIndexFieldNames(QString());
    result->FieldDefs()->Clear();
    result->FieldDefs()->Add(u"ItemName"_s, ftWideString, 60);
    for (int i = 0; i < payTypes.size(); ++i)
        result->FieldDefs()->Add(u"PayType"_s + QString::number(i), ftCurrency);
    result->FieldDefs()->Add(u"SumPayType"_s, ftCurrency);
    result->CreateDataSet();
    result->setLogChanges(false);
    result->FieldByName(u"ItemName"_s)
        ->setDisplayLabel(m_dmOnwayIncome->CdsDetail()->FieldByName(m_groupField)->DisplayLabel());
    for (TField* f : *result->Fields()) {
        if (f->FieldName() == u"ItemName") continue;
        // The column number follows the seven letters of PayType: PayType12 takes entry 12.
        // SumPayType is tested first, as its rest "ype" would convert to 0 and give it the first
        // pay type's caption.
        f->setDisplayLabel(f->FieldName() == u"SumPayType" ? u"合计"_s
                                                           : payTypes.value(f->FieldName().mid(7).toInt()));
        f->setDisplayFormat(u"###,###,###,##0.00"_s);
        f->setEditFormat(u"###########0.00"_s);
    }

    // The rows in key order; a date is keyed by its day.
    const bool date = group->DataType() == ftDate || group->DataType() == ftDateTime;
    std::map<QString, std::vector<Currency>> rows;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // The same test as in the first pass, so each pay type reaching the sums has a column; a
        // group with nothing but zero lines gets no row.
        if (remain->AsCurrency().isZero()) continue;
        // Times within one day fall under one key, and in this form the map's text order is also
        // date order.
        const QString key = date ? group->AsDateTime().date().toString(u"yyyy-MM-dd"_s) : group->AsString();
        std::vector<Currency>& row = rows[key];
        // One cell per pay type and the total last; for a known key the size stays as it is. Lines
        // of 100 in column 0 and 50 in column 1 give 100, 50, 150.
        row.resize(size_t(payTypes.size()) + 1);
        row[size_t(columnOf.value(payType->AsString()))] += remain->AsCurrency();
        row.back() += remain->AsCurrency();
    }
    const TQuietScope quiet(result);
    for (const auto& [key, row] : rows) {
        result->Append();
        result->FieldByName(u"ItemName"_s)->setAsString(key);
        for (int i = 0; i < payTypes.size(); ++i)
            if (!row[size_t(i)].isZero())
                result->FieldByName(u"PayType"_s + QString::number(i))->setAsCurrency(row[size_t(i)]);
        // The total is written even at zero, while a zero pay type cell is left empty.
        result->FieldByName(u"SumPayType"_s)->setAsCurrency(row.back());
        result->Post();
    }
    result->setIndexFieldNames(u"ItemName"_s);
    result->First();
}
