/*
 * Edits one member through a data module that the dialog owns, so callers pass an id instead of a
 * data set. Open loads the row, attaches it to the base class and decides whether the shop may be
 * changed. The handler and shop pickers write into the open row and leave saving to the base
 * class. InnerSetButtonState follows the state of the row and offers the member's card only when
 * nothing is unsaved.
 */
#include "erp/masterdata/FormMemberEdit.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmMember.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBDateTimePicker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString ReadOnlyLook = u"background-color: rgb(255, 255, 217);"_s;

} // namespace

TFormMemberEdit::TFormMemberEdit(QWidget* Parent) : TFormEditBase(Parent, u"会员"_s, u"DsMember"_s) {
    setObjectName(u"FormMemberEdit"_s);
    // Made before the first call of InnerSetButtonState that gets past its guard, since that
    // method reads the module's data set. The dialog is its parent and deletes it.
    m_dmMember = new TDmMember(this);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    m_dbEditMobile = MakeDB<TDBEdit>(u"DBEditMobile"_s, u"Mobile"_s);
    AddField(grid, u"会员手机号"_s, m_dbEditMobile,
             u"以手机号作为会员号，开零售单时输入手机号即可调出该会员的相关信息；会员在零售商城中可通过手机号"
             u"登录，"
             "查看自己的可用奖励金、储蓄金及相应的增值服务。"_s,
             true);
    AddField(grid, u"会员姓名"_s, MakeDB<TDBEdit>(u"DBEditMemberName"_s, u"MemberName"_s), QString(), true);
    AddField(grid, u"生日"_s, MakeDB<TDBDateTimePicker>(u"DBDateTimePickerBirthDay"_s, u"BirthDay"_s));
    AddField(grid, u"其它电话"_s, MakeDB<TDBEdit>(u"DBEditTel"_s, u"Tel"_s));
    AddField(grid, u"电子邮件"_s, MakeDB<TDBEdit>(u"DBEditEmail"_s, u"Email"_s));
    AddField(grid, u"备注"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s));
    auto* state = MakeDB<TDBComboBox>(u"DBComboBoxState"_s, u"State"_s);
    state->setItems({u"启用"_s, u"禁用"_s});
    AddField(grid, u"启用状态"_s, state,
             u"对于已经失效的会员，设置为禁用，可以确保新的业务单据中选择不到本会员。"_s);

    AddBand(grid, u" 控制信息"_s);
    const auto readOnly = [this](const QString& name, const QString& field) {
        auto* e = MakeDB<TDBEdit>(name, field);
        e->setReadOnly(true);
        // Taking the box out of the focus order lets the user tab past values that cannot be typed
        // here.
        e->setFocusPolicy(Qt::NoFocus);
        e->setStyleSheet(ReadOnlyLook);
        return e;
    };
    m_dbEditNodeName = readOnly(u"DBEditNodeName"_s, u"NodeName"_s);
    AddField(grid, u"门店"_s, m_dbEditNodeName);
    AddField(grid, u"经手人"_s, readOnly(u"DBEditHandler"_s, u"Handler"_s));
    AddField(grid, u"注册日期"_s, readOnly(u"DBEditRegisterDate"_s, u"RegisterDate"_s));
    AddField(grid, u"来源"_s, readOnly(u"DBEditRegisterAt"_s, u"RegisterAt"_s));

    m_buttonHandler = AddToolButton(
        u"ToolButtonHandler"_s, u"经手人 F6"_s, [this] { ToolButtonHandlerClick(); }, Qt::Key_F6);
    m_buttonNode = AddToolButton(
        u"ToolButtonNode"_s, u"门店 F7"_s, [this] { ToolButtonNodeClick(); }, Qt::Key_F7);
    m_buttonMember = AddToolButton(
        u"ToolButtonMember"_s, u"会员信息 F8"_s, [this] { ToolButtonMemberClick(); }, Qt::Key_F8);
    // All three buttons exist from here on, so the method can set them.
    InnerSetButtonState();
    resize(560, 600);
}

// Loads by a filter on the id, so the set holds that one member, or no row when the id matches
// none.
void TFormMemberEdit::Open(const QString& MemberId) {
    m_dmMember->Open(TDmMember::IdFilter(MemberId));
    // The class name is needed because Open(MemberId) hides the base class's Open that takes a
    // module.
    TFormEditBase::Open(m_dmMember);
    // A shop user's members stay in his shop.
    const bool headOffice = m_dmMember->Global().NodeId().compare(RootNodeId, Qt::CaseInsensitive) == 0;
    // Only a user whose own node is the root sees the shop button. Ids are compared without regard
    // to case.
    m_buttonNode->setVisible(headOffice);
    m_dbEditNodeName->setStyleSheet(ReadOnlyLook);
    InnerSetButtonState();
    m_dbEditMobile->setFocus();
}

