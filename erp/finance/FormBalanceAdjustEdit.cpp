/*
 * Edits bills that set or adjust balances with partners, one line per partner. The module's bill
 * type steers the dialog: it decides which address book the partners come from, whether a bank
 * account is shown and demanded, and whether an import sample can be written. Picked partners and
 * accounts are written straight into the line and head datasets, the id always beside the name.
 * The type must therefore be known before the dialog is shaped or a picker is opened.
 */
#include "erp/finance/FormBalanceAdjustEdit.h"

#include "core/DmGlobal.h"
#include "erp/finance/DmBalanceAdjust.h"
#include "erp/finance/FormSelectBank.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/office/ExcelPrint.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace Qt::StringLiterals;

// Imported rows are matched by partner name under the heading 往来单位, the same heading that
// FillSample gives its single column, so a filled sample can be imported again.
TFormBalanceAdjustEdit::TFormBalanceAdjustEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsBalanceAdjust"_s,
                                 .LineSource = u"DsBalanceAdjustDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::HeadOffice,
                                             .Approve = TBillNodeRule::HeadOffice,
                                             .UnApprove = TBillNodeRule::HeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::HeadOffice,
                                             .PrintWhileDirty = true},
                                 .ExportWithPartner = false,
                                 .ImportKeyFields = u"PartnerName"_s,
                                 .ImportKeyColumn = u"往来单位"_s,
                                 .EnterAsTab = true}) {
    setObjectName(u"FormBalanceAdjustEdit"_s);
    m_dmBalanceAdjust = new TDmBalanceAdjust(this);
    BindModule(m_dmBalanceAdjust);
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    m_buttonSelectBank =
        HeadPicker(u"ButtonSelectBankName"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectBankNameClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    m_dbEditBankName = HeadEdit(u"DBEditBankName"_s, u"BankName"_s, true);
    AddHeadField(0, 2, u"银行账户"_s, m_dbEditBankName, m_buttonSelectBank);
    m_labelBank = nullptr;
    // AddHeadField makes the label itself and doesn't hand it back here, so it is found as the
    // label whose buddy is the bank edit. This has to follow AddHeadField; without a match the
    // pointer stays null, which ShapeDialog allows for.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->buddy() == m_dbEditBankName) m_labelBank = l;
    AddHeadField(1, 0, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 1, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);
    SetLineColumns({u"PartnerName"_s, u"Total"_s, u"Remark"_s}, {u"PartnerName"_s}, {u"Total"_s});
}

void TFormBalanceAdjustEdit::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    ShowLineTool(u"ToolButtonCopyPrice"_s, false);
    PageControl()->setTabVisible(1, false); // no summary
    LineGrid()->setSumFields(u"Total"_s);
    LineGrid()->setSortFields(QString());
    // The account belongs to advances only.
    const bool advance = TDmBalanceAdjust::IsAdvance(m_dmBalanceAdjust->BillType());
    // Label, edit and button are switched together, so that no label or button is left standing
    // beside a hidden field.
    m_dbEditBankName->setVisible(advance);
    m_buttonSelectBank->setVisible(advance);
    if (m_labelBank) m_labelBank->setVisible(advance);
    LineGrid()->AutoColWidth();
}

// Only advances need an account. For the other types the field is hidden, so demanding it would
// stop the user with an error he couldn't clear.
void TFormBalanceAdjustEdit::CheckHeadChoices() {
    if (TDmBalanceAdjust::IsAdvance(m_dmBalanceAdjust->BillType()) && HeadText(u"BankId"_s).isEmpty())
        throw EKvoError(u"请选择银行账户"_s);
}

