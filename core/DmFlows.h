#pragma once

// The company's approval-flow definitions of CRM modules.

#include <QObject>

class TClientDataSet;
class TDmGlobal;

class TDmFlows : public QObject {
    Q_OBJECT
public:
    explicit TDmFlows(TDmGlobal* Owner);
    ~TDmFlows() override;

    // FlowName, ModuleName, LevelCount, L1 .. L8.
    TClientDataSet* CdsFlows;

    void Open();

private:
    TDmGlobal* m_dmGlobal;
};
