/*
 * Runs the receipt and payment dialog, one form for both bill types: the module's BillType decides
 * which address book the partner comes from and which kind of balance the lines settle. The
 * partner in the head governs the lines, since AddLines offers only that partner's open balances
 * and a change of partner empties the grid. Picked rows go through AppendLine, whether chosen
 * singly or matched against a total, and CheckHeadChoices demands partner and bank account.
 */
#include "erp/finance/FormPaymentEdit.h"

#include "erp/finance/DmPayment.h"
#include "erp/finance/FormSelectBalance.h"
#include "erp/finance/FormSelectBank.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFormPaymentEdit::TFormPaymentEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsPayment"_s,
                                 .LineSource = u"DsPaymentDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::HeadOffice,
                                             .Approve = TBillNodeRule::HeadOffice,
                                             .UnApprove = TBillNodeRule::HeadOffice,
                                             .Note = TBillNodeRule::HeadOffice,
                                             .Delete = TBillNodeRule::HeadOffice,
                                             .PrintWhileDirty = true},
                                 .EnterAsTab = true}) {
    setObjectName(u"FormPaymentEdit"_s);
    m_dmPayment = new TDmPayment(this);
    BindModule(m_dmPayment);
    // This button comes from the base dialog and is found by its object name, unlike the partner
    // and bank buttons made below.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* partner =
        HeadPicker(u"ButtonSelectPartner"_s, u"F8"_s, Qt::Key_F8, [this] { ButtonSelectPartnerClick(); });
    QPushButton* bank =
        HeadPicker(u"ButtonSelectBankName"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectBankNameClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"往来单位"_s, HeadEdit(u"DBEditPartnerName"_s, u"PartnerName"_s, true), partner);
    AddHeadField(0, 2, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(1, 0, u"银行账户"_s, HeadEdit(u"DBEditBankName"_s, u"BankName"_s, true), bank);
    AddHeadField(1, 1, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    // The memo spans columns 1 to 7 beside its label in column 0; row 2 is free because the head
    // fields fill rows 0 and 1.
    HeadGrid()->addWidget(note, 2, 1, 1, 7);
    SetLineColumns({u"IncBillType"_s, u"IncSerialNo"_s, u"IncBillDate"_s, u"ShopProductName"_s,
                    u"ProductUnit"_s, u"IncQuantity"_s, u"IncRemainTotal"_s, u"DecTotal"_s, u"Remark"_s},
                   {u"IncBillType"_s, u"IncSerialNo"_s, u"IncBillDate"_s, u"ShopProductName"_s,
                    u"ProductUnit"_s, u"IncQuantity"_s, u"IncRemainTotal"_s},
                   {u"DecTotal"_s});
    SetSumColumns({u"IncBillType"_s, u"IncSerialNo"_s, u"IncBillDate"_s, u"IncRemainTotal"_s, u"DecTotal"_s});
    // Returns in fuchsia (the fields read the drawn row).
    LineGrid()->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        // Active is tested before the field is read, as the grid may be drawn while the data set
        // is closed. A quantity of -3 gives a magenta font; 0 or 3 keeps the usual colour.
        TClientDataSet* lines = CdsLines();
        if (lines->Active() && lines->FieldByName(u"IncQuantity"_s)->AsLargeInt() < 0)
            grid->Canvas().FontColor = QColor(Qt::magenta);
    };
}

void TFormPaymentEdit::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    ShowLineTool(u"ToolButtonCopyPrice"_s, false);
    ShowLineTool(u"ToolButtonImportDtl"_s, false);
    LineGrid()->setSumFields(u"IncQuantity;DecTotal"_s);
    LineGrid()->setSortFields(QString());
    SumGrid()->setSumFields(u"IncQuantity;DecTotal"_s);
    LineGrid()->AutoColWidth();
}

// The lines go out under the bill's number and partner, the summary under the number alone.
QString TFormPaymentEdit::ExportShortName(int Tab) const {
    return Bill()->ExportShortName(QString(), Tab == 0);
}

void TFormPaymentEdit::CheckHeadChoices() {
    // The partner is checked first, so when both choices are absent the user is asked for the
    // partner.
    if (HeadText(u"PartnerId"_s).isEmpty()) throw EKvoError(u"请选择往来单位"_s);
    if (HeadText(u"BankId"_s).isEmpty()) throw EKvoError(u"请选择银行账户"_s);
}

