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
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

const QString ProductGrouping = u"ProductType;ProductBrand"_s;

bool SameId(const TField* Field, const QString& Id) {
    return Field->AsString().compare(Id, Qt::CaseInsensitive) == 0;
}

QString ProductSearch(const QString& Literal) {
    return u"(ShopProductName Like %1) or (ProductCode Like %1) or (ProductType Like %1) or (ProductSubType Like %1)"_s
        .arg(Literal);
}

} // namespace

// ------------------------------------------------------------------------------- 选择库存

TFormSelectStock::TFormSelectStock(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .SelectAll = false, .GroupingKey = u"选择库存"}) {
    setObjectName(u"FormSelectStock"_s);
    SetCaption(u"选择库存"_s);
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
    if (NodeId.trimmed().isEmpty()) throw EKvoError(u"请先选择门店"_s);
    TDmGlobal& global = SignedIn();
    RestartRows();
    QString filter =
        u"(InRemainQuantity > 0) and "_s + FilterEquals(u"NodeId"_s, NodeId) + u" and (State = '启用')"_s;
    if (!DepotId.isEmpty()) filter += u" and "_s + FilterEquals(u"DepotId"_s, DepotId);
    // The shop's disabled depots hold nothing to pick, not even when asked for by name.
    TClientDataSet depots;
    depots.CloneCursor(global.DmDepot()->CdsDepot(), true);
    const TField* depotNode = depots.FieldByName(u"NodeId"_s);
    const TField* depotState = depots.FieldByName(u"State"_s);
    for (depots.First(); !depots.Eof(); depots.Next())
        if (SameId(depotNode, NodeId) && depotState->AsString() == u"禁用")
            filter += u" and (DepotId <> "_s +
                      QuotedFilterText(depots.FieldByName(u"DepotId"_s)->AsString()) + u')';
    m_stock->OpenIn(filter);

    // One row per depot and product: the records of a product in a depot add up.
    TClientDataSet* in = m_stock->CdsIn();
    TClientDataSet* ds = m_cdsResult;
    {
        const TQuietScope quiet(ds);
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
        ds->setIndexFieldNames(QString());
    }
    ShowRows(GroupingOr(ProductGrouping), u"ShopProductName"_s);
}

void TFormSelectStock::HideItem(const QString& DepotId, const QString& ProductId) {
    if (DepotId.isEmpty() && ProductId.isEmpty()) return;
    const TField* depot = m_cdsResult->FieldByName(u"DepotId"_s);
    const TField* product = m_cdsResult->FieldByName(u"ProductId"_s);
    HideRows([&](TClientDataSet*) {
        return (DepotId.isEmpty() || SameId(depot, DepotId)) &&
               (ProductId.isEmpty() || SameId(product, ProductId));
    });
}

QString TFormSelectStock::SearchCondition(const QString& Literal) const {
    return ProductSearch(Literal);
}

bool TFormSelectStock::RowDisabled() const {
    const QString product = m_cdsResult->FieldByName(u"ProductId"_s)->AsString();
    return SignedIn().DmProduct()->GetProductState(product) == u"禁用";
}

void TFormSelectStock::Help() {
    SignedIn().ShowHelpDoc(u"选择库存"_s);
}

// ------------------------------------------------------------------------------- 选择商品

TFormSelectProduct::TFormSelectProduct(QWidget* Parent)
    : TFormSelectBase(Parent, {.SelectAll = false, .GroupingKey = u"选择商品"}) {
    setObjectName(u"FormSelectProduct"_s);
    SetCaption(u"选择商品"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"ProductId", u"", ftGuid, 38, fsHidden},
                                     {u"ProductType", u"商品类别", ftWideString, 30},
                                     {u"ProductSubType", u"商品子类别", ftWideString, 30},
                                     {u"ShopProductName", u"商品全称", ftWideString, 100},
                                     {u"Note", u"备注", ftWideString, 300},
                                     {u"HasUniqueCode", u"是否有唯一码", ftWideString, 10},
                                     {u"State", u"启用状态", ftWideString, 10, fsHidden},
                                     {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                                     {u"ModifyTime", u"", ftDateTime, 0, fsHidden},
                                     {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                     {u"ProductName", u"商品名称", ftWideString, 60},
                                     {u"ProductEquip", u"商品规格", ftWideString, 60},
                                     {u"ProductCode", u"商品编码", ftWideString, 30},
                                     {u"ProductUnit", u"单位", ftWideString, 10},
                                 });
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"ProductType"_s, u"ProductSubType"_s, u"ShopProductName"_s, u"ProductCode"_s,
                             u"ProductUnit"_s, u"Note"_s})
        Grid()->AddColumn(f);
    Fill();
}

