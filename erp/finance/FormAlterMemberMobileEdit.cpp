/*
 * Builds the dialog for changing a member's mobile number from a head alone, with the line area
 * hidden. The member picker passes the chosen row to the data module, which takes over the
 * member's values, and the card button opens the member now stored in the head. Both buttons work
 * through MemberId, which has no edit of its own here.
 */
#include "erp/finance/FormAlterMemberMobileEdit.h"

#include "erp/finance/DmAlterMemberMobile.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "platform/base/Errors.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

TFormAlterMemberMobileEdit::TFormAlterMemberMobileEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsAlterMemberMobile"_s,
                                 .LineSource = u"DsAlterMemberMobileDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::HeadOffice,
                                             .UnApprove = TBillNodeRule::HeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own},
                                 .BillDateRightOnNode = true,
                                 .ExportWithPartner = false,
                                 .Alert = false}) {
    setObjectName(u"FormAlterMemberMobileEdit"_s);
    m_dmAlterMemberMobile = new TDmAlterMemberMobile(this);
    BindModule(m_dmAlterMemberMobile);
    // The handler button isn't created here but found by its object name, so it must exist before
    // this line; findChild gives null if the name changes.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* member =
        HeadPicker(u"ButtonSelectMemberId"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectMemberIdClick(); });
    // The card button stands beside the new number, yet it works on the member of the bill and not
    // on that field.
    QPushButton* card = HeadPicker(u"ButtonMemberBizList"_s, u"会员信息 F8"_s, Qt::Key_F8,
                                   [this] { ButtonMemberBizListClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddHeadField(1, 0, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 1, u"会员姓名"_s, HeadEdit(u"DBEditMemberName"_s, u"MemberName"_s, true), member);
    AddHeadField(2, 0, u"原手机号"_s, HeadEdit(u"DBEditOldMobile"_s, u"OldMobile"_s, true));
    // The last argument is false for the date and the new number, the two values the user enters
    // directly; the other edits show what the pickers and the module fill in.
    AddHeadField(2, 1, u"新手机号"_s, HeadEdit(u"DBEditNewMobile"_s, u"NewMobile"_s, false), card);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Room for two lines of text plus 10 pixels for the frame and margins: a line spacing of 15
    // gives a height of 40.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    // Row 3 lies under the three rows of head fields, and the memo spans the seven columns right
    // of its label.
    HeadGrid()->addWidget(note, 3, 1, 1, 7);
}

// A head alone: no lines, summary, cost tabs or code box.
void TFormAlterMemberMobileEdit::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    PageControl()->setVisible(false);
}

void TFormAlterMemberMobileEdit::ButtonSelectMemberIdClick() {
    // The picker hands over its row through the callback. The button states are refreshed after it
    // closes, whether or not a member was chosen.
    TFormSingleSelectMember::Choose(
        this, [this](TClientDataSet* Member) { m_dmAlterMemberMobile->MemberSelected(Member); });
    InnerSetButtonState();
}

void TFormAlterMemberMobileEdit::ButtonMemberBizListClick() {
    // An id made only of blanks counts as no member. The message speaks of the name because that
    // is the field the user sees empty.
    const QString member = HeadText(u"MemberId"_s).trimmed();
    if (member.isEmpty()) throw EKvoError(u"会员姓名不能空白"_s);
    // The card lives on the stack, so it must be loaded before ExecModal and is gone when this
    // method returns.
    TFormMemberOverView card(this);
    card.Open(member);
    ExecModal(card);
}
