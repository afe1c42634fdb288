/*
 * Lays out the edit dialog for a value-added service and keeps its full name in step with brand
 * and name. The controls are bound to fields of the module's dataset. Leaving the brand, the name
 * or the price first commits that control and then recomputes the full name from the fields. The
 * two free-text lists are refilled from the module through Refill.
 */
#include "erp/analyses/FormVirtualProductEdit.h"

#include "erp/masterdata/DmVirtualProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

namespace {

// Collects the distinct non-empty values of a field in display order. The comparison is
// case-sensitive, so "Abc" and "abc" both stay. A null or closed dataset gives an empty list,
// which leaves the combo without suggestions rather than failing.
QStringList Column(TClientDataSet* ds, const QString& field) {
    QStringList out;
    if (!ds || !ds->Active()) return out;
    TField* f = ds->FieldByName(field);
    for (int row = 0; row < ds->DisplayRowCount(); ++row)
        ds->WithDisplayRow(row, [&] {
            const QString v = f->AsString();
            if (!v.isEmpty() && !out.contains(v)) out << v;
        });
    return out;
}

} // namespace

TFormVirtualProductEdit::TFormVirtualProductEdit(QWidget* Parent)
    : TFormEditBase(Parent, u"增值服务"_s, u"DsVirtualProduct"_s) {
    setObjectName(u"FormVirtualProductEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    m_dbComboBoxProductType = MakeDB<TDBComboBox>(u"DBComboBoxProductType"_s, u"ProductType"_s);
    // Free text lets the user enter a type that no service has yet; the list is a help, not a
    // limit. The brand below works the same way.
    m_dbComboBoxProductType->setFreeText(true);
    m_dbComboBoxProductType->setMaxVisibleItems(24);
    AddField(grid, u"服务类别"_s, m_dbComboBoxProductType, u"例如：代收话费、宽带开户。"_s, true);
    m_dbComboBoxProductBrand = MakeDB<TDBComboBox>(u"DBComboBoxProductBrand"_s, u"ProductBrand"_s);
    m_dbComboBoxProductBrand->setFreeText(true);
    m_dbComboBoxProductBrand->setMaxVisibleItems(24);
    AddField(grid, u"服务品牌"_s, m_dbComboBoxProductBrand, u"例如：电信、联通、移动。"_s, true);
    auto* name = MakeDB<TDBEdit>(u"DBEditProductName"_s, u"ProductName"_s);
    AddField(grid, u"服务名称"_s, name, u"例如：10M光纤宽带、20M光纤宽带。"_s, true);
    AddField(grid, u"服务编码"_s, MakeDB<TDBEdit>(u"DBEditProductCode"_s, u"ProductCode"_s),
             u"留空白将由系统自动生成。"_s);
    auto* fullName = MakeDB<TDBEdit>(u"DBEditShopProductName"_s, u"ShopProductName"_s);
    // The full name is derived, so it can be neither typed nor reached by focus.
    fullName->setReadOnly(true);
    fullName->setFocusPolicy(Qt::NoFocus);
    AddField(grid, u"服务全称"_s, fullName, u"=服务品牌+服务名称。"_s);
    auto* price = MakeDB<TDBEdit>(u"DBEditPrice"_s, u"Price"_s);
    AddField(grid, u"服务价格"_s, price);
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s));
    AddBand(grid, u" 控制信息"_s);
    auto* state = MakeDB<TDBComboBox>(u"DBComboBoxState"_s, u"State"_s);
    state->setItems({u"启用"_s, u"禁用"_s});
    AddField(grid, u"启用状态"_s, state,
             u"对于不再使用的增值服务，设置为禁用，可以确保新的业务单据中选择不到本增值服务。"_s);
    // Leaving the brand, the name or the price shows the full name at once.
    for (QWidget* w : std::initializer_list<QWidget*>{m_dbComboBoxProductBrand, name, price})
        BindExit(w, [this, w] {
            // The commit must come first: the recomputation reads the fields, not the controls,
            // and would otherwise use the text from before the edit.
            CommitControl(w);
            DBComboBoxProductBrandExit();
        });
    resize(520, 480);
}

// The cast is unchecked, so the dialog has to be bound to a TDmVirtualProduct. With no module the
// result is null, which InnerLoadComboItems tests for.
TDmVirtualProduct* TFormVirtualProductEdit::VirtualProduct() const {
    return static_cast<TDmVirtualProduct*>(Module());
}

void TFormVirtualProductEdit::FocusFirst() {
    m_dbComboBoxProductType->setFocus();
}

void TFormVirtualProductEdit::InnerLoadComboItems() {
    TDmVirtualProduct* dm = VirtualProduct();
    if (!dm) return;
    m_dbComboBoxProductType->setItems(Column(dm->CdsProductType(), u"ProductType"_s));
    QStringList brands = Column(dm->CdsProductBrand(), u"ProductBrand"_s);
    brands.sort(Qt::CaseInsensitive);
    m_dbComboBoxProductBrand->setItems(brands);
}

void TFormVirtualProductEdit::DBComboBoxProductBrandExit() {
    TClientDataSet* ds = DataSet();
    // Merely leaving a control of a row that is being browsed must not write to it. In edit or
    // insert state, brand "电信" and name "10M光纤宽带" give "电信10M光纤宽带".
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
    ds->FieldByName(u"ShopProductName"_s)
        ->setAsString(TDmVirtualProduct::EnCodeShopProductName(
            ds->FieldByName(u"ProductBrand"_s)->AsString(), ds->FieldByName(u"ProductName"_s)->AsString()));
}
