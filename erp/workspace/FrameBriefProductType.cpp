/*
 * Shows how a month's sales amount divides among the product types. There are no tabs, so Open
 * does the whole job: it queries, computes the shares, fills the grid's result, and then builds
 * the pie from that result.
 */
#include "erp/workspace/FrameBriefProductType.h"

#include "core/DmGlobal.h"
#include "core/GlobalDataSet.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/BriefCharts.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TFrameBriefProductType::TFrameBriefProductType(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefProductType"_s, u"类别占比"_s) {
    DeclareResult({{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"Total", u"销售金额", ftCurrency, 0, 0, u"###,###,###,##0.00"},
                   {u"Percent", u"占比", ftCurrency, 0, 0, u"#########0.0 %"}});
    AddChart();
}

void TFrameBriefProductType::Open(int YY, int MM) {
    TDmGlobal& global = Global();
    TClientDataSet sales;
    LoadAnswer(sales, global.RIOErpWeb()->GetSalesStock(global.LoginId(), MonthFilter(YY, MM, u"')"_s),
                                                        u"ProductType,Sum(OutTotal)"_s));
    TClientDataSet shares;
    // The high limit keeps the types apart in the grid, where the pie further down asks for 4.
    shares.setData(BuildTopShare(&sales, u"ProductType"_s, u"OutTotal"_s, 9999).toByteArray());
    // Emptied only after the query, so an exception there leaves the former rows in place.
    RestartResult();
    TClientDataSet* result = CdsResult();
    for (shares.First(); !shares.Eof(); shares.Next()) {
        result->Append();
        result->FieldByName(u"ProductType"_s)->setAsString(shares.FieldByName(u"ItemName"_s)->AsString());
        result->FieldByName(u"Total"_s)->setAsCurrency(shares.FieldByName(u"ItemValue"_s)->AsCurrency());
        result->FieldByName(u"Percent"_s)->setValue(shares.FieldByName(u"Percent"_s)->Value());
        result->Post();
    }
    ShowResult(u"Total Desc"_s);
    TClientDataSet pie;
    // Works on the finished result, whose amount field is named Total, so the rows must be posted
    // before this.
    pie.setData(BuildTopShare(result, u"ProductType"_s, u"Total"_s, 4).toByteArray());
    ShowPie(Chart1(), &pie);
    // Puts the grid back on its first row after the result has served as the pie's source.
    result->First();
}
