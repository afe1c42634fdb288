/*
 * Builds the detail rows of the two age trends, one for each row of the trend module. The
 * constructor's flag chooses between amount and quantity columns, and the module names the start
 * and end fields to copy. Ages are computed here by dividing the period fields by those quantities
 * or amounts, while the average age comes from TFrameTrendAgeSum, so both tabs agree on it.
 */
#include "erp/analyses/FrameTrendAgeDetail.h"

#include "erp/analyses/DmTrendAge.h"
#include "erp/analyses/FrameTrendAgeSum.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"

using namespace Qt::StringLiterals;

namespace {

const char16_t* const AgeMoney = u"#,###,###,###,##0.00";
const char16_t* const Days = u"############0.0 天";

// The start and end names must equal the module's StartField and EndField, since InnerBuildResult
// uses the same name to read a row and to write the result.
std::vector<TFieldSpec> AgeFields(bool Amounts) {
    if (Amounts)
        return {{u"ItemName", u"", ftWideString, 100},
                {u"M", u"月份", ftInteger, 0, 0, u"## 月"},
                {u"StartTotal", u"月初|应收账款", ftBCD, 4, 0, AgeMoney, AgeMoney},
                {u"StartAge", u"月初|账龄天数", ftBCD, 4, 0, Days, Days},
                {u"EndTotal", u"月末|应收账款", ftBCD, 4, 0, AgeMoney, AgeMoney},
                {u"EndAge", u"月末|账龄天数", ftBCD, 4, 0, Days, Days},
                {u"AvgTotal", u"平均|应收账款", ftBCD, 4, 0, AgeMoney, AgeMoney},
                {u"AvgAge", u"平均|账龄天数", ftBCD, 4, 0, Days, Days}};
    return {{u"ItemName", u"", ftWideString, 100},
            {u"M", u"月份", ftInteger, 0, 0, u"## 月"},
            {u"StartQuantity", u"月初|库存数量", ftBCD, 4},
            {u"StartAge", u"月初|库龄天数", ftBCD, 4, 0, Days, Days},
            {u"EndQuantity", u"月末|库存数量", ftBCD, 4},
            {u"EndAge", u"月末|库龄天数", ftBCD, 4, 0, Days, Days},
            {u"AvgQuantity", u"平均|库存数量", ftBCD, 4, 0, u"#,###,###,###,##0.0", u"#,###,###,###,##0.0"},
            {u"AvgAge", u"平均|库龄天数", ftBCD, 4, 0, Days, Days}};
}

} // namespace

TFrameTrendAgeDetail::TFrameTrendAgeDetail(QWidget* Owner, bool Amounts)
    : TFrameTrendDetail(Owner, Amounts ? u"账龄趋势"_s : u"库龄趋势"_s, AgeFields(Amounts)),
      m_amounts(Amounts) {}

// The module must be a TDmTrendAge of the kind m_amounts stands for; otherwise the field names
// would not match the declared columns.
void TFrameTrendAgeDetail::InnerBuildResult() {
    RestartResult();
    const auto* module = static_cast<const TDmTrendAge*>(DmTrend());
    const QString startField = module->StartField(), endField = module->EndField();
    const QString avgField = m_amounts ? u"AvgTotal"_s : u"AvgQuantity"_s;
    TClientDataSet rows;
    rows.CloneCursor(DmTrend()->Rows(), true);
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    // Age = period / quantity with one decimal: a period of 450 over a quantity of 30 gives 15.0
    // days. A missing, zero or negative quantity leaves the age unset.
    const auto age = [&](const QString& quantity, const QString& period, const QString& to) {
        const TField* q = rows.FieldByName(quantity);
        if (q->IsNull() || q->AsCurrency() <= Currency()) return;
        result->FieldByName(to)->setAsCurrency(
            TDmTrend::Ratio(rows.FieldByName(period)->AsCurrency(), q->AsCurrency(), 1));
    };
    for (rows.First(); !rows.Eof(); rows.Next()) {
        result->Append();
        result->FieldByName(u"ItemName"_s)->setAsString(rows.FieldByName(u"ItemName"_s)->AsString());
        result->FieldByName(u"M"_s)->setAsInteger(rows.FieldByName(u"M"_s)->AsInteger());
        for (const QString& f : {startField, endField})
            if (!rows.FieldByName(f)->IsNull())
                result->FieldByName(f)->setAsCurrency(rows.FieldByName(f)->AsCurrency());
        age(startField, u"StartPeriod"_s, u"StartAge"_s);
        age(endField, u"EndPeriod"_s, u"EndAge"_s);
        // Plain mean of the month's two ends: 100 and 50 give 75.00.
        const Currency both =
            rows.FieldByName(startField)->AsCurrency() + rows.FieldByName(endField)->AsCurrency();
        result->FieldByName(avgField)->setAsCurrency(TDmTrend::Ratio(both, Currency::fromInt(2), 2));
        // Weighted, not the mean of the two ages. With periods 1000 and 1500 over quantities 100
        // and 50 the ages are 10.0 and 30.0, yet the average is 2500 / 150 = 16.7. Without a
        // positive quantity it stays unset.
        if (const auto avg = TFrameTrendAgeSum::AverageAge(&rows, startField, endField))
            result->FieldByName(u"AvgAge"_s)->setAsCurrency(*avg);
        result->Post();
    }
    result->First();
}
