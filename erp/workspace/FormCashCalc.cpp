/*
 * Shows the change due on a cash payment while the received amount is typed. The caller sets Total
 * before showing the dialog; showEvent displays it and empties the other fields, and every edit of
 * the text recalculates the difference. No result beyond closing goes back to the caller.
 */
#include "erp/workspace/FormCashCalc.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormCashCalc::TFormCashCalc(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormCashCalc"_s);
    setWindowTitle(u"现金找零计算器"_s);
    LabelTotal = Make<QLabel>(u"LabelTotal"_s);
    LabelTotal->setStyleSheet(u"color: green; font-size: 20pt; font-weight: bold;"_s);
    EditReceived =
        Make<QLineEdit>(u"EditReceived"_s, &QLineEdit::textChanged, [this] { EditReceivedChange(); });
    LabelChange = Make<QLabel>(u"LabelChange"_s);
    LabelChange->setStyleSheet(u"color: red; font-size: 20pt; font-weight: bold;"_s);
    ButtonOk = MakeButton(u"ButtonOk"_s, u"确定 Enter"_s, [this] { accept(); });
    ButtonOk->setDefault(true);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(u"应收现金"_s, LabelTotal);
    form->addRow(u"收到现金"_s, EditReceived);
    form->addRow(u"找回现金"_s, LabelChange);
    root->addLayout(form);
    root->addLayout(ButtonRow({ButtonOk}));
    BindKey(Qt::Key_Return, ButtonOk);
    BindKey(Qt::Key_Enter, ButtonOk);
    // Escape presses the same button as Enter, so both keys close the dialog as accepted.
    BindKey(Qt::Key_Escape, ButtonOk);
}

void TFormCashCalc::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    LabelTotal->setText(Total.toString(2));
    EditReceived->clear();
    // Cleared after the edit, because clearing the edit can run EditReceivedChange and write this
    // label again.
    LabelChange->clear();
    EditReceived->setFocus();
}

void TFormCashCalc::EditReceivedChange() {
    // Text that is no amount counts as zero.
    const Currency received = Currency::fromString(EditReceived->text().trimmed()).value_or(Currency());
    const Currency change = received - Total;
    // With Total 87.50, 100 shows 12.50, 87.50 shows 0.00 and 50 leaves the label blank.
    LabelChange->setText(change < Currency() ? QString() : change.toString(2));
}
