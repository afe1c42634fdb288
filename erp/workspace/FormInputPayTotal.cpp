/*
 * Lets the user confirm or lower the amount paid by one payment method. PayType, PayTotal and the
 * optional limit with its message are set before showing; showEvent copies the first two into the
 * edits. PayTotal is also the result, to be read once the dialog is accepted.
 */
#include "erp/workspace/FormInputPayTotal.h"

#include "platform/base/Errors.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormInputPayTotal::TFormInputPayTotal(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormInputPayTotal"_s);
    setWindowTitle(u"确认支付金额"_s);
    EditPayType = Make<QLineEdit>(u"EditPayType"_s);
    EditPayType->setReadOnly(true);
    EditPayTotal = Make<QLineEdit>(u"EditPayTotal"_s);
    QFont big = EditPayTotal->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    EditPayTotal->setFont(big);
    EditPayTotal->setStyleSheet(u"color: red;"_s);
    ButtonOk = MakeButton(u"ButtonOk"_s, u"确定 Enter"_s, [this] { ButtonOkClick(); });
    ButtonOk->setDefault(true);
    ButtonCancel = MakeButton(u"ButtonCancel"_s, u"取消 Esc"_s, [this] { reject(); });
    // Without focus on this button, the Tab key and a click do not take the cursor from the
    // amount.
    ButtonCancel->setFocusPolicy(Qt::NoFocus);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(u"支付方式"_s, EditPayType);
    form->addRow(u"支付金额"_s, EditPayTotal);
    root->addLayout(form);
    root->addLayout(ButtonRow({ButtonOk, ButtonCancel}));
    BindKey(Qt::Key_Return, ButtonOk);
    BindKey(Qt::Key_Enter, ButtonOk);
    BindKey(Qt::Key_Escape, ButtonCancel);
}

void TFormInputPayTotal::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    EditPayType->setText(PayType);
    EditPayTotal->setText(PayTotal.toPlainString());
    EditPayTotal->setFocus();
    // Selecting everything lets the first key typed replace the proposed amount.
    EditPayTotal->selectAll();
}

void TFormInputPayTotal::ButtonOkClick() {
    const std::optional<Currency> typed = Currency::fromString(EditPayTotal->text().trimmed());
    // Unreadable text becomes -1, so the range check below refuses it too.
    PayTotal = typed.value_or(Currency::fromInt(-1));
    // Both ends are excluded: 0 and 100000 are refused, 0.01 and 99999.99 pass.
    if (PayTotal <= Currency() || PayTotal >= Currency::fromInt(100000)) {
        EditPayTotal->setFocus();
        throw EKvoError(u"请输入正确的金额(介于0至100000之间)"_s);
    }
    // An amount equal to the limit passes; without a limit this check is skipped.
    if (MaxPayTotal && PayTotal > *MaxPayTotal) {
        EditPayTotal->setFocus();
        throw EKvoError(OverMax);
    }
    accept();
}
