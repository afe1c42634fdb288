/*
 * Asks for a flow and deletes it by name. The list is filled once from the flows object, which
 * must outlive the dialog because the OK button calls it again.
 */
#include "crm/form/FormDeleteFlow.h"

#include "core/DmFlows.h"
#include "platform/base/Errors.h"
#include "platform/ui/ModalSeam.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDeleteFlow::TFormDeleteFlow(QWidget* Parent, TDmFlows* Flows) : TFormBase(Parent), m_dmFlows(Flows) {
    setWindowTitle(u"删除审批流程"_s);
    auto* group = Make<QGroupBox>(u"GroupBox1"_s);
    group->setTitle(u" 删除这个审批流程 "_s);
    m_comboBoxFlows = Make<QComboBox>(u"ComboBoxFlows"_s, group);
    m_comboBoxFlows->addItems(Flows->FlowNames());
    // No flow is preselected, so the user has to choose one, or the caller through SetFlowName.
    m_comboBoxFlows->setCurrentIndex(-1);
    (new QVBoxLayout(group))->addWidget(m_comboBoxFlows);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

QString TFormDeleteFlow::FlowName() const {
    return m_comboBoxFlows->currentText();
}

void TFormDeleteFlow::SetFlowName(const QString& Value) {
    // An unknown name gives -1, which clears the choice.
    m_comboBoxFlows->setCurrentIndex(m_comboBoxFlows->findText(Value));
}

void TFormDeleteFlow::ButtonOkClick() {
    if (m_comboBoxFlows->currentIndex() < 0) throw EKvoError(u"请选择要删除的流程"_s);
    const QString name = m_comboBoxFlows->currentText();
    // A "no" returns to the open dialog.
    if (!MessageBoxQuestion(u"确定要删除流程 "_s + name + u" 吗?"_s)) return;
    // Deletion comes before accept, so an exception from it leaves the dialog unaccepted.
    m_dmFlows->DeleteFlow(name);
    accept();
}
