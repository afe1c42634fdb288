#pragma once

// The 审批流程 tab of the CRM home page (administrators): the company's flows at the left with
// 新建流程, 重命名流程 and 删除流程, and the designer of the flow chosen at the right. A click on
// another flow replaces the designer, dropping what it had not saved.

#include "crm/form/FrameDesignFlow.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TDmFlows;

class TFrameFlowCenter : public QWidget {
    Q_OBJECT
public:
    explicit TFrameFlowCenter(QWidget* Owner);

    // Opens the flow of that name as a click on its node would; nothing when there is none.
    void Open(const QString& FlowName);
    QTreeWidget* TreeView() const { return m_treeView; }
    TFrameDesignFlow* FrameDesignFlow() const { return m_frameDesignFlow; }
    QString Title() const;

    void TreeViewClick(QTreeWidgetItem* Item);
    void ButtonNewFlowClick();
    void ButtonRenameFlowClick();
    void ButtonDeleteFlowClick();
    void SpeedButtonShowHelpClick();

private:
    void BuildFlowList();
    void FreeDesigner();

    TDmFlows* m_dmFlows;
    QWidget* m_panelLeft;
    QTreeWidget* m_treeView;
    QLabel* m_panelTitle;
    QWidget* m_panelDesign;
    QPointer<TFrameDesignFlow> m_frameDesignFlow;
};
