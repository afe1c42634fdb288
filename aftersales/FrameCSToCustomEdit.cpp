/*
 * Runs the pick-up step of a work order: date, handler, fee taken and the payments that cover it.
 * Open loads the record, or starts a new one, and fills the read-only boxes from the dialog's
 * joint row, which also decides the panels shown. Payments need a saved pick-up:
 * ButtonAddPayTypeClick saves first if necessary, PayTypeSelected adds the line, and the normal
 * save follows. InnerSetButtonState derives every button from the record's state, the order's
 * progress, the shop and pending changes, and it runs again after each of these steps.
 */
#include "aftersales/FrameCSToCustomEdit.h"

#include "aftersales/DmCSFix.h"
#include "aftersales/DmCSToCustom.h"
#include "aftersales/FormCSEdit.h"
#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "erp/workspace/FormCashCalc.h"
#include "erp/workspace/FormInputPayTotal.h"
#include "erp/workspace/FormSelectPayType.h"
#include "erp/workspace/FormWeixinPayAuthCode.h"
#include "platform/base/Errors.h"
#include "platform/data/Bcd.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/DBDateTimePicker.h"
#include "toolkit/FormPrint.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// These texts are compared with the PayType values: the first finds the line for the change
// calculator, the second selects payment by code.
const QString CashPay = u"现金"_s;
const QString WeixinPay = u"对公微信"_s;

// A plain edit without a data source, so its text stays as it is until Open sets it again.
QLineEdit* ReadOnlyEdit(QWidget* Parent, const QString& Name) {
    auto* e = MakeNamed<QLineEdit>(Parent, Name);
    e->setReadOnly(true);
    return e;
}

} // namespace

