/*
 * Composes an IIF expression from three line edits and keeps the finished text in m_formula, which
 * the caller reads through Formula() once the dialog is accepted. The constructor builds the
 * widgets and wires the buttons; ButtonOkClick does the checking and the assembly. Blankness is
 * the one thing tested here: operators, column names and quotes go into the formula as typed.
 */
#include "crm/designer/FormDefineIIF.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineIIF::TFormDefineIIF(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"定义 IIF 函数"_s);
    auto* layout = new QVBoxLayout(this);
    for (
        const QString& text :
        {u"IIF(条件, 公式1, 公式2) 用于根据条件取不同的数值，如果条件成立取公式1的数值，如果条件不成立取公式2的数值。"_s,
         u"条件: 可以包含列名、运算符、数值和字符串（字符串前后需加双引号）"_s,
         u"公式1: 可以是计算公式、数值或者字符串（字符串前后需加双引号）"_s,
         u"公式1也可以是嵌套的IIF()函数，从而实现多条件分支的判断。"_s, u"公式2: 同公式1"_s}) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    m_editCondition = Make<QLineEdit>(u"EditCondition"_s);
    m_editValue1 = Make<QLineEdit>(u"EditValue1"_s);
    m_editValue2 = Make<QLineEdit>(u"EditValue2"_s);
    auto* form = new QFormLayout;
    form->addRow(u"条件:"_s, m_editCondition);
    form->addRow(u"公式1:"_s, m_editValue1);
    form->addRow(u"公式2:"_s, m_editValue2);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MakeButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s,
                                  [this] { OwningGlobal(this)->ShowHelpDoc(u"IIF函数"_s); }));
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    // Clearing first keeps Formula() from returning the text of an earlier OK on the same dialog
    // object.
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] {
        m_formula.clear();
        reject();
    }));
    layout->addLayout(buttons);
}

void TFormDefineIIF::ButtonOkClick() {
    const struct {
        QLineEdit* edit;
        const char16_t* refusal;
    } parts[] = {{m_editCondition, u"条件 不能空白"},
                 {m_editValue1, u"公式1 不能空白"},
                 {m_editValue2, u"公式2 不能空白"}};
    for (const auto& p : parts) {
        // The trimmed text is written back, so the blank test, the screen and the formula all use
        // the same string.
        p.edit->setText(p.edit->text().trimmed());
        if (p.edit->text().isEmpty()) {
            p.edit->setFocus();
            // Leaves the dialog open and m_formula untouched, with the focus in the first blank
            // edit.
            throw EKvoError(QString::fromUtf16(p.refusal));
        }
    }
    // One arg() call with three values fills the markers in a single pass, so a "%2" typed by the
    // user is not replaced in turn. Inputs A>1, 10 and 20 give "IIF(A>1, 10, 20)".
    m_formula = u"IIF(%1, %2, %3)"_s.arg(m_editCondition->text(), m_editValue1->text(), m_editValue2->text());
    accept();
}
