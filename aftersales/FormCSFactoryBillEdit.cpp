/*
 * Builds the two dialogs of the manufacturer's bills, sending orders out and taking them back,
 * from one shared body. Each subclass constructor creates its data module and passes it to
 * BindFactoryModule with its line columns, and that call lays out the common head fields. After
 * that the user's actions go through the module: the factory picker calls SetFactory, and the
 * order picker is opened on OrderFilter and feeds AppendOrder. Head fields a subclass adds must
 * use grid cells the shared layout leaves free.
 */
#include "aftersales/FormCSFactoryBillEdit.h"

#include "aftersales/DmCSFromCustom.h"
#include "aftersales/DmCSFromFactory.h"
#include "aftersales/DmCSToFactory.h"
#include "aftersales/FormSelectCSFromCustom.h"
#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormExportData.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Save, approve and delete follow the Own rule, while undoing an approval and changing the note
// follow OwnOrHeadOffice. The two source names and the object name come from the subclass, so both
// bills share this one set of rules.
TFormCSFactoryBillEdit::TFormCSFactoryBillEdit(QWidget* Parent, const QString& Name,
                                               const QString& HeadSource, const QString& LineSource)
    : TFormBillEditBase(Parent, {.HeadSource = HeadSource,
                                 .LineSource = LineSource,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::Own,
                                             .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own},
                                 // No code box takes Enter here: it moves on, as in the bills of money.
                                 .EnterAsTab = true}) {
    setObjectName(Name);
}

// Must run in the subclass constructor before anything else uses m_factoryBill, which is null
// until then. The module is kept here under its factory type for SetFactory, OrderFilter and
// AppendOrder, and is also bound to the base.
void TFormCSFactoryBillEdit::BindFactoryModule(TDmCSFactoryBill* Module, const QStringList& LineColumns,
                                               const QStringList& Editable) {
    m_factoryBill = Module;
    BindModule(Module);
    // The lookup may find no such button, hence the test before hiding it.
    if (auto* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s)) handler->setVisible(false);
    QPushButton* factory =
        HeadPicker(u"ButtonSelectFactory"_s, u"F6"_s, Qt::Key_F6, [this] { ButtonSelectFactoryClick(); });
    AddHeadField(0, 0, u"厂家"_s, HeadEdit(u"DBEditFactoryName"_s, u"FactoryName"_s, true), factory);
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(1, 0, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddHeadField(1, 1, u"仓库联系人"_s, HeadEdit(u"DBEditLinkMan"_s, u"LinkMan"_s, true));
    AddHeadField(1, 2, u"仓库手机"_s, HeadEdit(u"DBEditMobile"_s, u"Mobile"_s, true));
    AddHeadField(2, 0, u"地址"_s, HeadEdit(u"DBEditFactoryAddr"_s, u"FactoryAddr"_s, true));
    // The note is two text lines high plus 10 pixels. It is placed on the grid by hand because it
    // spans columns 1 to 7 of row 3, beside its label in column 0.
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    HeadGrid()->addWidget(note, 3, 1, 1, 7);
    // Whatever is not named in Editable becomes read only, so a column added to LineColumns alone
    // cannot be typed into. The send bill has ten columns and one editable, which leaves nine read
    // only; the return bill has twelve and three, which leaves nine as well.
    QStringList readOnly;
    for (const QString& c : LineColumns)
        if (!Editable.contains(c)) readOnly << c;
    SetLineColumns(LineColumns, readOnly, Editable);
}

// Switches off the parts of the base dialog these bills do not use. An override has to call this
// one too, or those parts stay as the base left them.
void TFormCSFactoryBillEdit::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    SetSumTabVisible(false);
    SetCopyPriceVisible(false);
    ShowLineTool(u"ToolButtonImportDtl"_s, false);
}

// Without an open head row there is no record to take the factory, so the click does nothing.
void TFormCSFactoryBillEdit::ButtonSelectFactoryClick() {
    if (!CdsHead()->Active() || CdsHead()->IsEmpty()) return;
    // The bill's present FactoryId goes in as the Hide list.
    TFormSelectAddressBook::Choose(this, AddressBookVendor,
                                   [this](TClientDataSet* Row) { m_factoryBill->SetFactory(Row); },
                                   {.Hide = {HeadText(u"FactoryId"_s)}});
    InnerSetButtonState();
}

