#pragma once

// The gift exchange report's tab "明细": every gift line; 打开 opens the gift bill on the
// exchanged unit.

#include "erp/reports/FrameReportPage.h"

class TDmGiftExchangeHistory;

class TFrameGiftExchangeHistoryDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameGiftExchangeHistoryDetail(QWidget* Owner);
    TDmGiftExchangeHistory* DmGiftExchangeHistory() const { return m_dmGiftExchangeHistory; }
    void SetDmGiftExchangeHistory(TDmGiftExchangeHistory* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmGiftExchangeHistory* m_dmGiftExchangeHistory = nullptr;
};
