/*
 * Collects the kind and name of a new module and creates it through the modules data module when
 * OK is pressed. Acceptance therefore means the module already exists, and ModuleName() returns
 * the trimmed name it was created with. A caller may propose a name and fix the kind before
 * showing the dialog. The name check is static so that renaming applies the same rules.
 */
#include "crm/designer/FormNewModule.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/Global.h"
#include "platform/base/Errors.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormNewModule::TFormNewModule(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"新建模板"_s);
    auto* kind = Make<QGroupBox>(u"GroupBoxType"_s);
    kind->setTitle(u" 模板类别 "_s);
    m_radioButtonTable = Make<QRadioButton>(u"RadioButtonTable"_s, kind);
    m_radioButtonTable->setText(u"普通模板"_s);
    // Default kind when SetModuleType gets neither "T" nor "R".
    m_radioButtonTable->setChecked(true);
    m_radioButtonReport = Make<QRadioButton>(u"RadioButtonReport"_s, kind);
    m_radioButtonReport->setText(u"组合报表"_s);
    auto* kindLayout = new QVBoxLayout(kind);
    kindLayout->addWidget(m_radioButtonTable);
    kindLayout->addWidget(new QLabel(u"自由增删数据项，用于存取某一特定范畴的数据。"_s, kind));
    kindLayout->addWidget(m_radioButtonReport);
    kindLayout->addWidget(
        new QLabel(u"设定模板之间的关联关系，把多个模板的数据拼装在一起，形成组合性数据。"_s, kind));
    auto* name = Make<QGroupBox>(u"GroupBoxName"_s);
    name->setTitle(u" 模板名称"_s);
    m_editModuleName = Make<QLineEdit>(u"EditModuleName"_s, name);
    (new QVBoxLayout(name))->addWidget(m_editModuleName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kind);
    layout->addWidget(name);
    layout->addLayout(buttons);
}

void TFormNewModule::SetModuleName(const QString& Value) {
    m_moduleName = Value;
    m_editModuleName->setText(Value);
}

// Each button is disabled by the opposite type. For "R", 普通模板 is disabled and 组合报表 is checked; for
// an empty value both stay enabled and the current choice is kept.
void TFormNewModule::SetModuleType(const QString& Value) {
    m_radioButtonTable->setEnabled(Value != u"R");
    m_radioButtonReport->setEnabled(Value != u"T");
    if (Value == u"T") m_radioButtonTable->setChecked(true);
    if (Value == u"R") m_radioButtonReport->setChecked(true);
}

// Throws on the first problem and returns normally for an acceptable name. It does not trim or
// reject an empty name, so callers do both beforehand.
void TFormNewModule::CheckModuleName(const QString& Name) {
    QString found;
    if (FindSpecialChar(Name, found)) throw EKvoError(u"模板名称不能包含特殊字符 "_s + found);
    if (Name.contains(u'\\')) throw EKvoError(u"模板名称不能包含特殊字符 \\"_s);
}

void TFormNewModule::ButtonOkClick() {
    const QString name = m_editModuleName->text().trimmed();
    // Writes the trimmed text back, so the box shows exactly the name that is checked and created.
    m_editModuleName->setText(name);
    if (name.isEmpty()) {
        m_editModuleName->setFocus();
        throw EKvoError(u"新模板的名称不能空白"_s);
    }
    CheckModuleName(name);
    // An exception here skips the two lines below: m_moduleName keeps its earlier value and the
    // dialog is not accepted.
    OwningGlobal(this)->DmModules()->NewModule(m_radioButtonReport->isChecked() ? u"R"_s : u"T"_s, name);
    m_moduleName = name;
    accept();
}
