/*
 * Asks for the name of one flow and has TDmFlows create it. The text box holds the dialog's value:
 * SetFlowName fills it and FlowName reads it back. OK accepts only once NewFlow has returned, so
 * an exception on the way skips accept().
 */
#include "crm/form/FormNewFlow.h"

#include "core/DmFlows.h"
#include "platform/base/Errors.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormNewFlow::TFormNewFlow(QWidget* Parent, TDmFlows* Flows) : TFormBase(Parent), m_dmFlows(Flows) {
    setWindowTitle(u"新建审批流程"_s);
    auto* group = Make<QGroupBox>(u"GroupBox1"_s);
    group->setTitle(u" 新流程的名称 "_s);
    m_editFlowName = Make<QLineEdit>(u"EditFlowName"_s, group);
    (new QVBoxLayout(group))->addWidget(m_editFlowName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

QString TFormNewFlow::FlowName() const {
    return m_editFlowName->text();
}

void TFormNewFlow::SetFlowName(const QString& Value) {
    m_editFlowName->setText(Value);
}

void TFormNewFlow::ButtonOkClick() {
    // The trimmed name is put back first, so the box, FlowName() and NewFlow agree: "  A " becomes
    // "A", and a name of spaces counts as empty.
    const QString name = m_editFlowName->text().trimmed();
    m_editFlowName->setText(name);
    if (name.isEmpty()) {
        m_editFlowName->setFocus();
        throw EKvoError(u"新流程的名称不能空白"_s);
    }
    m_dmFlows->NewFlow(name);
    accept();
}
