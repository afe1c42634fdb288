#pragma once

// The member bonus report "会员奖励金报表": the report centre over TDmBonuseHistory without shop
// choice, with the tabs 汇总, 明细, 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TDmBonuseHistory;

class TFrameBonuseHistoryCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameBonuseHistoryCenter(QWidget* Owner);
    TDmBonuseHistory* DmBonuseHistory() const { return m_dmBonuseHistory; }

private:
    TDmBonuseHistory* m_dmBonuseHistory;
};
