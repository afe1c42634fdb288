#pragma once

// The stock turnover trend "周转率趋势": the month chain of TDmTrendTurnOver per item, the
// turnovers by month on 汇总 and every computed column on 明细.

#include "erp/analyses/FrameTrendCentre.h"

class TDmTrendTurnOver;

class TFrameTrendTurnOverCenter : public TFrameTrendCentre {
    Q_OBJECT
public:
    explicit TFrameTrendTurnOverCenter(QWidget* Owner);
    TDmTrendTurnOver* DmTrendTurnOver() const;
};
