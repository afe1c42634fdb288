#include "erp/workspace/FormPaidBillEditBase.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "erp/workspace/DmPaidBillModule.h"
#include "erp/workspace/FormCashCalc.h"
#include "erp/workspace/FormInputPayTotal.h"
#include "erp/workspace/FormSelectPayType.h"
#include "erp/workspace/FormWeixinPayAuthCode.h"
#include "platform/base/DisplayFormat.h"
#include "platform/base/Errors.h"
#include "platform/data/Bcd.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString CashPay = u"现金"_s;
const QString WeixinPay = u"对公微信"_s;

class TKeyDown : public QObject {
public:
    TKeyDown(QObject* Parent, std::function<bool(int)> Handler)
        : QObject(Parent), m_handler(std::move(Handler)) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        return Event->type() == QEvent::KeyPress && m_handler(static_cast<QKeyEvent*>(Event)->key());
    }

private:
    std::function<bool(int)> m_handler;
};

} // namespace

TFormPaidBillEditBase::TFormPaidBillEditBase(QWidget* Parent, TBillDialogSpec Spec)
    : TFormBillEditBase(Parent, std::move(Spec)) {
    AddShopContactFooter();
    SetKeepSavedOnCancel(true);
    // The pay lines sit under the lines: a little more of the screen keeps the lines in view.
    SetScreenHeightShare(90);
}

void TFormPaidBillEditBase::ButtonSelectHandlerClick() {
    TClientDataSet* head = CdsHead();
    if (!head->Active() || head->IsEmpty()) return;
    if (!IsEditing(head)) head->Edit();
    TField* handler = head->FieldByName(u"Handler"_s);
    handler->setAsString(QString());
    TFormSelectEmployee::Choose(this,
                                [handler](TClientDataSet* Row) {
                                    const QString picked = Row->FieldByName(u"EmployeeName"_s)->AsString();
                                    QStringList names = handler->AsString().split(u',', Qt::SkipEmptyParts);
                                    if (names.contains(picked)) return;
                                    names.append(picked);
                                    handler->setAsString(names.join(u','));
                                },
                                {.FocusedNodeId = HeadText(u"NodeId"_s), .OnlyOnce = false});
    InnerSetButtonState();
}

void TFormPaidBillEditBase::AddMemberFields(int Row) {
    m_buttonSelectMember =
        HeadPicker(u"ButtonSelectMember"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectMemberClick(); });
    m_buttonMemberInfo =
        HeadPicker(u"ButtonMemberInfo"_s, u"会员信息 F8"_s, Qt::Key_F8, [this] { ButtonMemberInfoClick(); });
    TDBEdit* mobile = HeadEdit(u"DBEditMobile"_s, u"Mobile"_s, true);
    mobile->installEventFilter(new TKeyDown(mobile, [this](int key) {
        bool consumed = false;
        RunGuarded([&] { consumed = DBEditMobileKeyDown(key); });
        return consumed;
    }));
    AddHeadField(Row, 0, u"会员手机号"_s, mobile, m_buttonSelectMember);
    AddHeadField(Row, 1, u"顾客姓名"_s, HeadEdit(u"DBEditCustomName"_s, u"CustomName"_s, false),
                 m_buttonMemberInfo);
    AddHeadField(Row, 2, u"会员级别"_s, HeadEdit(u"DBEditMemberClassName"_s, u"MemberClassName"_s, true));
    AddHeadField(Row, 3, u"消费金额"_s, HeadEdit(u"DBEditSalesTotal"_s, u"SalesTotal"_s, true));
    AddHeadField(Row + 1, 0, u"奖励金"_s, HeadEdit(u"DBEditBonuse"_s, u"Bonuse"_s, true));
    AddHeadField(Row + 1, 1, u"会员账户"_s, HeadEdit(u"DBEditFunds"_s, u"Funds"_s, true));
}

