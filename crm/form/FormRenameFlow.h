#pragma once

// "重命名审批流程": one of the company's flows and its new name; OK renames it on the server (the
// dialog stays open on a refusal).

#include "platform/ui/FormBase.h"

class QComboBox;
class QLineEdit;
class TDmFlows;

class TFormRenameFlow : public TFormBase {
    Q_OBJECT
public:
    TFormRenameFlow(QWidget* Parent, TDmFlows* Flows);

    QString OldFlowName() const;
    // Chooses the flow and offers its name as the new one.
    void SetOldFlowName(const QString& Value);
    QString NewFlowName() const;
    QComboBox* ComboBoxFlows() const { return m_comboBoxFlows; }
    QLineEdit* EditNewName() const { return m_editNewName; }
    void ButtonOkClick();

private:
    TDmFlows* m_dmFlows;
    QComboBox* m_comboBoxFlows;
    QLineEdit* m_editNewName;
};
