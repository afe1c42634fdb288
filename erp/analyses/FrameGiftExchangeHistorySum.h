#pragma once

// The gift exchange report's tab "汇总": one row per shop and gift with its units and points.

#include "erp/reports/FrameReportPage.h"

class TDmGiftExchangeHistory;

class TFrameGiftExchangeHistorySum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameGiftExchangeHistorySum(QWidget* Owner);
    TDmGiftExchangeHistory* DmGiftExchangeHistory() const { return m_dmGiftExchangeHistory; }
    void SetDmGiftExchangeHistory(TDmGiftExchangeHistory* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmGiftExchangeHistory* m_dmGiftExchangeHistory = nullptr;
};