TFrameCSToCustomEdit::TFrameCSToCustomEdit(TFormCSEdit* Dialog)
    : TFrameCSStepBase(Dialog, new TDmCSToCustom(Dialog), u"DsCSToCustom"_s) {
    // The base class needs the module before this page exists as a widget, so the module is
    // created with the dialog as its parent. The cast holds because this constructor made the
    // object.
    m_dmCSToCustom = static_cast<TDmCSToCustom*>(Module());
    // From here the page owns the module, which is deleted along with it.
    m_dmCSToCustom->setParent(this);
    // No 新建 button is asked for, because Open itself starts the record when there is none.
    AddRecordButtons({.Print = true});

    auto* grid = new QGridLayout;
    m_dbEditToCustomDate = MakeDB<TDBDateTimePicker>(u"DBDateTimePickerToCustomDate"_s, u"ToCustomDate"_s);
    AddField(grid, 0, 0, u"取机日期"_s, m_dbEditToCustomDate);
    m_editNewUniqueCode = ReadOnlyEdit(this, u"EditNewUniqueCode"_s);
    AddField(grid, 0, 1, u"新唯一码"_s, m_editNewUniqueCode);
    m_labelNewUniqueCode = MakeLabel(this, u"请仔细核对实物和新唯一码是否相一致"_s, u"LabelNewUniqueCode"_s);
    m_labelNewUniqueCode->setStyleSheet(u"color: red;"_s);
    // Cells 0 to 3 are taken by the two caption and control pairs, so the warning goes into cell
    // 4, beside the new code.
    grid->addWidget(m_labelNewUniqueCode, 0, 4);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setWantReturns(false);
    note->setMaximumHeight(50);
    AddField(grid, 1, 0, u"取机备注"_s, note);
    Body()->addLayout(grid);

    m_panelFix = MakeNamed<QWidget>(this, u"PanelFix"_s);
    auto* fix = new QHBoxLayout(m_panelFix);
    // Open finds these boxes by their object names, so a name changed here must be changed there
    // too.
    for (const auto& [name, caption] : {std::pair{u"EditLaborFee"_s, u"人工费用"_s},
                                        {u"EditUsePartFee"_s, u"配件费用"_s},
                                        {u"EditFixTotal"_s, u"合计费用"_s}}) {
        fix->addWidget(MakeLabel(m_panelFix, caption));
        // Amounts stand at the right, as 实收费用 below does.
        QLineEdit* amount = ReadOnlyEdit(m_panelFix, name);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fix->addWidget(amount);
    }
    Body()->addWidget(m_panelFix);
    m_panelFactory = MakeNamed<QWidget>(this, u"PanelFactory"_s);
    auto* factory = new QHBoxLayout(m_panelFactory);
    factory->addWidget(MakeLabel(m_panelFactory, u"厂家收费"_s));
    QLineEdit* factoryFee = ReadOnlyEdit(m_panelFactory, u"EditFactoryFee"_s);
    factoryFee->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    factory->addWidget(factoryFee);
    factory->addStretch(1);
    Body()->addWidget(m_panelFactory);

    auto* fee = new QGridLayout;
    AddField(fee, 0, 0, u"实收费用"_s, MakeDB<TDBEdit>(u"DBEditRealFee"_s, u"RealFee"_s));
    auto* handler = MakeDB<TDBEdit>(u"DBEditHandler"_s, u"Handler"_s);
    // The name cannot be typed; it is set through the employee picker.
    handler->setReadOnly(true);
    auto* pick =
        MakeButton(this, u"ButtonSelectHandler"_s, u"F6"_s, this, [this] { ButtonSelectHandlerClick(); });
    // This button is not made by AddToolButton, so its key has to be registered separately.
    BindKey(Qt::Key_F6, pick);
    AddField(fee, 0, 1, u"经手人"_s, handler, pick, true);
    Body()->addLayout(fee);

    m_panelPay = MakeNamed<QWidget>(this, u"PanelPay"_s);
    auto* payLayout = new QVBoxLayout(m_panelPay);
    auto* bar = MakeNamed<QToolBar>(m_panelPay, u"ToolBarPay"_s);
    AddToolButton(
        u"ButtonAddPayType"_s, u"添加支付方式 F9"_s, [this] { ButtonAddPayTypeClick(); }, Qt::Key_F9, bar);
    AddToolButton(
        u"ButtonDeletePayType"_s, u"删除支付方式"_s, [this] { ButtonDeletePayTypeClick(); }, 0, bar);
    AddToolButton(
        u"ButtonCashCalc"_s, u"现金找零计算器 F10"_s, [this] { ButtonCashCalcClick(); }, Qt::Key_F10, bar);
    payLayout->addWidget(bar);
    m_dsPay = new TDataSource(this);
    m_dsPay->setObjectName(u"DsCSToCustomPay"_s);
    // The payment set is attached once, and later calls to Open refill it through the module.
    m_dsPay->setDataSet(m_dmCSToCustom->CdsCSToCustomPay());
    m_payGrid = MakeNamed<TSumDBGrid>(m_panelPay, u"SumDBGridPay"_s);
    m_payGrid->setDataSource(m_dsPay);
    // The kind of payment is fixed once the line exists, while the amount column is not made
    // read-only.
    m_payGrid->AddColumn(u"PayType"_s)->setReadOnly(true);
    m_payGrid->AddColumn(u"PayTotal"_s);
    QVBoxLayout* payBox = WithSumPanel(m_payGrid, u"PanelSumPay"_s);
    m_payGrid->setSumFields(u"PayTotal"_s);
    payLayout->addLayout(payBox);
    Body()->addWidget(m_panelPay, 1);
    m_panelSeller = MakeNamed<QWidget>(this, u"PanelSeller"_s);
    auto* seller = new QHBoxLayout(m_panelSeller);
    seller->addWidget(MakeLabel(m_panelSeller, u"经销商"_s));
    m_editSellerName = ReadOnlyEdit(m_panelSeller, u"EditSellerName"_s);
    seller->addWidget(m_editSellerName);
    seller->addWidget(MakeLabel(m_panelSeller, u"经销商送修，实收费用计入应收账款。"_s));
    Body()->addWidget(m_panelSeller);
    AddFooter(u"取机制单人:"_s, u"取机审核人:"_s);
    // The base class listens to the head source only, so edits in the payment grid need a
    // connection of their own.
    ConnectGuarded(m_dsPay, &TDataSource::stateChanged, this, [this] { InnerSetButtonState(); });
}

bool TFrameCSToCustomEdit::Dealer() const {
    // An order counts as a dealer's when its joint row names a seller. This hides the payment
    // panel and blocks payments.
    return !Dialog()->JointText(u"SellerId"_s).isEmpty();
}