bool TFormSelectProduct::Choose(QWidget* Parent, TSelectEvent OnSelect,
                                const TSelectProductOptions& Options) {
    TFormSelectProduct dialog(Parent);
    dialog.SetOnlyOnce(Options.OnlyOnce);
    bool picked = false;
    dialog.OnSelect = [&picked, OnSelect = std::move(OnSelect)](TClientDataSet* Row) {
        if (OnSelect) OnSelect(Row);
        picked = true;
    };
    for (const QString& id : Options.Hide)
        dialog.HideItem(id);
    const bool accepted = ExecModal(dialog) == QDialog::Accepted;
    return Options.OnlyOnce ? accepted : picked;
}

void TFormSelectProduct::Fill() {
    TField* state = nullptr;
    CopyRows(SignedIn().DmProduct()->CdsProduct(), [&state](TClientDataSet* Row) {
        if (!state) state = Row->FieldByName(u"State"_s);
        return state->AsString() != u"禁用";
    });
    ShowRows(GroupingOr(ProductGrouping), u"ShopProductName"_s);
}

void TFormSelectProduct::HideItem(const QString& ProductId) {
    HideRow(u"ProductId"_s, ProductId);
}

QString TFormSelectProduct::SearchCondition(const QString& Literal) const {
    return ProductSearch(Literal);
}

bool TFormSelectProduct::RowDisabled() const {
    return m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用";
}

void TFormSelectProduct::Refresh() {
    {
        const THourGlass hourGlass;
        SignedIn().DmProduct()->Open();
    }
    Fill();
}

void TFormSelectProduct::Help() {
    SignedIn().ShowHelpDoc(u"选择商品"_s);
}

// ------------------------------------------------------------------------------- 选择仓库

TFormSelectDepot::TFormSelectDepot(QWidget* Parent)
    : TFormSelectBase(Parent, {.SelectCaption = u"确定 Enter",
                               .CloseCaption = u"取消 Esc",
                               .Refresh = false,
                               .GroupTree = false,
                               .Search = false,
                               .SelectAll = false,
                               .EmptyPickCloses = true}) {
    setObjectName(u"FormSelectDepot"_s);
    SetCaption(u"选择仓库"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"DepotId", u"", ftGuid, 38, fsHidden},
                                     {u"NodeId", u"", ftGuid, 38, fsHidden},
                                     {u"NodeName", u"门店", ftWideString, 60},
                                     {u"DepotName", u"仓库", ftWideString, 30},
                                     {u"Note", u"备注", ftWideString, 300},
                                     {u"State", u"启用状态", ftWideString, 10, fsHidden},
                                     {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                                     {u"ModifyTime", u"", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                                 });
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"DepotName"_s, u"Note"_s})
        Grid()->AddColumn(f);
    m_discribe = AddTopNote(u"LabelDiscribe"_s);
    SetOnlyOnce(true);
}

bool TFormSelectDepot::Choose(QWidget* Parent, const QString& NodeId, TSelectEvent OnSelect,
                              const TSelectDepotOptions& Options) {
    TFormSelectDepot dialog(Parent);
    dialog.OnSelect = std::move(OnSelect);
    dialog.Open(NodeId);
    for (const QString& id : Options.Hide)
        dialog.HideItem(id);
    dialog.SetDiscribe(Options.Discribe);
    return ExecModal(dialog) == QDialog::Accepted;
}

void TFormSelectDepot::Open(const QString& NodeId) {
    CopyRows(SignedIn().DmDepot()->CdsDepot(), [&NodeId](TClientDataSet* Row) {
        return SameId(Row->FieldByName(u"NodeId"_s), NodeId) &&
               Row->FieldByName(u"State"_s)->AsString() != u"禁用";
    });
    ShowRows(QString(), u"DepotName"_s);
}

void TFormSelectDepot::HideItem(const QString& DepotId) {
    HideRow(u"DepotId"_s, DepotId);
}

void TFormSelectDepot::SetDiscribe(const QString& Discribe) {
    const QString text = Discribe.trimmed();
    m_discribe->setText(text);
    m_discribe->setVisible(!text.isEmpty());
}

QString TFormSelectDepot::SearchCondition(const QString& Literal) const {
    return u"(DepotName Like %1)"_s.arg(Literal);
}

bool TFormSelectDepot::RowDisabled() const {
    return m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用";
}

void TFormSelectDepot::Help() {
    SignedIn().ShowHelpDoc(u"选择仓库"_s);
}
