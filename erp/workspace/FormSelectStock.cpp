/*
 * Shows what a shop can take out of stock, with the separate stock records added up to one row per
 * depot and product. Open builds a server filter from the shop, the optional depot and the
 * disabled depots in the cache, has TDmStock run it, and folds the records it returns into the
 * picker's own rows. HideItem and KeepProducts then narrow those rows, so they belong after Open.
 */
#include "erp/workspace/FormSelectStock.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/DmStock.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

namespace {

const QString StockGrouping = u"ProductType;ProductBrand"_s;

// Letter case does not matter, but the two texts must otherwise agree, braces included.
bool SameStockId(const TField* Field, const QString& Id) {
    return Field->AsString().compare(Id, Qt::CaseInsensitive) == 0;
}

QString StockProductSearch(const QString& Literal) {
    return u"(ShopProductName Like %1) or (ProductCode Like %1) or (ProductType Like %1) or (ProductSubType Like %1)"_s
        .arg(Literal);
}

} // namespace

TFormSelectStock::TFormSelectStock(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .SelectAll = false, .GroupingKey = u"选择库存"}) {
    setObjectName(u"FormSelectStock"_s);
    SetCaption(u"选择库存"_s);
    // Gives this picker its own stock module, so its queries do not replace the rows of a module
    // used elsewhere.
    m_stock = new TDmStock(this);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"ShopProductName", u"商品全称", ftWideString, 100},
                                     {u"DepotName", u"仓库", ftWideString, 30},
                                     {u"InBillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                     {u"ProductType", u"商品类别", ftWideString, 30},
                                     {u"ProductSubType", u"商品子类别", ftWideString, 30},
                                     {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                     {u"ProductName", u"商品名称", ftWideString, 60},
                                     {u"ProductCode", u"商品编码", ftWideString, 30},
                                     {u"Quantity", u"数量", ftInteger},
                                     {u"ProductUnit", u"单位", ftWideString, 10},
                                     {u"ProductEquip", u"商品规格", ftWideString, 60},
                                     {u"ProductId", u"", ftGuid, 38, fsHidden},
                                     {u"DepotId", u"", ftGuid, 38, fsHidden},
                                 });
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"DepotName"_s, u"ProductType"_s, u"ProductSubType"_s, u"ShopProductName"_s,
                             u"ProductCode"_s, u"ProductUnit"_s, u"Quantity"_s})
        Grid()->AddColumn(f);
}

void TFormSelectStock::Open(const QString& NodeId, const QString& DepotId) {
    // Checked before RestartRows, so a call without a shop throws and leaves the present list as
    // it was.
    if (NodeId.trimmed().isEmpty()) throw EKvoError(u"请先选择门店"_s);
    TDmGlobal& global = SignedIn();
    RestartRows();
    // Records with nothing remaining are left out at the server, so an item that is used up gets
    // no row.
    QString filter =
        u"(InRemainQuantity > 0) and "_s + FilterEquals(u"NodeId"_s, NodeId) + u" and (State = '启用')"_s;
    // Without a depot the filter covers the whole shop.
    if (!DepotId.isEmpty()) filter += u" and "_s + FilterEquals(u"DepotId"_s, DepotId);
    // The shop's disabled depots hold nothing to pick, not even when asked for by name.
    TClientDataSet depots;
    // A clone has a cursor of its own, so this loop does not move the current row of the shared
    // depot cache.
    depots.CloneCursor(global.DmDepot()->CdsDepot(), true);
    const TField* depotNode = depots.FieldByName(u"NodeId"_s);
    const TField* depotState = depots.FieldByName(u"State"_s);
    // Each disabled depot of the shop adds its own condition: two of them add two "DepotId <>"
    // parts. If the depot asked for is disabled, it is both required and excluded and no record
    // matches.
    for (depots.First(); !depots.Eof(); depots.Next())
        if (SameStockId(depotNode, NodeId) && depotState->AsString() == u"禁用")
            filter += u" and (DepotId <> "_s +
                      QuotedFilterText(depots.FieldByName(u"DepotId"_s)->AsString()) + u')';
    m_stock->OpenIn(filter);

    // One row per depot and product: the records of a product in a depot add up.
    TClientDataSet* in = m_stock->CdsIn();
    TClientDataSet* ds = m_cdsResult;
    {
        const TQuietScope quiet(ds);
        // FindKey below searches by this index, so its fields must stand in the same order as the
        // key: depot, then product.
        ds->setIndexFieldNames(u"DepotId;ProductId"_s);
        static const QString copied[] = {u"DepotId"_s,      u"DepotName"_s,      u"ProductId"_s,
                                         u"ProductType"_s,  u"ProductSubType"_s, u"ProductBrand"_s,
                                         u"ProductName"_s,  u"ProductCode"_s,    u"ProductUnit"_s,
                                         u"ProductEquip"_s, u"ShopProductName"_s};
        TField* quantity = ds->FieldByName(u"Quantity"_s);
        const TField* remain = in->FieldByName(u"InRemainQuantity"_s);
        for (in->First(); !in->Eof(); in->Next()) {
            const QString depot = in->FieldByName(u"DepotId"_s)->AsString();
            const QString product = in->FieldByName(u"ProductId"_s)->AsString();
            // Two records of one product in one depot with 3 and 5 remaining make one row: the
            // first is appended with 3, the second finds it and raises it to 8. The names and
            // codes stay those of the first record.
            if (ds->FindKey({depot, product})) {
                ds->Edit();
                quantity->setAsInteger(quantity->AsInteger() + remain->AsInteger());
            } else {
                ds->Append();
                for (const QString& f : copied)
                    ds->FieldByName(f)->setAsString(in->FieldByName(f)->AsString());
                quantity->setAsInteger(remain->AsInteger());
            }
            ds->Post();
        }
        // The index served only the adding up; it is dropped before ShowRows puts the rows in
        // display order.
        ds->setIndexFieldNames(QString());
    }
    ShowRows(GroupingOr(StockGrouping), u"ShopProductName"_s);
}

// An empty id matches everything on its side: a depot alone hides all its rows, a product alone
// hides it in every depot, and both together hide one row.
void TFormSelectStock::HideItem(const QString& DepotId, const QString& ProductId) {
    // Without this return two empty ids would match, and hide, every row.
    if (DepotId.isEmpty() && ProductId.isEmpty()) return;
    const TField* depot = m_cdsResult->FieldByName(u"DepotId"_s);
    const TField* product = m_cdsResult->FieldByName(u"ProductId"_s);
    HideRows([&](TClientDataSet*) {
        return (DepotId.isEmpty() || SameStockId(depot, DepotId)) &&
               (ProductId.isEmpty() || SameStockId(product, ProductId));
    });
}

void TFormSelectStock::KeepProducts(const QSet<QString>& Ids) {
    const TField* product = m_cdsResult->FieldByName(u"ProductId"_s);
    // Ids must hold upper-case ids, as only the row's side is converted. An empty set hides the
    // whole list.
    HideRows([&](TClientDataSet*) { return !Ids.contains(product->AsString().toUpper()); });
}

QString TFormSelectStock::SearchCondition(const QString& Literal) const {
    return StockProductSearch(Literal);
}

bool TFormSelectStock::RowDisabled() const {
    const QString product = m_cdsResult->FieldByName(u"ProductId"_s)->AsString();
    // The result set has no State field, so the current row's product is looked up in the product
    // cache at the time of asking.
    return SignedIn().DmProduct()->GetProductState(product) == u"禁用";
}

void TFormSelectStock::Help() {
    SignedIn().ShowHelpDoc(u"选择库存"_s);
}
