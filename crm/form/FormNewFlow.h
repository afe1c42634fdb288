#pragma once

// "新建审批流程": the name of a new flow; OK makes it on the server (the dialog stays open on a
// refusal).

#include "platform/ui/FormBase.h"

class QLineEdit;
class TDmFlows;

class TFormNewFlow : public TFormBase {
    Q_OBJECT
public:
    TFormNewFlow(QWidget* Parent, TDmFlows* Flows);

    QString FlowName() const;
    void SetFlowName(const QString& Value);
    QLineEdit* EditFlowName() const { return m_editFlowName; }
    void ButtonOkClick();

private:
    TDmFlows* m_dmFlows;
    QLineEdit* m_editFlowName;
};
