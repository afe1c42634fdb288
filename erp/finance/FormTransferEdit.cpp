/*
 * Edits a bank transfer between two shops' accounts, with its data kept in the bill's head. The
 * constructor creates and binds the data module, then lays out the head grid, placing each picker
 * button beside the box it fills. The three click methods open a picker, and its callback writes
 * the chosen id and name through SetHead, after which the button state is worked out again. The
 * receiving shop must be chosen before the receiving account, because the account list is limited
 * to that shop.
 */
#include "erp/finance/FormTransferEdit.h"

#include "erp/finance/DmTransfer.h"
#include "erp/finance/FormSelectBank.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFormTransferEdit::TFormTransferEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsTransfer"_s,
                                 .LineSource = u"DsTransferDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::HeadOffice,
                                             .UnApprove = TBillNodeRule::HeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own},
                                 .BillDateRightOnNode = true,
                                 .RightNodeField = u"ToNodeId"_s,
                                 .ExportWithPartner = false}) {
    setObjectName(u"FormTransferEdit"_s);
    m_dmTransfer = new TDmTransfer(this);
    BindModule(m_dmTransfer);
    // The base class has already made this button, so it is looked up by its object name;
    // findChild gives null if that name changes.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* toNode =
        HeadPicker(u"ButtonSelectToNode"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectToNodeClick(); });
    QPushButton* fromBank =
        HeadPicker(u"ButtonSelectFromBank"_s, u"F8"_s, Qt::Key_F8, [this] { ButtonSelectFromBankClick(); });
    QPushButton* toBank =
        HeadPicker(u"ButtonSelectToBank"_s, u"F9"_s, Qt::Key_F9, [this] { ButtonSelectToBankClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    // The sending shop gets no picker button, unlike the receiving one; only its account can be
    // chosen here.
    AddHeadField(1, 0, u"转出门店"_s, HeadEdit(u"DBEditFromNodeName"_s, u"FromNodeName"_s, true));
    AddHeadField(1, 1, u"转出账户"_s, HeadEdit(u"DBEditFromBankName"_s, u"FromBankName"_s, true), fromBank);
    AddHeadField(2, 0, u"转入门店"_s, HeadEdit(u"DBEditToNodeName"_s, u"ToNodeName"_s, true), toNode);
    AddHeadField(2, 1, u"转入账户"_s, HeadEdit(u"DBEditToBankName"_s, u"ToBankName"_s, true), toBank);
    AddHeadField(3, 0, u"金额"_s, HeadEdit(u"DBEditTotal"_s, u"Total"_s, false));
    AddHeadField(3, 1, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Room for two lines of text and 10 pixels more: a line spacing of 16 gives a height of 42.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 4, 0);
    HeadGrid()->addWidget(note, 4, 1, 1, 7);
}

void TFormTransferEdit::ShapeDialog() {
    // A transfer is entered in the head grid alone, so these parts of the bill dialog are switched
    // off.
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
}

void TFormTransferEdit::SetHead(const std::vector<std::pair<QString, QString>>& Values) {
    TClientDataSet* head = CdsHead();
    // A new bill's head is already in insert state and a changed one may be in edit, so Edit is
    // called only from other states. The method does not post; the values stay pending in the head
    // record.
    if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
    for (const auto& [field, value] : Values)
        head->FieldByName(field)->setAsString(value);
}

void TFormTransferEdit::ButtonSelectToNodeClick() {
    TFormSelectAddressBook::Choose(
        this, u"下属门店"_s,
        [this](TClientDataSet* Row) {
            const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
            // Picking the present shop again must not clear an account that was already chosen for
            // it. The ids are compared without regard to case, so {AB12} and {ab12} count as the
            // same shop.
            if (id.compare(HeadText(u"ToNodeId"_s), Qt::CaseInsensitive) == 0) return;
            // The receiving account belongs to the receiving shop.
            SetHead({{u"ToNodeId"_s, id},
                     {u"ToNodeName"_s, Row->FieldByName(u"AddressBookName"_s)->AsString()},
                     {u"ToBankId"_s, QString()},
                     {u"ToBankName"_s, QString()}});
        },
        {.OnlyOnce = true, .Hide = {HeadText(u"ToNodeId"_s)}});
    // Runs after a pick and after a picker closed without one, since the result of Choose is not
    // looked at.
    InnerSetButtonState();
}

void TFormTransferEdit::ButtonSelectFromBankClick() {
    // The list is limited to the sending shop's accounts, and the account now in the head is left
    // out of it.
    TFormSelectBank::Choose(this, HeadText(u"FromNodeId"_s), HeadText(u"FromBankId"_s),
                            [this](TClientDataSet* Row) {
                                // Id and name are set together, so the box cannot show one account
                                // while the bill keeps another.
                                SetHead({{u"FromBankId"_s, Row->FieldByName(u"BankId"_s)->AsString()},
                                         {u"FromBankName"_s, Row->FieldByName(u"BankName"_s)->AsString()}});
                            });
    InnerSetButtonState();
}

void TFormTransferEdit::ButtonSelectToBankClick() {
    const QString toNode = HeadText(u"ToNodeId"_s);
    // Checked before the picker opens, because the list is asked for by shop id and an empty one
    // names no shop.
    if (toNode.isEmpty()) throw EKvoError(u"请先选择转入门店"_s);
    TFormSelectBank::Choose(this, toNode, HeadText(u"ToBankId"_s), [this](TClientDataSet* Row) {
        SetHead({{u"ToBankId"_s, Row->FieldByName(u"BankId"_s)->AsString()},
                 {u"ToBankName"_s, Row->FieldByName(u"BankName"_s)->AsString()}});
    });
    InnerSetButtonState();
}