void TFrameCSToCustomEdit::Open(const QString& NodeId, const QString& BillType, const QString& SerialNo) {
    // Comes before the data is opened: opening or appending can change the head's state, and
    // InnerSetButtonState then already reads the shop and bill type stored here.
    SetOrder(NodeId, BillType, SerialNo);
    m_dmCSToCustom->Open(NodeId, BillType, SerialNo);
    TDmErpPermission* rights = m_dmCSToCustom->Global().DmErpPermission();
    // An order without a pick-up record gets a new one at once, but only for a user with the edit
    // right. Others see an empty page.
    if (!HasRecord() && rights->CheckPermission(BillType, u"编辑"_s, QString(), false)) Head()->Append();
    m_dbEditToCustomDate->setReadOnly(!rights->CheckPermission(u"单据日期"_s, u"编辑"_s, QString(), false));
    const QString newCode = Dialog()->JointText(u"NewUniqueCode"_s);
    m_editNewUniqueCode->setText(newCode);
    m_labelNewUniqueCode->setVisible(!newCode.isEmpty());
    m_editSellerName->setText(Dialog()->JointText(u"SellerName"_s));
    // At most one of the two fee panels shows, and any other process mode hides both.
    const QString mode = Dialog()->JointText(u"ProcessMode"_s);
    m_panelFix->setVisible(mode == u"自修");
    m_panelFactory->setVisible(mode == u"返厂");
    auto money = [this](const QString& field) { return Dialog()->JointMoney(field); };
    findChild<QLineEdit*>(u"EditLaborFee"_s)->setText(money(u"LaborFee"_s).toString(2));
    findChild<QLineEdit*>(u"EditUsePartFee"_s)->setText(money(u"UsePartFee"_s).toString(2));
    // The total is added up here from the two fees: 80 for labour and 45.50 for parts show 125.50.
    findChild<QLineEdit*>(u"EditFixTotal"_s)
        ->setText((money(u"LaborFee"_s) + money(u"UsePartFee"_s)).toString(2));
    findChild<QLineEdit*>(u"EditFactoryFee"_s)->setText(money(u"FactoryFee"_s).toString(2));
    // Exactly one of the two panels is visible, dealer note or payments.
    m_panelSeller->setVisible(Dealer());
    m_panelPay->setVisible(!Dealer());
    InnerSetButtonState();
    m_payGrid->AutoColWidth();
}

void TFrameCSToCustomEdit::Reopen() {
    // Reads the whole order again through the dialog, so the progress in the joint row is renewed
    // along with this record.
    Dialog()->Open(BillType(), SerialNo(), TFormCSEdit::TTab::ToCustom);
}

// Uses RunAction instead of RunChange because the page is not read again after a save. The dialog
// is told only once the module's call has returned, so a failed save reports no change.
void TFrameCSToCustomEdit::SpeedButtonSaveClick() {
    RunAction([this] {
        m_dmCSToCustom->SetCSToCustom(false);
        Dialog()->MarkDataChanged();
        m_payGrid->AutoColWidth();
    });
}

void TFrameCSToCustomEdit::SaveForPayment() {
    RunAction([this] {
        m_dmCSToCustom->SetCSToCustomForPayment();
        Dialog()->MarkDataChanged();
        m_payGrid->AutoColWidth();
    });
}

void TFrameCSToCustomEdit::SpeedButtonPrintClick() {
    // The state is tested first, so an unapproved pick-up is refused whatever rights the user has.
    if (HeadText(u"State"_s) == u"未审核") throw EKvoError(u"不能打印未审核的单据"_s);
    TDmGlobal& g = m_dmCSToCustom->Global();
    g.DmErpPermission()->CheckPermission(BillType(), u"打印"_s, HeadText(u"NodeId"_s), true);
    // The part lines belong to the repair step, so a repair module is opened just for this print.
    // It is declared before the print form and so outlives it, as the form uses its data set.
    TDmCSFix parts(this);
    parts.Open(NodeId(), SerialNo());
    TFormPrint print(this, &g);
    print.setMasterDataset(Dialog()->JointRow());
    print.AddDetailDataset(u"明细"_s, parts.CdsCSFixDtl());
    print.AddDetailDataset(u"支付"_s, m_dmCSToCustom->CdsCSToCustomPay());
    print.setStyleFileName(u"售后工单取机.xlt"_s);
    print.setStyleFilterKeyword(u"售后工单取机"_s);
    print.setExcelOnly(true);
    ExecModal(print);
}

