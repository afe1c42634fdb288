/*
 * Ranks the models of one product type by units sold, for a grid and a bar chart. Open stores the
 * month and passes its product types to the tabs; TabChanged queries the chosen type, sorts the
 * answer and copies its head into the result. The bars are drawn from that result, not from the
 * answer.
 */
#include "erp/workspace/FrameBriefProductBrandAndName.h"

#include "core/DmGlobal.h"
#include "core/GlobalDataSet.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/BriefCharts.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

#include <QChart>
#include <QTabBar>

using namespace Qt::StringLiterals;

TFrameBriefProductBrandAndName::TFrameBriefProductBrandAndName(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefProductBrandAndName"_s, u"热销商品"_s) {
    DeclareResult({{u"ProductBrandAndName", u"商品品牌及型号", ftWideString, 90},
                   {u"Quantity", u"销售数量", ftInteger}});
    AddTabs({});
    AddChart();
}

void TFrameBriefProductBrandAndName::Open(int YY, int MM) {
    // Both are set before the tabs change, since TabChanged builds its filter from them.
    m_yy = YY;
    m_mm = MM;
    Chart1()->removeAllSeries();
    SelectFirstTab(MonthProductTypes(YY, MM));
}

void TFrameBriefProductBrandAndName::TabChanged(int Index) {
    RestartResult();
    // No product type sold this month: the empty chart says so.
    if (Index < 0) {
        ShowBars(Chart1(), CdsResult(), u"ProductBrandAndName"_s, u"Quantity"_s, 6);
        return;
    }
    TDmGlobal& global = Global();
    // The type comes from the answer and goes back quoted.
    const QString filter = MonthFilter(m_yy, m_mm, u"') and "_s) + u" "_s +
                           FilterEquals(u"ProductType"_s, TabSet1()->tabText(Index)) + u" "_s;
    TClientDataSet sales;
    LoadAnswer(sales, global.RIOErpWeb()->GetSalesStock(global.LoginId(), filter,
                                                        u"ProductBrand,ProductName,Sum(Quantity)"_s));
    // The sort must come before the loop, which takes rows from the top and would otherwise keep
    // 20 arbitrary models.
    SortDataSet(&sales, u"Quantity Desc"_s);
    TClientDataSet* result = CdsResult();
    int n = 0;
    // Of 35 models the first 20 are copied; of 7, all 7, as Eof ends the loop first.
    for (sales.First(); !sales.Eof() && n < 20; sales.Next(), ++n) {
        result->Append();
        // Joined without a separator: "AB" and "X1" give "ABX1".
        result->FieldByName(u"ProductBrandAndName"_s)
            ->setAsString(sales.FieldByName(u"ProductBrand"_s)->AsString() +
                          sales.FieldByName(u"ProductName"_s)->AsString());
        result->FieldByName(u"Quantity"_s)->setAsInteger(sales.FieldByName(u"Quantity"_s)->AsInteger());
        result->Post();
    }
    ShowResult(u"Quantity Desc"_s);
    ShowBars(Chart1(), result, u"ProductBrandAndName"_s, u"Quantity"_s, 6);
}
