#pragma once

// "新建模板": the kind (普通模板 or 组合报表) and the name of a new module; OK creates it on the
// server (the dialog stays open on a refusal). A preset ModuleType fixes the kind.

#include "platform/ui/FormBase.h"

class QLineEdit;
class QRadioButton;

class TFormNewModule : public TFormBase {
    Q_OBJECT
public:
    explicit TFormNewModule(QWidget* Parent);

    QString ModuleName() const { return m_moduleName; }
    void SetModuleName(const QString& Value);
    // "T" checks 普通模板 and disables 组合报表, "R" the other way round; anything else leaves both.
    void SetModuleType(const QString& Value);
    QLineEdit* EditModuleName() const { return m_editModuleName; }
    void ButtonOkClick();

    // A module name as the designers accept it: trimmed, not holding a separator of the stored
    // definitions nor "\" or "/" (names become file names of print styles).
    static void CheckModuleName(const QString& Name);

private:
    QString m_moduleName;
    QRadioButton* m_radioButtonTable;
    QRadioButton* m_radioButtonReport;
    QLineEdit* m_editModuleName;
};
