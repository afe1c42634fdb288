/*
 * Edits one call-back whose member is picked rather than typed. The mobile, name and shop boxes
 * are read-only, and the picker hands the chosen member to the data module through TakeMember.
 * RowChangeable decides by the shop whether the row may be changed, and InnerSetButtonState
 * applies that to the picker button on top of what the base class does.
 */
#include "erp/masterdata/FormMemberCommunicationEdit.h"

#include "erp/masterdata/DmMemberCommunication.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBDateTimePicker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFormMemberCommunicationEdit::TFormMemberCommunicationEdit(QWidget* Parent)
    : TFormEditBase(Parent, u"会员回访"_s, u"DsMemberCommunication"_s) {
    setObjectName(u"FormMemberCommunicationEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    m_dbDateCommunicationDate =
        MakeDB<TDBDateTimePicker>(u"DBDateTimePickerCommunicationDate"_s, u"CommunicationDate"_s);
    AddField(grid, u"回访日期"_s, m_dbDateCommunicationDate, QString(), true);

    // The box and its F7 button share one widget, so that AddField can place them as a single
    // control.
    auto* mobileRow = new QWidget(this);
    auto* mobile = MakeDB<TDBEdit>(u"DBEditMobile"_s, u"Mobile"_s, mobileRow);
    mobile->setReadOnly(true);
    m_buttonSelectMember = MakeButton(
        u"ButtonSelectMember"_s, u"F7"_s, [this] { ButtonSelectMemberClick(); }, mobileRow);
    auto* row = new QHBoxLayout(mobileRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(mobile, 1);
    row->addWidget(m_buttonSelectMember);
    AddField(grid, u"会员手机号"_s, mobileRow, QString(), true);
    BindKey(Qt::Key_F7, m_buttonSelectMember);

    auto* name = MakeDB<TDBEdit>(u"DBEditMemberName"_s, u"MemberName"_s);
    name->setReadOnly(true);
    AddField(grid, u"会员姓名"_s, name);
    auto* node = MakeDB<TDBEdit>(u"DBEditNodeName"_s, u"NodeName"_s);
    node->setReadOnly(true);
    AddField(grid, u"门店"_s, node);
    AddField(grid, u"回访内容"_s, MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s));

    m_buttonMemberInfo =
        MakeButton(u"ButtonMemberInfo"_s, u"会员信息 F8"_s, [this] { ButtonMemberInfoClick(); });
    AddRow(grid, m_buttonMemberInfo, 1, 1, Qt::AlignLeft);
    BindKey(Qt::Key_F8, m_buttonMemberInfo);
    resize(520, 420);
    // Comes last because it uses both buttons made above.
    InnerSetButtonState();
}

TDmMemberCommunication* TFormMemberCommunicationEdit::Dm() const {
    return qobject_cast<TDmMemberCommunication*>(Module());
}

void TFormMemberCommunicationEdit::FocusFirst() {
    m_dbDateCommunicationDate->setFocus();
}

bool TFormMemberCommunicationEdit::RowChangeable() const {
    // Without a module of the expected type the answer is no, so the picker button stays disabled
    // until a data module is attached.
    return Dm() && Dm()->IsOwnShop();
}

void TFormMemberCommunicationEdit::InnerSetButtonState() {
    TFormEditBase::InnerSetButtonState();
    const TClientDataSet* ds = DataSet();
    // A new call-back that is not posted yet also counts as a row, even while the set is otherwise
    // empty.
    const bool row = ds && ds->Active() && (!ds->IsEmpty() || ds->State() == dsInsert);
    // The picker changes the row and so needs the right to change it. The member's overview is
    // just shown, so a row is enough for it.
    m_buttonSelectMember->setEnabled(row && RowChangeable());
    m_buttonMemberInfo->setEnabled(row);
}

void TFormMemberCommunicationEdit::ButtonSelectMemberClick() {
    TDmMemberCommunication* dm = Dm();
    TFormSingleSelectMember::Choose(this, [dm](TClientDataSet* Member) {
        dm->TakeMember(Member->FieldByName(u"MemberId"_s)->AsString(),
                       Member->FieldByName(u"Mobile"_s)->AsString(),
                       Member->FieldByName(u"MemberName"_s)->AsString());
    });
    // Taking a member changes the row, so the buttons are worked out again.
    InnerSetButtonState();
}

void TFormMemberCommunicationEdit::ButtonMemberInfoClick() {
    // Entries still held in a control are committed before the row is read.
    CommitControls();
    const QString memberId = DataSet()->FieldByName(u"MemberId"_s)->AsString().trimmed();
    if (memberId.isEmpty()) throw EKvoError(u"会员手机号不能空白"_s);
    // The card lives on the stack and loads its own data by id, so it shares nothing with this
    // dialog's row.
    TFormMemberOverView card(this);
    card.Open(memberId);
    ExecModal(card);
}
