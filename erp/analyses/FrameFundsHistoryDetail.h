#pragma once

// The stored-value report's tab "明细": per member an opening row (the balance the day before the
// range, in orange) and every movement in date order with the running balance after it.

#include "erp/reports/FrameReportPage.h"

class TDmFundsHistory;

class TFrameFundsHistoryDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameFundsHistoryDetail(QWidget* Owner);
    TDmFundsHistory* DmFundsHistory() const { return m_dmFundsHistory; }
    void SetDmFundsHistory(TDmFundsHistory* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;
    bool InnerOpen() override;

private:
    TDmFundsHistory* m_dmFundsHistory = nullptr;
};
