/*
 * Edits one product row through data-bound controls and keeps the derived full name in step with
 * its parts. The lists for type, brand, specification and unit are filled by InnerLoadComboItems
 * when the base class calls Refill, while the sub-type list waits until it drops down because it
 * depends on the type in the row at that moment. Leaving a name part first commits that control to
 * the dataset, and ComposeShopProductName then builds the name from the dataset's fields, not from
 * the controls.
 */
#include "erp/masterdata/FormProductEdit.h"

#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ErrorHandler.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

namespace {

// A combo box that tells before its list drops down.
class TDBComboBoxDropDown : public TDBComboBox {
public:
    using TDBComboBox::TDBComboBox;
    // Runs before the popup opens, so a handler can still replace the items the user is about to
    // see.
    std::function<void()> OnDropDown;
    void showPopup() override {
        if (OnDropDown) RunGuarded(OnDropDown);
        TDBComboBox::showPopup();
    }
};

// Collects the distinct, non-empty values of a field in the order they first appear: rows 苹果, "",
// 华为, 苹果 give 苹果, 华为. The comparison is case-sensitive. A null or closed dataset gives an empty
// list. The optional accept test is called while the dataset stands on the row in question, so it
// can read that row's other fields.
QStringList Column(TClientDataSet* ds, const QString& field, const std::function<bool()>& accept = {}) {
    QStringList out;
    if (!ds || !ds->Active()) return out;
    TField* f = ds->FieldByName(field);
    for (int row = 0; row < ds->DisplayRowCount(); ++row)
        ds->WithDisplayRow(row, [&] {
            if (!accept || accept()) {
                const QString v = f->AsString();
                if (!v.isEmpty() && !out.contains(v)) out << v;
            }
        });
    return out;
}

// Takes the list by value, so the caller's own list keeps its order.
QStringList Sorted(QStringList list) {
    list.sort(Qt::CaseInsensitive);
    return list;
}

} // namespace

TFormProductEdit::TFormProductEdit(QWidget* Parent) : TFormEditBase(Parent, u"商品"_s, u"DsProduct"_s) {
    setObjectName(u"FormProductEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    const auto combo = [this](const QString& name, const QString& field, bool freeText) {
        auto* c = MakeDB<TDBComboBoxDropDown>(name, field);
        // With freeText false the user is held to the listed items, as for the state and code
        // flags below; the descriptive fields take new words as well.
        c->setFreeText(freeText);
        return c;
    };
    m_dbComboBoxProductType = combo(u"DBComboBoxProductType"_s, u"ProductType"_s, true);
    AddField(grid, u"商品类别"_s, m_dbComboBoxProductType, u"例如：类别分手机、配件。"_s, true);
    auto* subType = combo(u"DBComboBoxProductSubType"_s, u"ProductSubType"_s, true);
    // The hook is set through the local pointer because the member is declared as a plain
    // TDBComboBox, which has no OnDropDown.
    subType->OnDropDown = [this] { DBComboBoxProductSubTypeDropDown(); };
    m_dbComboBoxProductSubType = subType;
    AddField(grid, u"商品子类别"_s, subType,
             u"手机子类别分功能机、智能机。\n配件子类别分电池、耳机、数据线、移动电源。"_s, true);
    m_dbComboBoxProductBrand = combo(u"DBComboBoxProductBrand"_s, u"ProductBrand"_s, true);
    AddField(grid, u"商品品牌"_s, m_dbComboBoxProductBrand, u"例如：苹果、华为。"_s, true);
    m_dbEditProductName = MakeDB<TDBEdit>(u"DBEditProductName"_s, u"ProductName"_s);
    AddField(grid, u"商品型号"_s, m_dbEditProductName, u"例如：iPhone 6S、Mate 8。"_s, true);
    m_dbEditColor = MakeDB<TDBEdit>(u"DBEditColor"_s, u"ProductColor"_s);
    AddField(grid, u"商品颜色"_s, m_dbEditColor, u"例如：土豪金、白。"_s);
    m_dbComboBoxProductEquip = combo(u"DBComboBoxProductEquip"_s, u"ProductEquip"_s, true);
    AddField(grid, u"商品规格"_s, m_dbComboBoxProductEquip, u"例如：16G、32G。"_s);
    auto* fullName = MakeDB<TDBEdit>(u"DBEdit6"_s, u"ShopProductName"_s);
    fullName->setReadOnly(true);
    // The name is derived, so the Tab order passes over it as well as typing being blocked.
    fullName->setFocusPolicy(Qt::NoFocus);
    AddField(grid, u"商品全称"_s, fullName, u"=商品品牌+商品名称+商品颜色+(商品规格)。"_s);
    AddField(
        grid, u"商品编码"_s, MakeDB<TDBEdit>(u"DBEditProductCode"_s, u"ProductCode"_s),
        u"留空白将由系统自动生成。如果包装盒有条形码，建议采用该编码，后续在销售及盘库扫码时会带来很大的方便。"_s);
    m_dbComboBoxProductUnit = combo(u"DBComboBoxProductUnit"_s, u"ProductUnit"_s, true);
    AddField(grid, u"商品单位"_s, m_dbComboBoxProductUnit, u"例如：台、个。"_s);
    AddBand(grid, u" 控制信息"_s);
    auto* unique = combo(u"DBComboBoxHasUniqueCode"_s, u"HasUniqueCode"_s, false);
    unique->setItems({u"无唯一码"_s, u"有唯一码"_s});
    AddField(grid, u"有无唯一码"_s, unique,
             u"如果需要区分个体的“身份证”，例如：每台手机的IMEI，请选择“有唯一码”。"_s);
    auto* aux = combo(u"DBComboBoxHasAuxCode"_s, u"HasAuxCode"_s, false);
    aux->setItems({u"无附加码"_s, u"有附加码"_s});
    AddField(grid, u"有无附加码"_s, aux,
             u"某些个体除了有唯一码，还有额外的另一个附加码，例如：全网通手机，除了IMEI，还有MEID。"_s);
    auto* state = combo(u"DBComboBoxState"_s, u"State"_s, false);
    state->setItems({u"启用"_s, u"禁用"_s});
    AddField(grid, u"启用状态"_s, state,
             u"对于不再使用的商品，设置为禁用，可以确保新的业务单据中选择不到本商品。"_s);
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s));
    // Leaving one of the parts of the full name shows the full name at once.
    for (QWidget* w : std::initializer_list<QWidget*>{m_dbEditProductName, m_dbComboBoxProductBrand,
                                                      m_dbComboBoxProductEquip, m_dbEditColor})
        BindExit(w, [this, w] {
            // The commit has to come first: ComposeShopProductName reads the dataset's fields, and
            // without it the name would be built from the value before this edit. Type and
            // sub-type are not bound here because they are not part of the name.
            CommitControl(w);
            ComposeShopProductName();
        });
    // Grown on showing as far as the pages need and the screen allows (FitBody).
    resize(560, 600);
}

