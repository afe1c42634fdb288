#pragma once

// The receivables-age trend "账龄趋势": average ages of the open receivables by month on 汇总
// (TFrameTrendAgeSum) and the snapshots behind them on 明细 (TFrameTrendAgeDetail).

#include "erp/analyses/FrameTrendCentre.h"

class TDmTrendBalanceAge;

class TFrameTrendBalanceAgeCenter : public TFrameTrendCentre {
    Q_OBJECT
public:
    explicit TFrameTrendBalanceAgeCenter(QWidget* Owner);
    TDmTrendBalanceAge* DmTrendBalanceAge() const;
};
