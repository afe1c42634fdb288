/*
 * Turns one month's sales answer into brand rows and a pie for the product type chosen. Open
 * stores the month and hands that month's product types to the tabs. TabChanged reads the stored
 * month and the tab's text, queries the units per brand once, and derives both the grid's shares
 * and the pie's from that one answer.
 */
#include "erp/workspace/FrameBriefProductBrand.h"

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

TFrameBriefProductBrand::TFrameBriefProductBrand(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefProductBrand"_s, u"品牌占比"_s) {
    DeclareResult({{u"ProductBrand", u"商品品牌", ftWideString, 30},
                   {u"Quantity", u"销售数量", ftInteger},
                   {u"Percent", u"占比", ftCurrency, 0, 0, u"#########0.0 %"}});
    AddTabs({});
    AddChart();
}

void TFrameBriefProductBrand::Open(int YY, int MM) {
    m_yy = YY;
    m_mm = MM;
    // Cleared here because TabChanged returns at a negative index without drawing, which would
    // leave the last month's pie standing.
    Chart1()->removeAllSeries();
    SelectFirstTab(MonthProductTypes(YY, MM));
}

void TFrameBriefProductBrand::TabChanged(int Index) {
    RestartResult();
    if (Index < 0) return;
    TDmGlobal& global = Global();
    const QString filter = MonthFilter(m_yy, m_mm, u"') and "_s) + u" "_s +
                           FilterEquals(u"ProductType"_s, TabSet1()->tabText(Index)) + u" "_s;
    TClientDataSet sales;
    LoadAnswer(sales,
               global.RIOErpWeb()->GetSalesStock(global.LoginId(), filter, u"ProductBrand,Sum(Quantity)"_s));
    TClientDataSet shares;
    // The limit of 9999 gives the brands rows of their own; the pie's 4 below lumps the rest.
    shares.setData(BuildTopShare(&sales, u"ProductBrand"_s, u"Quantity"_s, 9999).toByteArray());
    TClientDataSet* result = CdsResult();
    for (shares.First(); !shares.Eof(); shares.Next()) {
        result->Append();
        result->FieldByName(u"ProductBrand"_s)->setAsString(shares.FieldByName(u"ItemName"_s)->AsString());
        // The cast drops a fraction: 12.7 becomes 12.
        result->FieldByName(u"Quantity"_s)->setAsInteger(int(shares.FieldByName(u"ItemValue"_s)->AsFloat()));
        result->FieldByName(u"Percent"_s)->setValue(shares.FieldByName(u"Percent"_s)->Value());
        result->Post();
    }
    ShowResult(u"Quantity Desc"_s);
    shares.setData(BuildTopShare(&sales, u"ProductBrand"_s, u"Quantity"_s, 4).toByteArray());
    ShowPie(Chart1(), &shares);
}
