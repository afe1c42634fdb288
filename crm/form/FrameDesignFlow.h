#pragma once

// The designer of one approval flow: the module it applies to, the number of levels (1 to 8) and
// the chart of the creator's box and one box per approver, whose click chooses the approver.
// Edits stay in the designer until 保存 writes them into the flow's row and sends it; 取消 (or
// replacing the designer) drops them.

#include "platform/ui/UnsavedWork.h"

#include <QWidget>

class QComboBox;
class QSpinBox;
class QToolButton;
class TDmFlows;
class TFlowChart;
class TFlowItem;

class TFrameDesignFlow : public QWidget, public TUnsavedWork {
    Q_OBJECT
public:
    TFrameDesignFlow(QWidget* Owner, TDmFlows* Flows);

    const QString& FlowName() const { return m_flowName; }
    // Loads the flow of that name ("不存在审批流程 " + name when there is none).
    void Open(const QString& FlowName);
    bool Changed() const { return m_changed; }

    TFlowChart* Chart() const { return m_chart; }
    QComboBox* ComboBoxApplyModules() const { return m_comboBoxApplyModules; }
    QSpinBox* EditLevelCount() const { return m_editLevelCount; }

    void EditLevelCountChange(int Count);
    void ComboBoxApplyModulesChange();
    // The approver of the box at Index (the creator's box, 0, has none to choose).
    void ChartItemClick(TFlowItem* Item, int Index);
    void ToolButtonSaveClick();
    void ToolButtonCancelClick();
    bool HasUnsavedWork() const override;
    void SaveWork() override { ToolButtonSaveClick(); }
    void DropWork() override { ToolButtonCancelClick(); }

private:
    void LoadFlow();
    void SetLevelCount(int Count);
    void SetChanged(bool Value);

    TDmFlows* m_dmFlows;
    QString m_flowName;
    bool m_changed = false;
    bool m_loading = false;
    QComboBox* m_comboBoxApplyModules;
    QSpinBox* m_editLevelCount;
    QToolButton* m_toolButtonSave;
    QToolButton* m_toolButtonCancel;
    TFlowChart* m_chart;
};