void TFormPaidBillEditBase::BindPaidModule(TDmPaidBillModule* Module, QWidget* Beside) {
    m_paid = Module;
    BindModule(Module);
    QWidget* tab = findChild<QWidget*>(u"TabSheetDtl"_s);
    auto* panel = Make<QWidget>(u"PanelPay"_s, tab);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    // The pay commands stand beside the pay lines, not above them: the height goes to the lines.
    auto* column = new QVBoxLayout;
    auto* bar = Make<QToolBar>(u"ToolBarPay"_s, panel);
    bar->setOrientation(Qt::Vertical);
    m_toolButtonAddPay = MakeToolButton(
        u"ToolButtonAddPay"_s, u"添加支付方式 F9"_s, [this] { ToolButtonAddPayClick(); }, bar);
    m_toolButtonDeletePay = MakeToolButton(
        u"ToolButtonDeletePay"_s, u"删除支付方式"_s, [this] { ToolButtonDeletePayClick(); }, bar);
    m_toolButtonCashCalc = MakeToolButton(
        u"ToolButtonCashCalc"_s, u"现金找零计算器 F10"_s, [this] { ToolButtonCashCalcClick(); }, bar);
    for (QToolButton* b : {m_toolButtonAddPay, m_toolButtonDeletePay, m_toolButtonCashCalc})
        bar->addWidget(b);
    m_labelPayRest = Make<QLabel>(u"LabelPayRest"_s, panel);
    m_labelPayRest->setStyleSheet(u"color: red; font-weight: bold;"_s);
    m_labelPayRest->hide();
    BindKey(Qt::Key_F9, m_toolButtonAddPay);
    BindKey(Qt::Key_F10, m_toolButtonCashCalc);
    m_dsPay = new TDataSource(this);
    m_dsPay->setObjectName(u"DsPay"_s);
    m_dsPay->setDataSet(Module->CdsPay());
    m_payGrid = Make<TSumDBGrid>(u"SumDBGridPay"_s, panel);
    m_payGrid->setDataSource(m_dsPay);
    m_payGrid->AddColumn(u"PayType"_s)->setReadOnly(true);
    m_payGrid->AddColumn(u"PayTotal"_s);
    QVBoxLayout* payBox = WithSumPanel(m_payGrid, u"PanelSumPay"_s);
    m_payGrid->setSumFields(u"PayTotal"_s);
    // What is left to pay stands at the right of the pay lines' sum, so it takes no height.
    auto* sumRow = new QHBoxLayout(m_payGrid->DisplayPanel());
    sumRow->setContentsMargins(0, 0, 4, 0);
    sumRow->addStretch();
    sumRow->addWidget(m_labelPayRest);
    // Two pay lines show, their sum under them, as tall as the pay commands beside them; the
    // lines above take the rest.
    m_payGrid->setFixedHeight(m_payGrid->horizontalHeader()->sizeHint().height() +
                              2 * m_payGrid->verticalHeader()->defaultSectionSize() +
                              2 * m_payGrid->frameWidth());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addStretch();
    row->addLayout(column);
    row->addLayout(payBox, 2);
    if (Beside) row->addWidget(Beside, 1);
    static_cast<QVBoxLayout*>(tab->layout())->addWidget(panel);
    AddLinesPrintDetail(u"支付"_s, Module->CdsPay());
    ConnectGuarded(m_dsPay, &TDataSource::stateChanged, this, [this] { InnerSetButtonState(); });
}

bool TFormPaidBillEditBase::Editing() const {
    return TFormBillEditBase::Editing() || (m_paid && IsEditing(m_paid->CdsPay()));
}

bool TFormPaidBillEditBase::Untouched() const {
    return TFormBillEditBase::Untouched() && !(m_paid && m_paid->CdsPay()->Modified());
}

