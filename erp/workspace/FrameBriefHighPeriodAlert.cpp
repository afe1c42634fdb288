/*
 * Lists the shop's stock that has lain longer than its product's age ceiling, grouped by depot,
 * product type and product. The server picks and sums the overdue stock; Open then copies each
 * answer row into the declared result and works out the age in days itself. The constructor must
 * have declared the fields before Open empties and fills them, and ShowResult comes last to sort
 * and fit the grid.
 */
#include "erp/workspace/FrameBriefHighPeriodAlert.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameBriefHighPeriodAlert::TFrameBriefHighPeriodAlert(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefHighPeriodAlert"_s, u"积压商品"_s, true) {
    DeclareResult({{u"DepotName", u"仓库", ftWideString, 30},
                   {u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"HighPeriod", u"警戒线", ftInteger, 0, 0, u"###### 天"},
                   {u"FirstInPeriod", u"库龄", ftInteger, 0, 0, u"###### 天"},
                   {u"Quantity", u"积压数量", ftInteger}});
    // A long product name gives way, never the figures at the right.
    SumDBGrid1()->setFitToWidth(true);
}

void TFrameBriefHighPeriodAlert::Open() {
    TDmGlobal& global = Global();
    TClientDataSet stock;
    LoadAnswer(
        stock,
        global.RIOErpWeb()->GetInStock(
            global.LoginId(),
            FilterEquals(u"NodeId"_s, global.NodeId()) +
                u" and (InRemainQuantity > 0) and (HighPeriod > 0) and "
                "(DATEDIFF(d, InBillDate, GETDATE()) > HighPeriod)"_s,
            u"DepotName,ProductType,ShopProductName,HighPeriod,FirstInBillDate,Sum(InRemainQuantity)"_s));
    // The age counts whole days to the server's time, the part of a day cut off.
    const QDateTime now = global.RapidServerTime();
    RestartResult();
    TClientDataSet* result = CdsResult();
    for (stock.First(); !stock.Eof(); stock.Next()) {
        result->Append();
        for (const QString& f : {u"DepotName"_s, u"ProductType"_s, u"ShopProductName"_s})
            result->FieldByName(f)->setAsString(stock.FieldByName(f)->AsString());
        result->FieldByName(u"Quantity"_s)
            ->setAsInteger(stock.FieldByName(u"InRemainQuantity"_s)->AsInteger());
        result->FieldByName(u"HighPeriod"_s)->setAsInteger(stock.FieldByName(u"HighPeriod"_s)->AsInteger());
        const QDateTime firstIn = stock.FieldByName(u"FirstInBillDate"_s)->AsDateTime();
        // Whole days are the elapsed seconds divided by 86400, truncated. From 1 March 10:00 to 11
        // March 09:00 there are 860400 seconds, which gives 9. The DATEDIFF in the filter counts
        // midnights passed instead, 10 for the same two moments, so the two counts can differ by
        // one.
        result->FieldByName(u"FirstInPeriod"_s)->setAsInteger(int(firstIn.secsTo(now) / 86400));
        result->Post();
    }
    ShowResult(u"DepotName Asc;ProductType Asc;ShopProductName Asc"_s);
}
