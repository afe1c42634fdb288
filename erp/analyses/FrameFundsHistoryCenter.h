#pragma once

// The member stored-value report "会员储蓄金报表": the report centre over TDmFundsHistory for the
// whole company (no shop choice), with the tabs 汇总, 明细, 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TDmFundsHistory;

class TFrameFundsHistoryCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameFundsHistoryCenter(QWidget* Owner);
    TDmFundsHistory* DmFundsHistory() const;
};
