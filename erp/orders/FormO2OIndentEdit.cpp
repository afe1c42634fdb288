/*
 * Runs the edit dialog of a member's retail order on top of the bill dialog base. The constructor
 * binds the data module and lays out head, lines and delivery tab; ShapeDialog then hides what an
 * order does not use and keeps the shop picker for head office users. Choosing and showing the
 * member is left to the base, while the shop is written into the head here. Member and delivery
 * mode must be filled before the head checks pass, and a picked product enters the lines at the
 * retail price looked up for it.
 */
#include "erp/orders/FormO2OIndentEdit.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProductRetailPrice.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/orders/DmO2OIndent.h"
#include "erp/orders/OrderDialogs.h"
#include "erp/workspace/FormSelectProduct.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

TFormO2OIndentEdit::TFormO2OIndentEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsO2OIndent"_s,
                                 .LineSource = u"DsO2OIndentDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Any,
                                             .Approve = TBillNodeRule::Any,
                                             .UnApprove = TBillNodeRule::Any,
                                             .Note = TBillNodeRule::Any,
                                             .Delete = TBillNodeRule::Any},
                                 .BillDateRightOnNode = true,
                                 .ImportKeyFields = u"ProductCode"_s,
                                 .Order = true}) {
    setObjectName(u"FormO2OIndentEdit"_s);
    m_dmO2OIndent = new TDmO2OIndent(this);
    BindModule(m_dmO2OIndent);

    // Looked up by object name among the children that exist already; a changed name would give
    // null here, not a compile error.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* member =
        HeadPicker(u"ButtonSelectMember"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectMemberClick(); });
    QPushButton* card = HeadPicker(u"ButtonMemberBizList"_s, u"会员信息 F8"_s, Qt::Key_F8,
                                   [this] { ButtonMemberBizListClick(); });
    m_buttonSelectNode =
        HeadPicker(u"ButtonSelectNode"_s, u"F9"_s, Qt::Key_F9, [this] { ButtonSelectNodeClick(); });
    // One of two fixed choices. CheckHeadChoices and CheckImportChoices both refuse an order where
    // it is still empty.
    auto* deliver = MakeDB<TDBComboBox>(u"DBComboBoxDeliverMode"_s, u"DeliverMode"_s);
    deliver->setItems({u"到店取货"_s, u"快递发货"_s});
    AddHeadField(0, 0, u"会员手机号"_s, HeadEdit(u"DBEditMobile"_s, u"Mobile"_s, true), member);
    AddHeadField(0, 1, u"会员姓名"_s, HeadEdit(u"DBEditMemberName"_s, u"MemberName"_s, true), card);
    AddHeadField(0, 2, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(1, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(1, 1, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true), m_buttonSelectNode);
    AddHeadField(2, 0, u"交付方式"_s, deliver);
    AddHeadField(2, 1, u"在线支付"_s, HeadEdit(u"DBEditPayState"_s, u"PayState"_s, true));
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Two text lines plus 10 pixels: a line spacing of 18 gives a height of 46.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    HeadGrid()->addWidget(note, 3, 1, 1, 7);

    SetLineColumns(
        {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s, u"ProductUnit"_s, u"Quantity"_s,
         u"Price"_s, u"Total"_s, u"ExecuteQuantity"_s},
        {u"ProductType"_s, u"ShopProductName"_s, u"ProductUnit"_s, u"Total"_s, u"ExecuteQuantity"_s},
        {u"Quantity"_s, u"Price"_s});

    AddDeliveryTab({.Name = u"OutStockDtl"_s, .Prefix = u"Out"_s});
}

void TFormO2OIndentEdit::ShapeDialog() {
    SetSumTabVisible(false);
    SetCostTabsVisible(false);
    SetCodeBoxVisible(false);
    SetCopyPriceVisible(false);
    LineGrid()->setSumFields(u"Quantity;Total"_s);
    LineGrid()->setSortFields(QString());
    // Other users still see the shop's name in the head; just the button to change it goes.
    m_buttonSelectNode->setVisible(HeadOfficeUser());
}

