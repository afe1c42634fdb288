/*
 * Asks for one amount and hands it back through Total once the dialog was accepted. ButtonOkClick
 * parses and checks the text; Cancel and Esc reject the dialog without touching m_total, so the
 * caller should read Total only after an accepted close.
 */
#include "erp/finance/FormSetAutoBalanceTotal.h"

#include "platform/base/Errors.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetAutoBalanceTotal::TFormSetAutoBalanceTotal(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormSetAutoBalanceTotal"_s);
    setWindowTitle(u"输入结算总金额"_s);
    auto* group = new QGroupBox(u" 结算总金额 "_s, this);
    m_editTotal = Make<QLineEdit>(u"EditTotal"_s, group);
    auto* explain = new QLabel(
        u"请输入本次要结算的总金额，系统将从第一张单据开始，自动往下选择多张结算单据，直至结算总金额扣减为零。"_s,
        group);
    explain->setWordWrap(true);
    auto* g = new QVBoxLayout(group);
    g->addWidget(m_editTotal);
    g->addWidget(explain);
    QPushButton* ok = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    QPushButton* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    // As the default button, OK also answers Enter typed in the amount box.
    ok->setDefault(true);
    auto* root = new QVBoxLayout(this);
    root->addWidget(group);
    root->addLayout(ButtonRow({ok, cancel}));
    BindKey(Qt::Key_Escape, cancel);
    resize(360, 180);
}

void TFormSetAutoBalanceTotal::ButtonOkClick() {
    // Text that is no amount counts as below zero.
    const std::optional<Currency> total = Currency::fromString(m_editTotal->text().trimmed());
    // Zero is refused along with negative amounts: 0 and -5 throw, 0.01 passes.
    if (!total || *total <= Currency()) throw EKvoError(u"请输入正确的结算总金额"_s);
    // Stored only after the check and before accept, so an accepted dialog holds a checked amount.
    m_total = *total;
    accept();
}
