/*
 * Offers the enabled products of the session's product cache, copied into a result set that can be
 * narrowed without touching the cache. The constructor fills the list through Fill, so HideItem
 * and KeepOnly can be used straight away; Refresh reloads the cache and runs Fill again. Choose
 * wraps construction, narrowing and the modal run, and turns the outcome into one bool.
 */
#include "erp/workspace/FormSelectProduct.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

namespace {

const QString ProductGrouping = u"ProductType;ProductBrand"_s;

// One literal serves all four columns, as arg() replaces every %1 with it.
QString ProductSearch(const QString& Literal) {
    return u"(ShopProductName Like %1) or (ProductCode Like %1) or (ProductType Like %1) or (ProductSubType Like %1)"_s
        .arg(Literal);
}

} // namespace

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
    // Filling comes last because it copies into the result set and shows it in the grid columns
    // set up above.
    Fill();
}

bool TFormSelectProduct::Choose(QWidget* Parent, TSelectEvent OnSelect,
                                const TSelectProductOptions& Options) {
    TFormSelectProduct dialog(Parent);
    dialog.SetOnlyOnce(Options.OnlyOnce);
    bool picked = false;
    // The caller's handler is wrapped to record that something was picked. The flag is set after
    // the handler returns, so a pick whose handler throws does not count.
    dialog.OnSelect = [&picked, OnSelect = std::move(OnSelect)](TClientDataSet* Row) {
        if (OnSelect) OnSelect(Row);
        picked = true;
    };
    for (const QString& id : Options.Hide)
        dialog.HideItem(id);
    // An empty set means no restriction, so KeepOnly must be skipped: it would hide every product.
    if (!Options.Only.isEmpty()) dialog.KeepOnly(Options.Only);
    const bool accepted = ExecModal(dialog) == QDialog::Accepted;
    // A dialog that stays open can be closed with cancel after several picks, so its result code
    // says nothing about them. Two picks followed by cancel return true here through picked.
    return Options.OnlyOnce ? accepted : picked;
}

void TFormSelectProduct::KeepOnly(const QSet<QString>& Ids) {
    const TField* product = m_cdsResult->FieldByName(u"ProductId"_s);
    // The row's id is put in upper case before the lookup but Ids is taken as it is, so an id
    // given in lower case would not match and its product would be hidden.
    HideRows([&](TClientDataSet*) { return !Ids.contains(product->AsString().toUpper()); });
}

void TFormSelectProduct::Fill() {
    TField* state = nullptr;
    CopyRows(SignedIn().DmProduct()->CdsProduct(), [&state](TClientDataSet* Row) {
        // The field is looked up once, on the first row, and reused for the rest. This rests on
        // CopyRows passing the same data set to each call.
        if (!state) state = Row->FieldByName(u"State"_s);
        return state->AsString() != u"禁用";
    });
    // The fixed grouping is the fallback for GroupingOr.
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

// The cache is reloaded before Fill copies from it; the other way round the list would show the
// old products. The hourglass covers only the reload.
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
