#pragma once

// The stored-value report's tab "汇总": per member the balance before the range, the increases
// and decreases inside it and the balance after it.

#include "erp/reports/FrameReportPage.h"

class TDmFundsHistory;

class TFrameFundsHistorySum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameFundsHistorySum(QWidget* Owner);
    TDmFundsHistory* DmFundsHistory() const { return m_dmFundsHistory; }
    void SetDmFundsHistory(TDmFundsHistory* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmFundsHistory* m_dmFundsHistory = nullptr;
};
