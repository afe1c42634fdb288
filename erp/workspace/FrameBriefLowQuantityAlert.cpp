/*
 * Lists products whose remaining stock in a depot is below the alert quantity set for them. Open
 * makes two service queries, one for the alert lines and one for the summed stock, and joins them
 * in memory through a hash keyed by depot and product name. Stock rows without an alert line, or
 * at or above it, are dropped; the others go into the result that the constructor declared, and
 * ShowResult sorts them.
 */
#include "erp/workspace/FrameBriefLowQuantityAlert.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/SumDBGrid.h"

#include <QHash>

using namespace Qt::StringLiterals;

TFrameBriefLowQuantityAlert::TFrameBriefLowQuantityAlert(QWidget* Owner)
    : TFrameBriefPanel(Owner, u"FrameBriefLowQuantityAlert"_s, u"缺货商品"_s, true) {
    DeclareResult({{u"DepotName", u"仓库", ftWideString, 30},
                   {u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"LowQuantity", u"警戒线", ftInteger},
                   {u"Quantity", u"库存数量", ftInteger}});
    // A long product name gives way, never the figures at the right.
    SumDBGrid1()->setFitToWidth(true);
}

void TFrameBriefLowQuantityAlert::Open() {
    TDmGlobal& global = Global();
    const QString nodeId = global.NodeId();
    TClientDataSet alerts;
    LoadAnswer(alerts, global.RIOErpWeb()->GetStockAlert(global.LoginId(),
                                                         FilterEquals(u"StockAlert.NodeId"_s, nodeId)));
    // The key joins the two names with the control character U+001F, so that depot "A" with
    // product "BC" and depot "AB" with product "C" do not meet in one key. The lookup below must
    // build it the same way. If two alert rows share a key, the later one replaces the earlier.
    QHash<QString, int> lowOf; // by depot and product
    for (alerts.First(); !alerts.Eof(); alerts.Next())
        lowOf.insert(alerts.FieldByName(u"DepotName"_s)->AsString() + u'\x1f' +
                         alerts.FieldByName(u"ShopProductName"_s)->AsString(),
                     alerts.FieldByName(u"LowQuantity"_s)->AsInteger());
    TClientDataSet stock;
    LoadAnswer(stock,
               global.RIOErpWeb()->GetInStock(
                   global.LoginId(), FilterEquals(u"NodeId"_s, nodeId) + u" and (InRemainQuantity > 0)"_s,
                   u"DepotName;ProductType;ShopProductName;Sum(InRemainQuantity)"_s));
    RestartResult();
    TClientDataSet* result = CdsResult();
    for (stock.First(); !stock.Eof(); stock.Next()) {
        const QString depot = stock.FieldByName(u"DepotName"_s)->AsString();
        const QString product = stock.FieldByName(u"ShopProductName"_s)->AsString();
        const auto low = lowOf.constFind(depot + u'\x1f' + product);
        const int quantity = stock.FieldByName(u"InRemainQuantity"_s)->AsInteger();
        // The missing entry is tested first, since the end iterator must not be dereferenced. With
        // an alert line of 5, a quantity of 4 is listed and a quantity of 5 is not.
        if (low == lowOf.constEnd() || quantity >= *low) continue;
        result->Append();
        result->FieldByName(u"DepotName"_s)->setAsString(depot);
        result->FieldByName(u"ProductType"_s)->setAsString(stock.FieldByName(u"ProductType"_s)->AsString());
        result->FieldByName(u"ShopProductName"_s)->setAsString(product);
        result->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        result->FieldByName(u"LowQuantity"_s)->setAsInteger(*low);
        result->Post();
    }
    ShowResult(u"DepotName Asc;ProductType Asc;ShopProductName Asc"_s);
}