void TFormBalanceAdjustEdit::AddLines() {
    const QString book = TDmBalanceAdjust::PartnerBookOf(m_dmBalanceAdjust->BillType(), u"错误的类别: "_s);
    TClientDataSet* lines = CdsLines();
    QStringList hide;
    {
        // Collecting the ids moves through the lines, so the scope is asked to keep the current
        // row. The inner braces end it before the picker opens, and the lines added there are no
        // longer under it.
        TQuietScope quiet(lines, qsKeepPosition);
        for (lines->First(); !lines->Eof(); lines->Next())
            hide << lines->FieldByName(u"PartnerId"_s)->AsString();
    }
    // Several partners in one visit, each a line with the type's default amount.
    TFormSelectAddressBook::Choose(
        this, book,
        [lines](TClientDataSet* Row) {
            // Runs for each partner picked while the dialog stays open, and posts at once so that
            // each gets a row of its own. The amount isn't set here. The Hide list was built
            // before the picker opened, so it holds the partners already on the bill and not those
            // added during this visit.
            lines->Append();
            lines->FieldByName(u"PartnerId"_s)->setAsString(Row->FieldByName(u"AddressBookId"_s)->AsString());
            lines->FieldByName(u"PartnerName"_s)
                ->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
            lines->Post();
        },
        {.OnlyOnce = false, .Hide = hide});
    // The amount is what remains to be typed, so the cursor is put in that column. The lookup can
    // give null, hence the test.
    if (TColumn* c = LineGrid()->FindColumnByName(u"Total"_s)) LineGrid()->setSelectedIndex(c->Index());
    LineGrid()->setFocus();
    LineGrid()->AutoColWidth();
    LineGrid()->Refresh();
}

void TFormBalanceAdjustEdit::ButtonSelectBankNameClick() {
    // The method is public, so it repeats the type test of ShapeDialog and doesn't rely on the
    // hidden button alone.
    if (!TDmBalanceAdjust::IsAdvance(m_dmBalanceAdjust->BillType())) return;
    const QString current = HeadText(u"BankId"_s);
    TFormSelectBank::Choose(this, HeadText(u"NodeId"_s), current, [this, current](TClientDataSet* Row) {
        const QString id = Row->FieldByName(u"BankId"_s)->AsString();
        // Picking the present account again, even with its id in another letter case, leaves the
        // head untouched, so the bill isn't put into edit mode for nothing.
        if (id.compare(current, Qt::CaseInsensitive) == 0) return;
        TClientDataSet* head = CdsHead();
        if (!IsEditing(head)) head->Edit();
        // The id is what CheckHeadChoices tests and the name is what the edit shows; setting one
        // without the other would show an account that isn't the stored one.
        head->FieldByName(u"BankId"_s)->setAsString(id);
        head->FieldByName(u"BankName"_s)->setAsString(Row->FieldByName(u"BankName"_s)->AsString());
    });
    InnerSetButtonState();
}

// The tab number is ignored: the name is the same whichever tab is exported.
QString TFormBalanceAdjustEdit::ExportShortName(int) const {
    return m_dmBalanceAdjust->ExportShortName(QString(), false);
}

// The opening balances' samples list every partner of the book, by name.
void TFormBalanceAdjustEdit::FillSample(const QString& FileName) {
    const QString type = m_dmBalanceAdjust->BillType();
    // Any other type returns here, before the file is touched.
    if (type != u"应收初始化单" && type != u"应付初始化单") return;
    const QString book = TDmBalanceAdjust::PartnerBookOf(type, u"错误的往来单位类别："_s);
    const THourGlass hourGlass;
    auto sample = std::make_unique<TClientDataSet>();
    sample->AddField(ftWideString, u"AddressBookName"_s, 60)->setDisplayLabel(u"往来单位"_s);
    sample->CreateDataSet();
    // The rows exist only to be printed, so no change log is kept for them.
    sample->setLogChanges(false);
    TDmGlobal& g = m_dmBalanceAdjust->Global();
    // Every book other than 下游批发商 is read from the vendors. The dataset belongs to the global
    // modules and not to this dialog, so the walk below must not leave it on a different row.
    TClientDataSet* partners = (book == u"下游批发商" ? g.DmCustom() : g.DmVendor())->CdsAddressBook();
    {
        TQuietScope quiet(partners, qsKeepPosition);
        for (partners->First(); !partners->Eof(); partners->Next()) {
            sample->Append();
            sample->FieldByName(u"AddressBookName"_s)
                ->setAsString(partners->FieldByName(u"AddressBookName"_s)->AsString());
            sample->Post();
        }
    }
    // The order is set after the rows are in, so the sort isn't kept up on every post. First then
    // leaves the last appended row and starts the output at the top.
    sample->setIndexFieldNames(u"AddressBookName"_s);
    sample->First();
    TExcelPrint print;
    // The same file is style and target, so saving replaces the template with the filled sample.
    // The style and the dataset must both be set before Generate. The printer gets a bare pointer
    // to the rows, which are declared before it and so outlive it.
    print.setStyleFileName(FileName);
    print.AddDetailDataset(u"明细"_s, sample.get());
    print.Generate();
    print.SaveAs(FileName);
}
