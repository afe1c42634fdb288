#pragma once

// "重命名模板": a module of the company and its new name; OK renames it on the server.

#include "platform/ui/FormBase.h"

class QComboBox;
class QLineEdit;

class TFormRenameModule : public TFormBase {
    Q_OBJECT
public:
    explicit TFormRenameModule(QWidget* Parent);

    void SetOldModuleName(const QString& Value);
    QString OldModuleName() const { return m_oldModuleName; }
    QString NewModuleName() const { return m_newModuleName; }
    QComboBox* ComboBoxModules() const { return m_comboBoxModules; }
    QLineEdit* EditNewName() const { return m_editNewName; }
    void ButtonOkClick();

private:
    QString m_oldModuleName;
    QString m_newModuleName;
    QComboBox* m_comboBoxModules;
    QLineEdit* m_editNewName;
};
