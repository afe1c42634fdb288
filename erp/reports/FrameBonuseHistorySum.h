#pragma once

// The member bonus report's tab "汇总": start, earned, spent and end per member, on a plain page
// (导出 and the grid: no tree, no query bar).

#include "erp/reports/FrameHistoryPage.h"

class TDmBonuseHistory;

class TFrameBonuseHistorySum : public TFrameHistoryPage {
    Q_OBJECT
public:
    explicit TFrameBonuseHistorySum(QWidget* Owner);
    void SetDmBonuseHistory(TDmBonuseHistory* Module);
};
