/*
 * Edits bank bills whose lines each name an account, a category and an employee. Adding a line is
 * a chain of three pickers, and the row is appended only when all three have given a value. The
 * head's shop governs the choice of accounts, so a change of shop empties the lines. Both the shop
 * button and the shop change itself are reserved for head-office users.
 */
#include "erp/finance/FormBankAdjustEdit.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/finance/DmBankAdjust.h"
#include "erp/finance/FormSelectBank.h"
#include "erp/finance/FormSelectFinanceCategory.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/office/ExcelPrint.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Marks the shop name for users who can't change it; ShapeDialog puts it on the edit whenever the
// picker button is hidden.
const QString PaleStyle = u"background-color: #FFFFD9;"_s;

} // namespace

// Import matches on account name and category together, as one account may have several entries:
// the same account under two categories gives two different keys.
TFormBankAdjustEdit::TFormBankAdjustEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsBankAdjust"_s,
                                 .LineSource = u"DsBankAdjustDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::OwnOrHeadOffice,
                                             .Approve = TBillNodeRule::HeadOffice,
                                             .UnApprove = TBillNodeRule::HeadOffice,
                                             .Note = TBillNodeRule::Own,
                                             .Delete = TBillNodeRule::Own,
                                             .PrintWhileDirty = true},
                                 .ExportWithPartner = false,
                                 .ImportKeyFields = u"BankName;Category"_s,
                                 .ImportKeyColumn = u"银行账户"_s,
                                 .EnterAsTab = true}) {
    setObjectName(u"FormBankAdjustEdit"_s);
    m_dmBankAdjust = new TDmBankAdjust(this);
    BindModule(m_dmBankAdjust);
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    m_buttonSelectNode =
        HeadPicker(u"ButtonSelectNode"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectNodeClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    m_dbEditNodeName = HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true);
    AddHeadField(0, 2, u"门店"_s, m_dbEditNodeName, m_buttonSelectNode);
    AddHeadField(1, 0, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);
    SetLineColumns({u"BankName"_s, u"Total"_s, u"Category"_s, u"Handler"_s, u"Remark"_s},
                   {u"BankName"_s, u"Category"_s, u"Handler"_s}, {u"Total"_s});
}

// The user's rights are read here and not in the constructor, so they are applied again each time
// the dialog is shaped.
void TFormBankAdjustEdit::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    ShowLineTool(u"ToolButtonCopyPrice"_s, false);
    PageControl()->setTabVisible(1, false); // no summary
    LineGrid()->setSumFields(u"Total"_s);
    LineGrid()->setSortFields(QString());
    // Only the head office chooses the bill's shop.
    const bool headOffice = HeadOfficeUser();
    m_buttonSelectNode->setHidden(!headOffice);
    // An empty style sheet takes the pale colour off again, so the edit is right for either kind
    // of user.
    m_dbEditNodeName->setStyleSheet(headOffice ? QString() : PaleStyle);
    LineGrid()->AutoColWidth();
}

void TFormBankAdjustEdit::ButtonSelectNodeClick() {
    // The same test hides the button, but the method is public and can be called without it.
    if (!HeadOfficeUser()) return;
    TFormSelectAddressBook::Choose(
        this, u"下属门店"_s,
        [this](TClientDataSet* Row) {
            const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
            // Choosing the present shop again must stop here, since going on would delete all the
            // lines for no change.
            if (id.compare(HeadText(u"NodeId"_s), Qt::CaseInsensitive) == 0) return;
            TClientDataSet* head = CdsHead();
            if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
            head->FieldByName(u"NodeId"_s)->setAsString(id);
            head->FieldByName(u"NodeName"_s)->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
            // The lines' accounts were the old shop's.
            TClientDataSet* lines = CdsLines();
            // A half-typed line is dropped first; moving to another row would otherwise try to
            // post it, with its checks, although it is about to be deleted.
            if (lines->State() == dsEdit || lines->State() == dsInsert) lines->Cancel();
            TQuietScope quiet(lines, qsControlsOnly);
            // Each round deletes the first row, so three lines take three rounds and the loop ends
            // on an empty dataset. The quiet scope lasts until the callback returns, which spares
            // the grid a redraw for each row.
            while (!lines->IsEmpty()) {
                lines->First();
                lines->Delete();
            }
        },
        {.OnlyOnce = true, .Hide = {HeadText(u"NodeId"_s)}});
    // Runs after the picker closes in any case, as the lines may have gone and the head may now be
    // in edit mode.
    InnerSetButtonState();
}