void TFormMemberEdit::AppendWithMobile(const QString& Mobile) {
    // The new row must exist before the number is set, otherwise the number would go into
    // whichever row is current.
    ToolButtonAppendClick();
    m_dmMember->CdsMember()->FieldByName(u"Mobile"_s)->setAsString(Mobile);
    InnerSetButtonState();
}

// Empty text stands for no member. ToolButtonMemberClick relies on this to do nothing.
QString TFormMemberEdit::MemberId() const {
    TClientDataSet* ds = m_dmMember->CdsMember();
    return ds->Active() && !ds->IsEmpty() ? ds->FieldByName(u"MemberId"_s)->AsString() : QString();
}

void TFormMemberEdit::FocusFirst() {
    m_dbEditMobile->setFocus();
}

void TFormMemberEdit::InnerSetButtonState() {
    TFormEditBase::InnerSetButtonState();
    // The buttons are null until the constructor makes them. m_buttonMember is made last, so once
    // it is set the other two are set as well, and an earlier call stops here.
    if (!m_buttonMember) return;
    TClientDataSet* ds = m_dmMember->CdsMember();
    const bool current = ds->Active() && !ds->IsEmpty();
    // Covers a row that is being typed in as well as changes that are posted in the set but still
    // counted as pending.
    const bool dirty =
        ds->State() == dsEdit || ds->State() == dsInsert || (ds->Active() && ds->ChangeCount() > 0);
    // The card reads the member from the server, so it would not show pending changes, and a new
    // member would not be found there.
    m_buttonMember->setEnabled(current && !dirty);
    m_buttonHandler->setEnabled(current);
    m_buttonNode->setEnabled(current);
}

// Offers the employees other than the present handler, starting at the member's shop, and writes
// the chosen name into the row.
void TFormMemberEdit::ToolButtonHandlerClick() {
    TClientDataSet* ds = m_dmMember->CdsMember();
    if (!ds->Active() || ds->IsEmpty()) return;
    const QString handler = ds->FieldByName(u"Handler"_s)->AsString();
    TFormSelectEmployee::Choose(this,
                                [ds, handler](TClientDataSet* Row) {
                                    const QString name = Row->FieldByName(u"EmployeeName"_s)->AsString();
                                    // Choosing the same name must not put the row into edit state,
                                    // since that would make it count as changed.
                                    if (name == handler) return;
                                    // A row already being edited or inserted is used as it is.
                                    // Edit is called only when the row is merely being browsed.
                                    if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
                                    ds->FieldByName(u"Handler"_s)->setAsString(name);
                                },
                                {.Filter = TFormSelectEmployee::NotNamed(handler),
                                 .FocusedNodeId = ds->FieldByName(u"NodeId"_s)->AsString()});
    InnerSetButtonState();
}

void TFormMemberEdit::ToolButtonNodeClick() {
    TClientDataSet* ds = m_dmMember->CdsMember();
    // isHidden tells whether the button was hidden on purpose, which also holds before the dialog
    // is on screen, where isVisible would be false. It keeps this method from running for users
    // outside the root node.
    if (!ds->Active() || ds->IsEmpty() || m_buttonNode->isHidden()) return;
    const QString node = ds->FieldByName(u"NodeId"_s)->AsString();
    TFormSelectAddressBook::Choose(
        this, AddressBookNode,
        [ds, node](TClientDataSet* Row) {
            const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
            // The same shop again leaves the row untouched. Case is ignored because the same id
            // may be spelled in either case.
            if (id.compare(node, Qt::CaseInsensitive) == 0) return;
            if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
            // Id and name are set together, otherwise the box would go on showing the old shop.
            ds->FieldByName(u"NodeId"_s)->setAsString(id);
            ds->FieldByName(u"NodeName"_s)->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
        },
        {.Hide = {node}});
    InnerSetButtonState();
}

void TFormMemberEdit::ToolButtonMemberClick() {
    const QString id = MemberId();
    if (id.isEmpty()) return;
    TFormMemberOverView overView(this);
    overView.Open(id);
    ExecModal(overView);
}
