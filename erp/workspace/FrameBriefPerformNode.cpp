/*
 * Compares the sales targets of shops with what was reached and shows the percentages. Open asks
 * the service for targets by their end date, copies each row's goals and results into the declared
 * fields, and then lets SetRate derive the three rates from the copied values. The rates therefore
 * have to be set after the copying loop and before Post. The profit columns are masked by
 * HideFigures before any row is written.
 */
#include "erp/workspace/FrameBriefPerformNode.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/FieldSpec.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace {

// Display format of the three rate columns. Inside SetRate the parameter of the same name hides
// it.
const char16_t* Rate = u"###########0.0 %";

// Finished × 100 / goal to one decimal, half to even; empty without a positive goal.
void SetRate(TField* Rate, const TField* Finish, const TField* Goal) {
    // Goal and result are read as currency even for the integer quantities, so one function serves
    // quantity, total and profit. With 45 finished of a goal of 60 the rate is 75.0.
    const Currency goal = Goal->AsCurrency();
    // Leaving early keeps the rate of the freshly appended row unset, so the division never meets
    // a zero goal.
    if (Goal->IsNull() || goal <= Currency()) return;
    Rate->setAsCurrency(PercentRate(Finish->AsCurrency(), goal));
}

} // namespace

TFrameBriefPerformNode::TFrameBriefPerformNode(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefPerformNode"_s, u"门店绩效"_s) {
    DeclareResult({{u"FromDate", u"开始日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"ToDate", u"结束日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"NodeName", u"门店", ftWideString, 60},
                   {u"SaleType", u"销售模式", ftWideString, 50},
                   {u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ProductBrandAndName", u"品牌及型号", ftWideString, 2000},
                   {u"GoalQuantity", u"目标|数量", ftInteger},
                   {u"GoalTotal", u"目标|金额", ftBCD, 4, 0, MoneyDisplayFormat},
                   {u"GoalProfit", u"目标|考核毛利", ftBCD, 4, 0, MoneyDisplayFormat},
                   {u"FinishQuantity", u"完成|数量", ftInteger},
                   {u"FinishTotal", u"完成|金额", ftBCD, 4, 0, MoneyDisplayFormat},
                   {u"FinishProfit", u"完成|考核毛利", ftBCD, 4, 0, MoneyDisplayFormat},
                   {u"RateQuantity", u"百分比|数量", ftCurrency, 0, 0, Rate},
                   {u"RateTotal", u"百分比|金额", ftCurrency, 0, 0, Rate},
                   {u"RateProfit", u"百分比|考核毛利", ftCurrency, 0, 0, Rate},
                   {u"Note", u"备注", ftWideString, 300}});
}

void TFrameBriefPerformNode::Open(int, int) {
    TDmGlobal& global = Global();
    // The month passed in is ignored; the server's date decides. On 10 March the filter is ToDate
    // from 3 March on, which keeps targets that ended within the last week, those still running
    // and those yet to begin.
    const QString since = global.RapidServerTime().date().addDays(-7).toString(u"yyyy-MM-dd"_s);
    TClientDataSet targets;
    LoadAnswer(targets,
               global.RIOErpWeb()->GetPerformNode(global.LoginId(), u"(ToDate >= '"_s + since + u"')"_s));
    // The assessed profit, aimed at and reached, is an assessment figure: the server sends none
    // without its right, and the rate made of it is hidden with it.
    HideFigures(u"考核价"_s, {u"GoalProfit"_s, u"FinishProfit"_s, u"RateProfit"_s});
    RestartResult();
    TClientDataSet* result = CdsResult();
    for (targets.First(); !targets.Eof(); targets.Next()) {
        result->Append();
        for (const char16_t* name : {u"FromDate", u"ToDate", u"NodeName", u"SaleType", u"ProductType",
                                     u"ProductBrandAndName", u"GoalQuantity", u"GoalTotal", u"GoalProfit",
                                     u"FinishQuantity", u"FinishTotal", u"FinishProfit", u"Note"}) {
            const QString field = QString::fromUtf16(name);
            // Copied as untyped values, so one loop handles dates, text, integers and money. Each
            // name in the list must exist in both the answer and the result.
            result->FieldByName(field)->setValue(targets.FieldByName(field)->Value());
        }
        SetRate(result->FieldByName(u"RateQuantity"_s), result->FieldByName(u"FinishQuantity"_s),
                result->FieldByName(u"GoalQuantity"_s));
        SetRate(result->FieldByName(u"RateTotal"_s), result->FieldByName(u"FinishTotal"_s),
                result->FieldByName(u"GoalTotal"_s));
        // This runs for users without the right as well: the mask set by HideFigures covers the
        // column, so no separate branch is needed here.
        SetRate(result->FieldByName(u"RateProfit"_s), result->FieldByName(u"FinishProfit"_s),
                result->FieldByName(u"GoalProfit"_s));
        result->Post();
    }
    // Targets of the same period stand together, split by sale type and then by shop.
    ShowResult(u"FromDate Asc;ToDate Asc;SaleType Asc;NodeName Asc"_s);
}