// The member is tested first, so an order lacking both asks for the member before the delivery
// mode.
void TFormO2OIndentEdit::CheckHeadChoices() {
    if (HeadText(u"MemberId"_s).isEmpty()) throw EKvoError(u"请先选择会员手机号"_s);
    if (HeadText(u"DeliverMode"_s).isEmpty()) throw EKvoError(u"请先输入交付方式"_s);
}

// Tests the same two fields as CheckHeadChoices, with a different wording for the member. A
// further required head field has to be added to both methods to hold for imports as well.
void TFormO2OIndentEdit::CheckImportChoices() {
    if (HeadText(u"MemberId"_s).isEmpty()) throw EKvoError(u"请先输入会员手机号"_s);
    if (HeadText(u"DeliverMode"_s).isEmpty()) throw EKvoError(u"请先输入交付方式"_s);
}

// The chosen row goes through MemberSelected, which is public, so a member found in another way
// can be taken into the head by the same step.
void TFormO2OIndentEdit::ButtonSelectMemberClick() {
    SelectHeadMember([this](TClientDataSet* Member) { MemberSelected(Member); });
}

void TFormO2OIndentEdit::MemberSelected(TClientDataSet* Member) {
    TakeHeadMember(Member);
}

void TFormO2OIndentEdit::ButtonMemberBizListClick() {
    ShowHeadMemberCard();
}

void TFormO2OIndentEdit::ButtonSelectNodeClick() {
    TFormSelectAddressBook::Choose(
        this, u"下属门店"_s,
        [this](TClientDataSet* Row) {
            TClientDataSet* head = CdsHead();
            const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
            // Choosing the shop the head already has, in whatever letter case its id comes,
            // changes nothing and does not start an edit.
            if (id.compare(HeadText(u"NodeId"_s), Qt::CaseInsensitive) == 0) return;
            // Fields can be set only while the record is in an edit state; a head being edited
            // already is left as it is.
            if (!IsEditing(head)) head->Edit();
            head->FieldByName(u"NodeId"_s)->setAsString(id);
            head->FieldByName(u"NodeName"_s)->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
        },
        {.OnlyOnce = true, .Hide = {HeadText(u"NodeId"_s)}});
    // Refreshes the buttons after the chooser returns, also when no shop was taken.
    InnerSetButtonState();
}

// Hides the products already ordered from the picker, so that it offers just those not yet on the
// order, and enters a line for each one picked.
void TFormO2OIndentEdit::AddLines() {
    QStringList held;
    TClientDataSet* lines = CdsLines();
    {
        // Ends with its braces, before the picker opens and starts adding lines to the same set.
        TQuietScope quiet(lines, qsKeepPosition);
        for (lines->First(); !lines->Eof(); lines->Next())
            held << lines->FieldByName(u"ProductId"_s)->AsString();
    }
    TFormSelectProduct::Choose(this,
                               [this](TClientDataSet* Row) {
                                   TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
                                   // Overrides the product's own setting, so that even a product
                                   // with unique codes is ordered by plain quantity.
                                   p.HasUniqueCode = u"无唯一码"_s;
                                   // Made anew for each picked product and destroyed when the
                                   // callback ends, so it does not pile up under the dialog that
                                   // owns it.
                                   TDmProductRetailPrice prices(this);
                                   InputLines(p, prices.PriceOf(p.ProductId), true, false);
                               },
                               {.OnlyOnce = false, .Hide = held});
    // Follows the whole picking, once, however many products were added.
    LinesAdded();
}

// The name does not depend on the tab; it carries the member's name in brackets.
QString TFormO2OIndentEdit::ExportShortName(int Tab) const {
    Q_UNUSED(Tab)
    return m_dmO2OIndent->ExportShortName(u"("_s + HeadText(u"MemberName"_s) + u')', false);
}