TDmProduct* TFormProductEdit::Product() const {
    // The cast is unchecked, so this dialog must only be given a TDmProduct as its module. A null
    // module stays null, which the callers test for.
    return static_cast<TDmProduct*>(Module());
}

void TFormProductEdit::FocusFirst() {
    m_dbComboBoxProductType->setFocus();
}

void TFormProductEdit::InnerLoadComboItems() {
    TDmProduct* dm = Product();
    if (!dm) return;
    QStringList types = Column(dm->CdsCloudProductType(), u"ProductType"_s);
    // Own types are added only when the catalogue lacks them: catalogue 手机, 配件 and own 配件, 平板 give
    // 手机, 配件, 平板. The list is left unsorted to keep that order, unlike the three below.
    for (const QString& t : Column(dm->CdsProductType(), u"ProductType"_s))
        if (!types.contains(t)) types << t;
    m_dbComboBoxProductType->setItems(types);
    m_dbComboBoxProductBrand->setItems(Sorted(Column(dm->CdsProductBrand(), u"ProductBrand"_s)));
    m_dbComboBoxProductEquip->setItems(Sorted(Column(dm->CdsProductEquip(), u"ProductEquip"_s)));
    m_dbComboBoxProductUnit->setItems(Sorted(Column(dm->CdsProductUnit(), u"ProductUnit"_s)));
}

void TFormProductEdit::DBComboBoxProductSubTypeDropDown() {
    TDmProduct* dm = Product();
    if (!dm || !DataSet() || !DataSet()->Active()) return;
    const QString type = DataSet()->FieldByName(u"ProductType"_s)->AsString();
    QStringList subTypes;
    for (TClientDataSet* ds : {dm->CdsCloudProductType(), dm->CdsProductType()}) {
        // A closed source is skipped before its field is looked up, so the other one can still
        // supply sub-types.
        if (!ds->Active()) continue;
        TField* t = ds->FieldByName(u"ProductType"_s);
        // The test reads the type of the row Column is visiting and wants an exact match with the
        // edited row's type. A newly typed type matches nothing and leaves the list empty, but a
        // sub-type can still be typed in.
        for (const QString& s : Column(ds, u"ProductSubType"_s, [&] { return t->AsString() == type; }))
            if (!subTypes.contains(s)) subTypes << s;
    }
    m_dbComboBoxProductSubType->setItems(subTypes);
}

void TFormProductEdit::ComposeShopProductName() {
    TClientDataSet* ds = DataSet();
    // Merely tabbing through the fields of a row that is not being edited must not write to it,
    // nor start an edit.
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
    const auto text = [ds](const char16_t* name) {
        return ds->FieldByName(QString::fromUtf16(name))->AsString();
    };
    ds->FieldByName(u"ShopProductName"_s)
        ->setAsString(TDmProduct::EnCodeShopProductName(text(u"ProductBrand"), text(u"ProductName"),
                                                        text(u"ProductColor"), text(u"ProductEquip")));
}