void TFrameCSToCustomEdit::ButtonSelectHandlerClick() {
    if (!HasRecord()) return;
    TClientDataSet* head = Head();
    // Choosing a handler puts the record into edit, so the result still has to be saved.
    if (!::IsEditing(head)) head->Edit();
    // Cleared before the picker opens, so closing it without a choice leaves the field empty until
    // the edit is cancelled or another handler is picked.
    head->FieldByName(u"Handler"_s)->setAsString(QString());
    TFormSelectEmployee::Choose(this,
                                [this](TClientDataSet* Row) {
                                    const QString picked = Row->FieldByName(u"EmployeeName"_s)->AsString();
                                    // Picking the name already set does nothing, which avoids
                                    // opening an edit without a change. The edit state is tested
                                    // again below, as it may have ended since the picker opened.
                                    if (picked == HeadText(u"Handler"_s)) return;
                                    if (!::IsEditing(Head())) Head()->Edit();
                                    Head()->FieldByName(u"Handler"_s)->setAsString(picked);
                                },
                                {.FocusedNodeId = HeadText(u"NodeId"_s), .OnlyOnce = false});
}

// Money is collected only against a pick-up the server holds as the page shows it: an unsaved
// one is saved first with the payments entered so far (no cash line for the rest), so the server
// knows what is left to pay.
void TFrameCSToCustomEdit::ButtonAddPayTypeClick() {
    // The button is disabled for a dealer's order as well; this test holds for the method itself,
    // however it is called.
    if (Dealer()) throw EKvoError(u"经销商送修，实收费用计入应收账款。"_s);
    TClientDataSet* pay = m_dmCSToCustom->CdsCSToCustomPay();
    if (!m_dmCSToCustom->IsSaved()) {
        SaveForPayment();
        // If the record still does not count as saved, no payment is offered.
        if (!m_dmCSToCustom->IsSaved()) return;
    }
    TFormSelectPayType picker(this);
    picker.SetOnlyOnce(true);
    // Kinds of payment already on the order are hidden, so each can be picked only once. A second
    // cash amount is entered by changing the existing line.
    for (pay->First(); !pay->Eof(); pay->Next())
        picker.HideItem(pay->FieldByName(u"PayType"_s)->AsString());
    picker.OnSelect = [this](TClientDataSet* Row) {
        PayTypeSelected(Row->FieldByName(u"PayType"_s)->AsString());
    };
    ExecModal(picker);
    m_payGrid->AutoColWidth();
}

void TFrameCSToCustomEdit::PayTypeSelected(const QString& PayType) {
    const Currency rest = m_dmCSToCustom->PayRest();
    // With 50 still open the amount dialog starts at 50; with nothing open the payment is refused
    // before any dialog appears.
    if (rest <= Currency()) throw EKvoError(u"支付金额不能超过实收费用"_s);
    TFormInputPayTotal input(this);
    input.PayType = PayType;
    input.PayTotal = rest;
    if (ExecModal(input) != QDialog::Accepted) return;
    TClientDataSet* pay = m_dmCSToCustom->CdsCSToCustomPay();
    // The two branches differ in who makes the line: a code payment is taken over from the server,
    // any other kind is appended locally and sent by the save at the end.
    if (PayType == WeixinPay) {
        TFormWeixinPayAuthCode weixin(this);
        weixin.PayTotal = input.PayTotal;
        weixin.BillType = BillType();
        weixin.SerialNo = SerialNo();
        const bool confirmed = ExecModal(weixin) == QDialog::Accepted;
        // The collected money is on the server's pick-up already; it comes in as the server
        // holds it, so neither 取消 nor closing can lose it. A dialog closed by the user after the
        // provider confirmed still shows the payment the order now has.
        try {
            m_dmCSToCustom->TakeWeixinPayLine();
        } catch (const EKvoError&) {
            // The line is looked for even when the dialog was not accepted. An error then counts
            // as no payment made and ends quietly, but after a confirmed payment it must reach the
            // user.
            if (confirmed) throw;
            return;
        }
    } else {
        pay->Append();
        pay->FieldByName(u"SerialNo"_s)->setAsString(SerialNo());
        pay->FieldByName(u"PayType"_s)->setAsString(PayType);
        pay->FieldByName(u"PayTotal"_s)->setAsBCD(TBcd::fromCurrency(input.PayTotal));
        pay->Post();
    }
    // Both branches end here, so the record and its payments are saved together right after the
    // payment.
    SpeedButtonSaveClick();
}

