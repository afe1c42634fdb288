/*
 * Pairs an existing flow with a new name and passes both to TDmFlows. The list is read once, when
 * the dialog is built; choosing a flow, by hand or through SetOldFlowName, copies its name into
 * the edit box as a starting point.
 */
#include "crm/form/FormRenameFlow.h"

#include "core/DmFlows.h"
#include "platform/base/Errors.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormRenameFlow::TFormRenameFlow(QWidget* Parent, TDmFlows* Flows) : TFormBase(Parent), m_dmFlows(Flows) {
    setWindowTitle(u"重命名审批流程"_s);
    m_comboBoxFlows = Make<QComboBox>(u"ComboBoxFlows"_s);
    m_comboBoxFlows->addItems(Flows->FlowNames());
    // addItems on an empty box selects the first entry; -1 undoes that, so the user has to choose
    // a flow.
    m_comboBoxFlows->setCurrentIndex(-1);
    m_editNewName = Make<QLineEdit>(u"EditNewName"_s);
    // activated fires for the user's choice only, not for setCurrentIndex, which is why
    // SetOldFlowName copies the name itself.
    ConnectGuarded(m_comboBoxFlows, &QComboBox::activated, this, [this](int) {
        m_editNewName->setText(m_comboBoxFlows->currentText());
        m_editNewName->setFocus();
    });
    auto* form = new QFormLayout;
    form->addRow(u"把审批流程:"_s, m_comboBoxFlows);
    form->addRow(u"重命名为:"_s, m_editNewName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

QString TFormRenameFlow::OldFlowName() const {
    return m_comboBoxFlows->currentText();
}

void TFormRenameFlow::SetOldFlowName(const QString& Value) {
    // findText gives -1 for an unknown name, which leaves no flow chosen and empties the new name.
    m_comboBoxFlows->setCurrentIndex(m_comboBoxFlows->findText(Value));
    m_editNewName->setText(m_comboBoxFlows->currentText());
}

QString TFormRenameFlow::NewFlowName() const {
    return m_editNewName->text();
}

void TFormRenameFlow::ButtonOkClick() {
    const QString name = m_editNewName->text().trimmed();
    m_editNewName->setText(name);
    if (name.isEmpty()) throw EKvoError(u"请输入新的名称"_s);
    if (m_comboBoxFlows->currentIndex() < 0) throw EKvoError(u"请选择要重命名的流程"_s);
    m_dmFlows->RenameFlow(m_comboBoxFlows->currentText(), name);
    accept();
}
