/*
 * Keeps warning quantities per shop, depot and product, loaded and saved through the ERP web
 * service. OpenProduct loads the lines of one product and then walks the depot cache to add the
 * combinations that are not there yet. BeforePost turns names and code into ids where these are
 * empty, so lines added by id and lines brought in by name end up alike.
 */
#include "erp/masterdata/DmStockAlert.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmKeptValue.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

#include <QSet>

using namespace Qt::StringLiterals;

TDmStockAlert::TDmStockAlert(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmStockAlert"_s);
    TClientDataSet* cds =
        DeclareDataSet(this, u"CdsStockAlert"_s,
                       {
                           {u"NodeId", u"", ftGuid, 38, fsKey | fsHidden},
                           {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                           {u"DepotId", u"", ftGuid, 38, fsKey | fsHidden},
                           {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                           {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                           {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                           {u"ProductBrand", u"商品品牌", ftWideString, 30, fsNotSent},
                           {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                           {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                           {u"LowQuantity", u"警戒线", ftInteger},
                           {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                           {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                       });
    SetMainDataSet(cds, {.ModuleName = u"安全库存"_s});
}

void TDmStockAlert::Open(const QString& Filter) {
    m_filter = Filter;
    LoadMainPacket(Global().RIOErpWeb()->GetStockAlert(Global().LoginId(), Filter));
    MainDataSet()->First();
}

void TDmStockAlert::OpenProduct(const QString& ProductId) {
    // Loading first matters twice: it clears the lines of an earlier product and shows which
    // depots already have one.
    Open(FilterEquals(u"StockAlert.ProductId"_s, ProductId));
    TClientDataSet* cds = MainDataSet();
    // Shop and depot ids joined and case-folded: N1 and D1 become n1|d1, so ids that differ only
    // in letter case count as the same line.
    QSet<QString> held;
    for (cds->First(); !cds->Eof(); cds->Next())
        held.insert(
            (cds->FieldByName(u"NodeId"_s)->AsString() + u'|' + cds->FieldByName(u"DepotId"_s)->AsString())
                .toCaseFolded());
    TClientDataSet* depots = Global().DmDepot()->CdsDepot();
    // The depot set is shared with the rest of the program, so the walk runs quietly and asks for
    // its position to be kept.
    TQuietScope quiet(depots, nullptr, qsKeepPosition);
    for (depots->First(); !depots->Eof(); depots->Next()) {
        const QString depotName = depots->FieldByName(u"DepotName"_s)->AsString();
        if (TDmDepot::IsSystemDepot(depotName)) continue;
        const QString nodeId = depots->FieldByName(u"NodeId"_s)->AsString();
        const QString depotId = depots->FieldByName(u"DepotId"_s)->AsString();
        if (held.contains((nodeId + u'|' + depotId).toCaseFolded())) continue;
        cds->Append();
        FillProductNames(Global(), cds, ProductId);
        // The ids are set before Post, so BeforePost finds shop and depot filled and skips the
        // searches by name.
        cds->FieldByName(u"NodeId"_s)->setAsString(nodeId);
        cds->FieldByName(u"NodeName"_s)->setAsString(depots->FieldByName(u"NodeName"_s)->AsString());
        cds->FieldByName(u"DepotId"_s)->setAsString(depotId);
        cds->FieldByName(u"DepotName"_s)->setAsString(depotName);
        cds->Post();
    }
    cds->First();
}

void TDmStockAlert::NewRecord() {
    TDataModule::NewRecord();
    MainDataSet()->FieldByName(u"LowQuantity"_s)->setAsInteger(1);
}

void TDmStockAlert::BeforePost() {
    NormalizeRow();
    // The names and the code carry the required mark and the ids do not, so an imported line can
    // pass here before its ids are found below.
    CheckRequired();
    CheckRanges();
    TClientDataSet* cds = MainDataSet();
    // Reads the row afresh at each call, so a later step sees an id that an earlier step has just
    // set.
    auto text = [cds](const char16_t* f) { return cds->FieldByName(QString::fromUtf16(f))->AsString(); };
    if (text(u"ProductId").isEmpty())
        FillProductNames(Global(), cds, Global().DmProduct()->GetProductId(text(u"ProductCode")));
    if (text(u"NodeId").isEmpty())
        cds->FieldByName(u"NodeId"_s)->setAsString(Global().DmNode()->GetAddressBookId(text(u"NodeName")));
    // Has to come after the shop step: the depot is looked up within NodeId, which may have been
    // filled a moment ago. A depot name alone is not enough for the search.
    if (text(u"DepotId").isEmpty())
        cds->FieldByName(u"DepotId"_s)
            ->setAsString(Global().DmDepot()->GetDepotId(text(u"NodeId"), text(u"DepotName")));
}

QString TDmStockAlert::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetStockAlert(Global().LoginId(), PackedDelta);
    return QString();
}
