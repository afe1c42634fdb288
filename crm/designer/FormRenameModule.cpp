/*
 * Renames a module picked from a list, through the modules data module. Picking an entry copies
 * its name into the edit box as a starting point, and SetOldModuleName does the same for a caller.
 * The old and new names are stored only after the rename succeeds, so they are meaningful only
 * once the dialog is accepted.
 */
#include "crm/designer/FormRenameModule.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/designer/FormNewModule.h"
#include "platform/base/Errors.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormRenameModule::TFormRenameModule(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"重命名模板"_s);
    // The activated signal comes from user choices only. Filling the combo box below therefore
    // cannot run this handler before m_editNewName is created.
    m_comboBoxModules = Make<QComboBox>(u"ComboBoxModules"_s, &QComboBox::activated,
                                        [this] { m_editNewName->setText(m_comboBoxModules->currentText()); });
    m_comboBoxModules->setMaxVisibleItems(24);
    m_comboBoxModules->addItems(designer::ModuleNames(*OwningGlobal(this)));
    // addItems selects the first entry; clearing that makes the user choose, and OK refuses an
    // empty choice.
    m_comboBoxModules->setCurrentIndex(-1);
    m_editNewName = Make<QLineEdit>(u"EditNewName"_s);
    auto* form = new QFormLayout;
    form->addRow(u"把模板:"_s, m_comboBoxModules);
    form->addRow(u"重命名为:"_s, m_editNewName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TFormRenameModule::SetOldModuleName(const QString& Value) {
    m_oldModuleName = Value;
    // findText returns -1 for an unknown name, which leaves nothing selected.
    m_comboBoxModules->setCurrentIndex(m_comboBoxModules->findText(Value));
    m_editNewName->setText(Value);
    m_editNewName->setFocus();
}

void TFormRenameModule::ButtonOkClick() {
    const QString name = m_editNewName->text().trimmed();
    m_editNewName->setText(name);
    if (name.isEmpty()) throw EKvoError(u"请输入新的名称"_s);
    // Taken from the combo box, not from m_oldModuleName, because the user may have picked another
    // module since the preset.
    const QString old = m_comboBoxModules->currentText();
    if (old.isEmpty()) throw EKvoError(u"请选择要重命名的模板"_s);
    TFormNewModule::CheckModuleName(name);
    OwningGlobal(this)->DmModules()->RenameModule(old, name);
    m_oldModuleName = old;
    m_newModuleName = name;
    accept();
}
