#pragma once

// The company's approval-flow definitions of CRM modules: the flows, the module each applies to
// and its one to eight approvers. The global login object keeps one instance; the flow designer
// edits it and saves one flow at a time.

#include <QObject>
#include <QString>
#include <QStringList>

class TClientDataSet;
class TDmGlobal;

class TDmFlows : public QObject {
    Q_OBJECT
public:
    explicit TDmFlows(QObject* Owner);
    ~TDmFlows() override;

    // FlowName, ModuleName, LevelCount, L1 .. L8.
    TClientDataSet* CdsFlows() const { return m_cdsFlows; }

    void Open();
    void NewFlow(const QString& FlowName);
    void RenameFlow(const QString& OldFlowName, const QString& NewFlowName);
    void DeleteFlow(const QString& FlowName);
    // Sends the pending changes (of that flow) and merges them; nothing without changes. A
    // failed call raises "无法保存数据，错误：" + the server's text and keeps the changes.
    void SetFlow(const QString& FlowName);
    // The approvers L1 .. Ln of a flow joined by "|"; empty for a flow not in the list.
    QString GetLevelDefine(const QString& FlowName);
    // The flows' names in the list's order.
    QStringList FlowNames() const;
    // Whether a flow names the module.
    bool HasFlow(const QString& ModuleName);

private:
    TClientDataSet* m_cdsFlows = nullptr;
    TDmGlobal* m_dmGlobal;
};