void TFormPaidBillEditBase::DropChanges() {
    if (m_paid && IsEditing(m_paid->CdsPay())) m_paid->CdsPay()->Cancel();
    TFormBillEditBase::DropChanges();
}

void TFormPaidBillEditBase::InnerSetButtonState() {
    TFormBillEditBase::InnerSetButtonState();
    if (!m_paid || !CdsHead()->Active() || !m_toolButtonAddPay) return;
    const bool open = !CdsHead()->IsEmpty() && HeadText(u"State"_s) == u"未审核"_s && OwnBill();
    m_toolButtonAddPay->setEnabled(open);
    m_toolButtonDeletePay->setEnabled(open && !m_paid->CdsPay()->IsEmpty());
    m_toolButtonCashCalc->setEnabled(!CdsHead()->IsEmpty());
    // A split on its way: the part still to pay, said plainly.
    const Currency rest = open && !m_paid->CdsPay()->IsEmpty() ? m_paid->PayRest() : Currency();
    m_labelPayRest->setText(u"还需支付："_s + kvo::FormatFloat(u"#,##0.00", rest));
    m_labelPayRest->setVisible(rest > Currency());
}

void TFormPaidBillEditBase::CheckHandler() const {
    if (HeadText(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"请先选择经手人"_s);
}

// ------------------------------------------------------------------------------- member

void TFormPaidBillEditBase::ButtonSelectMemberClick() {
    TFormSingleSelectMember::Choose(this, [this](TClientDataSet* Row) {
        TClientDataSet* head = CdsHead();
        if (!IsEditing(head)) head->Edit();
        head->FieldByName(u"MemberId"_s)->setAsString(Row->FieldByName(u"MemberId"_s)->AsString());
        head->FieldByName(u"Mobile"_s)->setAsString(Row->FieldByName(u"Mobile"_s)->AsString());
        head->FieldByName(u"CustomName"_s)->setAsString(Row->FieldByName(u"MemberName"_s)->AsString());
        MemberChanged();
        head->Post();
    });
    InnerSetButtonState();
}

bool TFormPaidBillEditBase::DBEditMobileKeyDown(int Key) {
    if (Key != Qt::Key_Delete && Key != Qt::Key_Backspace) return false;
    if (HeadText(u"MemberId"_s).isEmpty()) return false;
    if (!MessageBoxQuestion(u"确定要清空会员手机号吗？"_s)) return true;
    TClientDataSet* head = CdsHead();
    if (!IsEditing(head)) head->Edit();
    for (const QString& f : {u"MemberId"_s, u"Mobile"_s, u"CustomName"_s})
        head->FieldByName(f)->setAsString(QString());
    InnerSetButtonState();
    return true;
}

void TFormPaidBillEditBase::ButtonMemberInfoClick() {
    const QString member = HeadText(u"MemberId"_s).trimmed();
    if (member.isEmpty()) throw EKvoError(u"会员手机号不能空白"_s);
    TFormMemberOverView card(this);
    card.Open(member);
    ExecModal(card);
}

// ------------------------------------------------------------------------------- pay lines

void TFormPaidBillEditBase::ToolButtonAddPayClick() {
    TClientDataSet* pay = m_paid->CdsPay();
    if (HeadText(u"SerialNo"_s).isEmpty()) {
        // A new bill is saved first (with its automatic cash line), so that a WeChat payment is
        // always collected against a bill the server holds; that cash line then makes room.
        ToolButtonSaveClick();
        if (pay->RecordCount() == 1 && m_paid->LocatePay(CashPay)) {
            pay->Delete();
            if (!IsEditing(CdsHead())) CdsHead()->Edit();
        }
    }
    // A bill its pay lines make up already takes no other: said before a type is picked.
    if (TClientDataSet* lines = CdsLines(); IsEditing(lines)) lines->Post();
    if (m_paid->PayRest() <= Currency()) throw EKvoError(u"支付金额不能超过单据金额"_s);
    // The picker only picks: the amount, the line and the save follow once it is closed, so
    // nothing they say is shown over it and it never stays open offering the type just added.
    // The bill goes into edit only when a pay line is added: a press refused or given up leaves
    // it as it was, its stamps too.
    QString chosen;
    {
        TFormSelectPayType picker(this);
        picker.SetOnlyOnce(true);
        for (pay->First(); !pay->Eof(); pay->Next())
            picker.HideItem(pay->FieldByName(u"PayType"_s)->AsString());
        picker.OnSelect = [&chosen](TClientDataSet* Row) {
            chosen = Row->FieldByName(u"PayType"_s)->AsString();
        };
        ExecModal(picker);
    }
    struct Finally {
        TFormPaidBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    if (!chosen.isEmpty()) AddPayLine(chosen);
}

void TFormPaidBillEditBase::AddPayLine(const QString& PayType) {
    TClientDataSet* lines = CdsLines();
    if (IsEditing(lines)) lines->Post();
    // What the panel says is left to pay is what is proposed, and all a WeChat payment may take.
    const Currency rest = m_paid->PayRest();
    if (rest <= Currency()) throw EKvoError(u"支付金额不能超过单据金额"_s);
    TFormInputPayTotal input(this);
    input.PayType = PayType;
    input.PayTotal = rest;
    // Member money: no more than the member holds is proposed or taken.
    if (const auto money = m_paid->MemberMoney(PayType)) {
        if (money->Held <= Currency()) throw EKvoError(money->Refusal);
        input.PayTotal = std::min(input.PayTotal, money->Held);
        input.MaxPayTotal = money->Held;
        input.OverMax = money->Refusal;
    }
    if (ExecModal(input) != QDialog::Accepted) return;
    if (PayType == WeixinPay) {
        // The server collects at most what the bill it holds leaves unpaid: it holds the payments
        // entered so far first.
        m_paid->SetPaymentsSoFar();
        TFormWeixinPayAuthCode weixin(this);
        weixin.PayTotal = input.PayTotal;
        weixin.BillType = m_paid->BillType();
        weixin.SerialNo = m_paid->SerialNo();
        if (ExecModal(weixin) != QDialog::Accepted) return;
        // The collected money is on the server's bill already: it comes in as the server holds
        // it, so neither 取消 nor closing can lose it.
        m_paid->TakeWeixinPayLine();
    } else {
        TClientDataSet* pay = m_paid->CdsPay();
        if (!IsEditing(CdsHead())) CdsHead()->Edit();
        pay->Append();
        pay->FieldByName(u"PayType"_s)->setAsString(PayType);
        pay->FieldByName(u"PayTotal"_s)->setAsBCD(TBcd::fromCurrency(input.PayTotal));
        pay->Post();
    }
    m_payGrid->AutoColWidth();
    // A split goes on: the bill is saved once its pay lines make it up; till then the panel says
    // what is left (the next F9 proposes it).
    if (m_paid->PayRest() > Currency()) return;
    ToolButtonSaveClick();
}

void TFormPaidBillEditBase::ToolButtonDeletePayClick() {
    TClientDataSet* pay = m_paid->CdsPay();
    if (pay->IsEmpty()) return;
    if (!MessageBoxQuestion(u"确定要删除支付方式 "_s + pay->FieldByName(u"PayType"_s)->AsString() +
                            u" 吗？"_s))
        return;
    pay->Delete();
    InnerSetButtonState();
}

void TFormPaidBillEditBase::ToolButtonCashCalcClick() {
    if (IsEditing(CdsHead())) throw EKvoError(u"请先保存单据"_s);
    if (!m_paid->LocatePay(CashPay)) throw EKvoError(u"单据没有使用现金支付"_s);
    TFormCashCalc calc(this);
    calc.Total = FieldMoney(m_paid->CdsPay()->FieldByName(u"PayTotal"_s));
    ExecModal(calc);
}