// Row and the bill's lines share these field names, which lets the loop copy by name; a field
// renamed on one side has to be renamed on the other. The line is posted at once, so each call
// leaves one complete line behind.
void TFormPaymentEdit::AppendLine(TClientDataSet* Row) {
    TClientDataSet* lines = CdsLines();
    lines->Append();
    for (const QString& f :
         {u"IncSerialNo"_s, u"ProductId"_s, u"ProductUnit"_s, u"ShopProductName"_s, u"IncBillType"_s})
        lines->FieldByName(f)->setAsString(Row->FieldByName(f)->AsString());
    lines->FieldByName(u"IncBillDate"_s)->setAsVariant(Row->FieldByName(u"IncBillDate"_s)->AsVariant());
    lines->FieldByName(u"IncQuantity"_s)->setAsInteger(int(Row->FieldByName(u"IncQuantity"_s)->AsLargeInt()));
    SetFieldMoney(lines->FieldByName(u"IncRemainTotal"_s), FieldMoney(Row->FieldByName(u"IncRemainTotal"_s)));
    // The amount settled comes from MaxDecTotal, not from the remainder, because the two can
    // differ when a total is matched. With 500.00 and 400.00 open and a total of 800.00, the
    // second line keeps a remainder of 400.00 but settles 300.00.
    SetFieldMoney(lines->FieldByName(u"DecTotal"_s), Row->FieldByName(u"MaxDecTotal"_s)->AsCurrency());
    lines->Post();
}

void TFormPaymentEdit::AddLines() {
    TFormSelectBalance picker(this);
    // The balance type follows from the bill type, and the partner in the head limits the rows to
    // what this bill may settle.
    picker.Open(TDmPayment::BalanceTypeOf(m_dmPayment->BillType()), HeadText(u"PartnerId"_s));
    TClientDataSet* lines = CdsLines();
    {
        // Lines already on the bill are taken out of the picker, so the same balance is not
        // settled twice. Bill type, serial number and product are all needed, because one source
        // bill can have several products open. The scope restores the cursor and ends before the
        // picker appends.
        TQuietScope quiet(lines, qsKeepPosition);
        for (lines->First(); !lines->Eof(); lines->Next())
            picker.HideItem(lines->FieldByName(u"IncBillType"_s)->AsString(),
                            lines->FieldByName(u"IncSerialNo"_s)->AsString(),
                            lines->FieldByName(u"ProductId"_s)->AsString());
    }
    // Each pick becomes a line straight away, so closing the picker in any manner keeps what was
    // picked before.
    picker.OnSelect = [this](TClientDataSet* Row) { AppendLine(Row); };
    ExecModal(picker);
    if (TColumn* c = LineGrid()->FindColumnByName(u"DecTotal"_s)) LineGrid()->setSelectedIndex(c->Index());
    LineGrid()->setFocus();
    LineGrid()->AutoColWidth();
}

void TFormPaymentEdit::ButtonSelectPartnerClick() {
    const QString billType = m_dmPayment->BillType();
    QString book;
    // Receipts come from customers and payments go to suppliers, so each type has its own address
    // book. Any other type raises before the picker opens and leaves the bill untouched.
    if (billType == u"收款单")
        book = u"下游批发商"_s;
    else if (billType == u"付款单")
        book = u"上游供货商"_s;
    else
        throw EKvoError(u"错误的单据类型"_s);
    TFormSelectAddressBook::Choose(this, book,
                                   [this](TClientDataSet* Row) {
                                       const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
                                       // Picking the same partner again, whatever the letter case
                                       // of its id, must return here; going on would delete lines
                                       // that are still valid.
                                       if (id.compare(HeadText(u"PartnerId"_s), Qt::CaseInsensitive) == 0)
                                           return;
                                       TClientDataSet* head = CdsHead();
                                       if (!IsEditing(head)) head->Edit();
                                       head->FieldByName(u"PartnerId"_s)->setAsString(id);
                                       head->FieldByName(u"PartnerName"_s)
                                           ->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
                                       // The lines settled the old partner's open lines.
                                       TClientDataSet* lines = CdsLines();
                                       // A line still being typed is cancelled first, so that its
                                       // unfinished values are dropped instead of posted when the
                                       // cursor moves.
                                       if (IsEditing(lines)) lines->Cancel();
                                       TQuietScope quiet(lines, qsControlsOnly);
                                       // Each pass deletes the first row until none is left, so
                                       // three lines take three passes and an empty grid takes
                                       // none.
                                       while (!lines->IsEmpty()) {
                                           lines->First();
                                           lines->Delete();
                                       }
                                   },
                                   {.OnlyOnce = true, .Hide = {HeadText(u"PartnerId"_s)}});
    InnerSetButtonState();
}

void TFormPaymentEdit::ButtonSelectBankNameClick() {
    // The present account serves twice: it is hidden from the list, and the callback compares
    // against it so that an unchanged choice does not put the head into edit mode.
    const QString current = HeadText(u"BankId"_s);
    TFormSelectBank::Choose(this, HeadText(u"NodeId"_s), current, [this, current](TClientDataSet* Row) {
        const QString id = Row->FieldByName(u"BankId"_s)->AsString();
        if (id.compare(current, Qt::CaseInsensitive) == 0) return;
        TClientDataSet* head = CdsHead();
        if (!IsEditing(head)) head->Edit();
        head->FieldByName(u"BankId"_s)->setAsString(id);
        head->FieldByName(u"BankName"_s)->setAsString(Row->FieldByName(u"BankName"_s)->AsString());
    });
    // Runs whether or not an account was picked, so the buttons match the head's state in both
    // cases.
    InnerSetButtonState();
}
