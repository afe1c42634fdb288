#pragma once

// The stock-age trend "库龄趋势": average stock ages by month on 汇总 (TFrameTrendAgeSum) and the
// snapshots behind them on 明细 (TFrameTrendAgeDetail).

#include "erp/analyses/FrameTrendCentre.h"

class TDmTrendStockAge;

class TFrameTrendStockAgeCenter : public TFrameTrendCentre {
    Q_OBJECT
public:
    explicit TFrameTrendStockAgeCenter(QWidget* Owner);
    TDmTrendStockAge* DmTrendStockAge() const;
};