void TFrameCSToCustomEdit::ButtonDeletePayTypeClick() {
    TClientDataSet* pay = m_dmCSToCustom->CdsCSToCustomPay();
    if (!pay->Active() || pay->IsEmpty()) return;
    if (!MessageBoxQuestion(u"确定要删除支付方式 "_s + pay->FieldByName(u"PayType"_s)->AsString() +
                            u" 吗？"_s))
        return;
    // Removes the line from the local data set only; unlike adding a payment, no save follows
    // here.
    pay->Delete();
}

void TFrameCSToCustomEdit::ButtonCashCalcClick() {
    // The change is worked out from the payment line, so an edit of the head must be finished
    // first.
    if (::IsEditing(Head())) throw EKvoError(u"请先保存单据"_s);
    // Besides testing for cash, LocatePay has to leave the cursor on that line, because the amount
    // below is read from the current row.
    if (!m_dmCSToCustom->LocatePay(CashPay)) throw EKvoError(u"单据没有使用现金支付"_s);
    TFormCashCalc calc(this);
    calc.Total = FieldMoney(m_dmCSToCustom->CdsCSToCustomPay()->FieldByName(u"PayTotal"_s));
    ExecModal(calc);
}

void TFrameCSToCustomEdit::InnerSetButtonState() {
    const bool dirty = IsDirty();
    const bool record = HasRecord();
    // Uses the shop the page was opened on instead of Own(), which reads the record and finds no
    // shop when there is none.
    const bool own = NodeId().compare(m_dmCSToCustom->Global().NodeId(), Qt::CaseInsensitive) == 0;
    // The record's state and the order's progress are separate conditions. Approval needs 未审核 with
    // progress 待取机, and undoing it needs 已完成 in both. The head office may undo an approval or add
    // a note for another shop, but not save, delete or approve there.
    const QString state = HeadText(u"State"_s);
    const QString progress = Progress();
    // The button is used without a null test, so every name below must belong to one the
    // constructor made. 打印 exists only because Print was requested there.
    auto set = [this](const QString& name, bool on) { ToolButton(name)->setEnabled(on); };
    set(u"SpeedButtonDelete"_s, !dirty && record && own && state == u"未审核");
    set(u"SpeedButtonSave"_s, dirty && own);
    set(u"SpeedButtonCancel"_s, dirty && own);
    set(u"SpeedButtonPrint"_s, !dirty);
    set(u"SpeedButtonApprove"_s, !dirty && record && state == u"未审核" && own && progress == u"待取机");
    set(u"SpeedButtonUnApprove"_s,
        !dirty && state == u"已完成" && (own || HeadOffice()) && progress == u"已完成");
    set(u"ToolButtonAddNote"_s, !dirty && record && state != u"未审核" && (own || HeadOffice()));
    // Payments only where the pick-up could be saved: an unapproved record of the own shop at
    // 待取机, never on a dealer's order.
    const bool payable =
        record && own && state == u"未审核" && progress == u"待取机" && !Dealer() &&
        m_dmCSToCustom->Global().DmErpPermission()->CheckPermission(BillType(), u"编辑"_s, NodeId(), false);
    set(u"ButtonAddPayType"_s, payable);
    set(u"ButtonDeletePayType"_s, payable && !m_dmCSToCustom->CdsCSToCustomPay()->IsEmpty());
    set(u"ButtonCashCalc"_s, record && !Dealer());
    // Also sets the alert button, which is why that one is not in the list above.
    ShowState();
}
