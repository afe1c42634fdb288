#include "erp/workspace/FrameBriefHandler.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/BriefCharts.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TFrameBriefHandler::TFrameBriefHandler(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefHandler"_s, u"业务员业绩"_s) {
    DeclareResult({{u"Handler", u"业务员", ftWideString, 30},
                   {u"ProfitTotal", u"考核毛利金额", ftCurrency, 0, 0, u"###,###,###,##0.00"},
                   {u"Percent", u"占比", ftCurrency, 0, 0, u"#########0.0 %"}});
    AddChart();
}

void TFrameBriefHandler::Open(int YY, int MM) {
    TDmGlobal& global = Global();
    // Every sale of the user's shop in the month, retail and wholesale alike, by its handler.
    const QString filter =
        FilterEquals(u"NodeId"_s, global.NodeId()) + u" and "_s + MonthFilter(YY, MM, u"')"_s);
    TClientDataSet sales;
    LoadAnswer(sales,
               global.RIOErpWeb()->GetSalesStock(global.LoginId(), filter, u"Handler,Sum(InProfitTotal)"_s));
    // The profits are assessment figures: without their right the server sends none, and the
    // shares and bars made of them are hidden with them.
    const bool hidden = HideFigures(u"考核价"_s, {u"ProfitTotal"_s, u"Percent"_s});
    Currency total;
    for (sales.First(); !hidden && !sales.Eof(); sales.Next())
        total += sales.FieldByName(u"InProfitTotal"_s)->AsCurrency();
    RestartResult();
    TClientDataSet* result = CdsResult();
    for (sales.First(); !sales.Eof(); sales.Next()) {
        result->Append();
        result->FieldByName(u"Handler"_s)->setAsString(sales.FieldByName(u"Handler"_s)->AsString());
        if (!hidden) {
            const Currency profit = sales.FieldByName(u"InProfitTotal"_s)->AsCurrency();
            result->FieldByName(u"ProfitTotal"_s)->setAsCurrency(profit);
            if (total > Currency())
                result->FieldByName(u"Percent"_s)->setAsCurrency(PercentRate(profit, total));
        }
        result->Post();
    }
    if (hidden) {
        // No order by a figure he may not see.
        ShowResult(u"Handler Asc"_s);
        ShowHidden(Chart1());
        return;
    }
    ShowResult(u"ProfitTotal Desc"_s);
    ShowBars(Chart1(), result, u"Handler"_s, u"ProfitTotal"_s, 6);
}
