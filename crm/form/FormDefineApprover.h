#pragma once

// "设置审批人": one of the company's employees as the approver of a level.

#include "platform/ui/FormBase.h"

class QListWidget;
class TDmEmployee;

class TFormDefineApprover : public TFormBase {
    Q_OBJECT
public:
    TFormDefineApprover(QWidget* Parent, TDmEmployee* Employees);

    QString Approver() const { return m_approver; }
    // Chooses that employee in the list (nothing when he is not in it).
    void SetApprover(const QString& Value);
    QListWidget* ComboBoxApprover() const { return m_comboBoxApprover; }
    void ButtonOkClick();

private:
    QString m_approver;
    QListWidget* m_comboBoxApprover;
};
