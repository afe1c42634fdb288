#pragma once

// The gift exchange report "礼品兑换报表": the report centre over TDmGiftExchangeHistory with the
// tabs 汇总, 明细, 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TDmGiftExchangeHistory;

class TFrameGiftExchangeHistoryCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameGiftExchangeHistoryCenter(QWidget* Owner);
    TDmGiftExchangeHistory* DmGiftExchangeHistory() const { return m_dmGiftExchangeHistory; }

private:
    TDmGiftExchangeHistory* m_dmGiftExchangeHistory;
};
