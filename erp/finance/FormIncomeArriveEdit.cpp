/*
 * Runs the dialog that books takings in transit into a bank account of the bill's shop. The
 * constructor binds the data module and lays out the head fields and line columns, and ShapeDialog
 * trims the shared bill dialog to what this bill uses. Head and lines live in the module's data
 * sets: the bank picker writes BankId and BankName to the head, AddLines passes each picked row to
 * the module, and the bound controls show the result. CheckHeadChoices refuses a head without a
 * bank account.
 */
#include "erp/finance/FormIncomeArriveEdit.h"

#include "erp/finance/DmIncomeArrive.h"
#include "erp/finance/FormSelectBank.h"
#include "erp/finance/FormSelectOnwayIncome.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DataModule.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFormIncomeArriveEdit::TFormIncomeArriveEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsIncomeArrive"_s,
                                 .LineSource = u"DsIncomeArriveDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::HeadOffice,
                                             .Approve = TBillNodeRule::HeadOffice,
                                             .UnApprove = TBillNodeRule::HeadOffice,
                                             .Note = TBillNodeRule::HeadOffice,
                                             .Delete = TBillNodeRule::HeadOffice,
                                             .PrintWhileDirty = true},
                                 .ExportWithPartner = false}) {
    setObjectName(u"FormIncomeArriveEdit"_s);
    m_dmIncomeArrive = new TDmIncomeArrive(this);
    BindModule(m_dmIncomeArrive);
    // The handler button is not made here but looked up by its object name, so a different name in
    // the base dialog would leave this pointer null.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* bank =
        HeadPicker(u"ButtonSelectBankName"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectBankNameClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"银行账户"_s, HeadEdit(u"DBEditBankName"_s, u"BankName"_s, true), bank);
    AddHeadField(1, 0, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 1, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Room for two lines of text plus 10 pixels for the frame: a line spacing of 16 gives 2 * 16 +
    // 10 = 42.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);
    SetLineColumns({u"PartnerName"_s, u"IncBillDate"_s, u"IncSerialNo"_s, u"PayType"_s, u"IncRemainTotal"_s,
                    u"DecTotal"_s, u"Remark"_s},
                   {u"PartnerName"_s, u"IncBillDate"_s, u"IncSerialNo"_s, u"PayType"_s, u"IncRemainTotal"_s},
                   {u"DecTotal"_s});
}

void TFormIncomeArriveEdit::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    ShowLineTool(u"ToolButtonCopyPrice"_s, false);
    ShowLineTool(u"ToolButtonImportDtl"_s, false);
    PageControl()->setTabVisible(1, false); // no summary
    LineGrid()->setSumFields(u"DecTotal"_s);
    LineGrid()->setSortFields(QString());
    LineGrid()->AutoColWidth();
}

void TFormIncomeArriveEdit::CheckHeadChoices() {
    // BankId is tested rather than the shown name, because the id is what
    // ButtonSelectBankNameClick compares to recognise the account.
    if (HeadText(u"BankId"_s).isEmpty()) throw EKvoError(u"请选择银行账户"_s);
}

void TFormIncomeArriveEdit::AddLines() {
    TFormSelectOnwayIncome picker(this);
    picker.Open();
    TClientDataSet* lines = CdsLines();
    {
        // A line is known by serial number and pay type together; by the number alone, one pay
        // type of a takings bill would stand for its others. The walk moves the cursor, hence the
        // scope that keeps the position, and the braces end it before the picker starts appending.
        TQuietScope quiet(lines, qsKeepPosition);
        for (lines->First(); !lines->Eof(); lines->Next())
            picker.HideItem(lines->FieldByName(u"IncSerialNo"_s)->AsString(),
                            lines->FieldByName(u"PayType"_s)->AsString());
    }
    // Rows are appended while the picker is still open, so its modal result is not needed
    // afterwards.
    picker.OnSelect = [this](TClientDataSet* Row) { m_dmIncomeArrive->AppendOnway(Row); };
    ExecModal(picker);
    if (TColumn* c = LineGrid()->FindColumnByName(u"DecTotal"_s)) LineGrid()->setSelectedIndex(c->Index());
    LineGrid()->setFocus();
    LineGrid()->AutoColWidth();
}

void TFormIncomeArriveEdit::ButtonSelectBankNameClick() {
    const QString current = HeadText(u"BankId"_s);
    TFormSelectBank::Choose(this, HeadText(u"NodeId"_s), current, [this, current](TClientDataSet* Row) {
        const QString id = Row->FieldByName(u"BankId"_s)->AsString();
        // GUID text may differ in letter case, so the ids are compared without it. Choosing the
        // same account returns before Edit, which leaves an unchanged head out of edit mode.
        if (id.compare(current, Qt::CaseInsensitive) == 0) return;
        TClientDataSet* head = CdsHead();
        if (!IsEditing(head)) head->Edit();
        head->FieldByName(u"BankId"_s)->setAsString(id);
        head->FieldByName(u"BankName"_s)->setAsString(Row->FieldByName(u"BankName"_s)->AsString());
    });
    InnerSetButtonState();
}

QString TFormIncomeArriveEdit::ExportShortName(int) const {
    return m_dmIncomeArrive->ExportShortName(QString(), false);
}