// Tests the id and not the name shown, so the factory has to come from the picker. The exception
// stops the action that asked for the check.
void TFormCSFactoryBillEdit::CheckHeadChoices() {
    if (HeadText(u"FactoryId"_s).isEmpty()) throw EKvoError(u"请先选择厂家名称"_s);
}

// The filter is read once, when the picker opens. OnSelect has to be set before ExecModal, as
// picks arrive while the picker runs; the picker lives on the stack until then, so its callback
// cannot outlast this dialog.
void TFormCSFactoryBillEdit::AddLines() {
    TFormSelectCSFromCustom picker(this);
    picker.Open(m_factoryBill->OrderFilter());
    picker.OnSelect = [this](TClientDataSet* Row) { m_factoryBill->AppendOrder(Row); };
    ExecModal(picker);
}

// Serial number X1 and factory ABC give "X1(ABC)" before SafeFileName treats it. The tab makes no
// difference.
QString TFormCSFactoryBillEdit::ExportShortName(int Tab) const {
    Q_UNUSED(Tab)
    return TFormExportData::SafeFileName(HeadText(u"SerialNo"_s) + u'(' + HeadText(u"FactoryName"_s) + u')');
}

// ------------------------------------------------------------------------------- send bill

TFormCSToFactoryEdit::TFormCSToFactoryEdit(QWidget* Parent)
    : TFormCSFactoryBillEdit(Parent, u"FormCSToFactoryEdit"_s, u"DsCSToFactory"_s, u"DsCSToFactoryDtl"_s) {
    // Kept under its own type because ShapeDialog asks it for the recent freight companies.
    m_dmCSToFactory = new TDmCSToFactory(this);
    BindFactoryModule(m_dmCSToFactory,
                      {u"CSFromCustomSerialNo"_s, u"ProductBrand"_s, u"ProductName"_s, u"UniqueCode"_s,
                       u"CustomName"_s, u"CustomTel"_s, u"Guarantee"_s, u"FaultDiscribe"_s,
                       u"FromCustomNote"_s, u"Remark"_s},
                      {u"Remark"_s});
    // Free text lets the user enter a company that is not among the recent ones.
    auto* company = MakeDB<TDBComboBox>(u"DBComboBoxFreightCompanyName"_s, u"FreightCompanyName"_s);
    company->setFreeText(true);
    // The shared layout fills only the first place of row 2, so the freight company and number
    // take the second and third.
    AddHeadField(2, 1, u"快递公司"_s, company);
    QPushButton* track = HeadPicker(u"SpeedButtonExpressInfo"_s, u"查询快递进度"_s, 0,
                                    [this] { SpeedButtonExpressInfoClick(); });
    AddHeadField(2, 2, u"快递单号"_s, HeadEdit(u"DBEditFreightSerialNo"_s, u"FreightSerialNo"_s, false),
                 track);
    // The waybill prints whatever the bill's state, before the goods leave.
    AddShippingPrintMenu(false, u"售后返厂快递单"_s);
}

// The base part runs first, then the list of companies is filled each time the dialog is shaped,
// not once in the constructor.
void TFormCSToFactoryEdit::ShapeDialog() {
    TFormCSFactoryBillEdit::ShapeDialog();
    if (auto* company = findChild<TDBComboBox*>(u"DBComboBoxFreightCompanyName"_s))
        company->setItems(m_dmCSToFactory->GetRecentFreightCompanyName());
}

// ------------------------------------------------------------------------------- return bill

TFormCSFromFactoryEdit::TFormCSFromFactoryEdit(QWidget* Parent)
    : TFormCSFactoryBillEdit(Parent, u"FormCSFromFactoryEdit"_s, u"DsCSFromFactory"_s,
                             u"DsCSFromFactoryDtl"_s) {
    // The fee, the new code and the remark are what can be entered on returned lines; the other
    // columns repeat the order. No typed pointer is kept, as this class calls nothing special on
    // its module.
    BindFactoryModule(new TDmCSFromFactory(this),
                      {u"CSFromCustomSerialNo"_s, u"ProductBrand"_s, u"ProductName"_s, u"UniqueCode"_s,
                       u"CustomName"_s, u"CustomTel"_s, u"Guarantee"_s, u"FaultDiscribe"_s,
                       u"FromCustomNote"_s, u"FactoryFee"_s, u"NewUniqueCode"_s, u"Remark"_s},
                      {u"FactoryFee"_s, u"NewUniqueCode"_s, u"Remark"_s});
}
