/*
 * Builds the edit form for one address book entry and adapts it to the entry's type: vendor,
 * wholesale customer or shop. The constructor lays out bound controls in three bands, and the type
 * decides the hints, whether the customer kind shows and whether there is a head office notice.
 * Refill loads the choices of the two free-text boxes from the module, and the notice is refreshed
 * whenever the row or its state changes.
 */
#include "erp/masterdata/FormAddressBookEdit.h"

#include "core/Global.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Collects one field over the displayed rows, in display order. WithDisplayRow makes a row current
// for the callback, so the one field pointer reads a different row each time.
QStringList Values(TClientDataSet* ds, const QString& field) {
    QStringList out;
    // A missing or closed set gives an empty list, so the box simply offers no choices.
    if (!ds || !ds->Active()) return out;
    const TField* f = ds->FieldByName(field);
    for (int row = 0; row < ds->DisplayRowCount(); ++row)
        ds->WithDisplayRow(row, [&] { out << f->AsString(); });
    return out;
}

} // namespace

TFormAddressBookEdit::TFormAddressBookEdit(QWidget* Parent, const QString& AddressBookType)
    : TFormEditBase(Parent, AddressBookType, u"DsAddressBook"_s), m_addressBookType(AddressBookType) {
    setObjectName(u"FormAddressBookEdit"_s);
    const bool custom = AddressBookType == AddressBookCustom;
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    m_dbEditName = MakeDB<TDBEdit>(u"DBEditAddressBookName"_s, u"AddressBookName"_s);
    AddField(grid, u"名称"_s, m_dbEditName, QString(), true);
    AddField(grid, u"编码"_s, MakeDB<TDBEdit>(u"DBEditAddressBookCode"_s, u"AddressBookCode"_s),
             u"如果空白，将由系统自动生成。"_s);
    m_dbComboBoxArea = MakeDB<TDBComboBox>(u"DBComboBoxArea"_s, u"Area"_s);
    // Free text lets the user enter an area that no entry has used yet; the list is a help and not
    // a limit.
    m_dbComboBoxArea->setFreeText(true);
    AddField(grid, u"区域"_s, m_dbComboBoxArea, u"例如：省份、或地市、或区镇。"_s, true);
    m_dbComboBoxSubType = MakeDB<TDBComboBox>(u"DBComboBoxAddressBookSubType"_s, u"AddressBookSubType"_s);
    m_dbComboBoxSubType->setFreeText(true);
    // Only wholesale customers are told apart by kind.
    QLabel* subType = AddField(grid, u"客户性质"_s, m_dbComboBoxSubType,
                               custom ? u"例如：核心、重要、集团、一般、灰名单。"_s : QString(), true);
    // The box is created for the other types too and merely hidden with its label, so Refill can
    // fill it without asking for the type.
    subType->setVisible(custom);
    m_dbComboBoxSubType->setVisible(custom);

    AddBand(grid, u" 联系信息"_s);
    const struct {
        const char16_t* name;
        const char16_t* field;
        const char16_t* label;
    } contacts[] = {{u"DBEditLinkMan", u"LinkMan", u"联系人"},
                    {u"DBEditMobile", u"Mobile", u"手机"},
                    {u"DBEditTel", u"Tel", u"电话"},
                    {u"DBEditFax", u"Fax", u"传真"},
                    {u"DBEditAddr", u"Addr", u"地址"}};
    // Field names and labels travel together in the table above, so another plain contact field
    // needs just one more entry there.
    for (const auto& c : contacts)
        AddField(grid, QString::fromUtf16(c.label),
                 MakeDB<TDBEdit>(QString::fromUtf16(c.name), QString::fromUtf16(c.field)));
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s),
             custom ? u"例如：开票信息、等。"_s : QString());

    AddBand(grid, u" 控制信息"_s);
    auto* state = MakeDB<TDBComboBox>(u"DBComboBoxState"_s, u"State"_s);
    state->setItems({u"启用"_s, u"禁用"_s});
    QString stateHint;
    if (AddressBookType == AddressBookVendor)
        stateHint =
            u"对于不再有业务往来的供货商，设置为禁用，可以确保新的业务单据、财务单据中选择不到本供货商。"_s;
    else if (custom)
        stateHint =
            u"对于不再有业务往来的批发商，设置为禁用，可以确保新的业务单据、财务单据中选择不到本批发商。"_s;
    else
        stateHint = u"如果门店已经不再存在，设置为禁用，可以确保新的业务单据中选择不到本门店。"_s;
    AddField(grid, u"启用状态"_s, state, stateHint);
    // Other types get no label and no connections, which is why InnerShowHeadOfficeHint starts by
    // testing the pointer.
    if (AddressBookType == AddressBookNode) {
        m_labelHeadOffice = Make<QLabel>(u"LabelHeadOffice"_s, grid->parentWidget());
        m_labelHeadOffice->setWordWrap(true);
        AddRow(grid, m_labelHeadOffice, 1, 1);
        // The hint follows the row shown (another row after a delete, a new one after 新建).
        connect(DataSource(), &TDataSource::scrolled, this, [this] { InnerShowHeadOfficeHint(); });
        // A state change is followed as well as a scroll, because a row can start being edited or
        // inserted without the hint having been worked out for it.
        connect(DataSource(), &TDataSource::stateChanged, this, [this] { InnerShowHeadOfficeHint(); });
    }
    resize(560, 680);
}

void TFormAddressBookEdit::InnerShowHeadOfficeHint() {
    if (!m_labelHeadOffice) return;
    const TClientDataSet* ds = DataSet();
    // The order of the tests matters: the id is read only once the set is known to be there, open
    // and not empty. Without a row the text for a subordinate branch is shown.
    const bool head =
        ds && ds->Active() && !ds->IsEmpty() &&
        ds->FieldByName(u"AddressBookId"_s)->AsString().compare(RootNodeId, Qt::CaseInsensitive) == 0;
    m_labelHeadOffice->setText(
        head
            ? u"这条数据是企业的总部或总店（可以更改名称），具有最高的管理层级，能够操作所有分公司或分店的数据，切记不要设置为其它下属分公司或分店。"_s
            : u"这条数据是下属分公司或分店，管理层级有一定的限制，只能操作本分公司或分店的数据，切记不要设置为企业的总部或总店。"_s);
    // Red marks the head office entry and green a branch, in step with the text chosen above.
    m_labelHeadOffice->setStyleSheet(head ? u"color: red;"_s : u"color: green;"_s);
}

void TFormAddressBookEdit::FocusFirst() {
    m_dbEditName->setFocus();
    // The form may come up on a row set before the signals were connected, so the hint is also
    // worked out here.
    InnerShowHeadOfficeHint();
}

void TFormAddressBookEdit::Refill() {
    auto* dm = qobject_cast<TDmAddressBook*>(Module());
    // A module of another class leaves boxes and hint as they are.
    if (!dm) return;
    m_dbComboBoxArea->setItems(Values(dm->CdsArea(), u"Area"_s));
    m_dbComboBoxSubType->setItems(Values(dm->CdsAddressBookSubType(), u"AddressBookSubType"_s));
    InnerShowHeadOfficeHint();
}