// Both questions are asked before anything is appended, so giving up at either leaves no
// unfinished line behind. Account is the row of the calling picker and is read only after the two
// dialogs have closed, so it must still stand on the chosen account then.
void TFormBankAdjustEdit::AddAccountLine(TClientDataSet* Account) {
    QString category;
    TFormSelectFinanceCategory categories(this);
    categories.SetOnlyOnce(true);
    categories.Open();
    // The callback writes to a local by reference, which is sound because the dialog is run
    // modally and ends before the local does.
    categories.OnSelect = [&category](TClientDataSet* Row) {
        category = Row->FieldByName(u"Category"_s)->AsString();
    };
    // The text is tested as well as the result, because the dialog could be accepted without a row
    // having been selected.
    if (ExecModal(categories) != QDialog::Accepted || category.isEmpty()) return;
    QString employee;
    // The picker is given the bill's shop to start from. The name is tested only after a
    // successful choice, and an empty one also gives up the line.
    if (!TFormSelectEmployee::Choose(
            this,
            [&employee](TClientDataSet* Row) { employee = Row->FieldByName(u"EmployeeName"_s)->AsString(); },
            {.FocusedNodeId = HeadText(u"NodeId"_s), .OnlyOnce = true}) ||
        employee.isEmpty())
        return;
    TClientDataSet* lines = CdsLines();
    // The amount is left for the user to type, and AddLines then puts the cursor in that column.
    lines->Append();
    lines->FieldByName(u"BankId"_s)->setAsString(Account->FieldByName(u"BankId"_s)->AsString());
    lines->FieldByName(u"BankName"_s)->setAsString(Account->FieldByName(u"BankName"_s)->AsString());
    lines->FieldByName(u"Category"_s)->setAsString(category);
    lines->FieldByName(u"Handler"_s)->setAsString(employee);
    lines->Post();
    LineGrid()->AutoColWidth();
}

// Every account picked runs AddAccountLine inside the picker's callback, so the category and
// employee dialogs open on top of the account picker. The empty third argument means no account is
// named as the present one.
void TFormBankAdjustEdit::AddLines() {
    // One account may carry several entries: none is hidden.
    TFormSelectBank::Choose(this, HeadText(u"NodeId"_s), QString(),
                            [this](TClientDataSet* Row) { AddAccountLine(Row); });
    if (TColumn* c = LineGrid()->FindColumnByName(u"Total"_s)) LineGrid()->setSelectedIndex(c->Index());
    LineGrid()->setFocus();
    LineGrid()->AutoColWidth();
    LineGrid()->Refresh();
}

// The tab makes no difference to the export name, so its number is ignored.
QString TFormBankAdjustEdit::ExportShortName(int) const {
    return m_dmBankAdjust->ExportShortName(QString(), false);
}

// The opening balances' sample lists the shop's accounts, disabled ones too, by name.
void TFormBankAdjustEdit::FillSample(const QString& FileName) {
    // Just the opening balance has a sample; for the other type the file stays as it is.
    if (m_dmBankAdjust->BillType() != u"银行初始化单") return;
    const THourGlass hourGlass;
    TDmGlobal& g = m_dmBankAdjust->Global();
    auto sample = std::make_unique<TClientDataSet>();
    // The accounts are asked from the service afresh, filtered to the shop in the bill's head, so
    // a different shop gives a different sample. The id goes through QuotedFilterText because it
    // is put into the filter as text.
    sample->setData(
        UnpackVariant(g.RIOErpWeb()->GetBank(g.LoginId(), u"(NodeId = "_s +
                                                              QuotedFilterText(HeadText(u"NodeId"_s)) + u')'))
            .toByteArray());
    // The fields come with the data, so the label can't be set before setData. It repeats the
    // import heading 银行账户, by which the filled file is read back.
    sample->FieldByName(u"BankName"_s)->setDisplayLabel(u"银行账户"_s);
    sample->setIndexFieldNames(u"BankName"_s);
    sample->First();
    TExcelPrint print;
    // The given file is first the style and then the target, so the result overwrites it; both the
    // style and the rows must be in place before Generate.
    print.setStyleFileName(FileName);
    print.AddDetailDataset(u"明细"_s, sample.get());
    print.Generate();
    print.SaveAs(FileName);
}
