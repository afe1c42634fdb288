#pragma once

// "删除审批流程": one of the company's flows, deleted on the server after a question.

#include "platform/ui/FormBase.h"

class QComboBox;
class TDmFlows;

class TFormDeleteFlow : public TFormBase {
    Q_OBJECT
public:
    TFormDeleteFlow(QWidget* Parent, TDmFlows* Flows);

    QString FlowName() const;
    void SetFlowName(const QString& Value);
    QComboBox* ComboBoxFlows() const { return m_comboBoxFlows; }
    void ButtonOkClick();

private:
    TDmFlows* m_dmFlows;
    QComboBox* m_comboBoxFlows;
};
