#pragma once

// The member bonus report's tab "明细": an opening row per member, then his bonus movements with
// the running balance (the shop carried, not shown); the tree keeps its root only, without "分组".

#include "erp/reports/FrameHistoryPage.h"

class TDmBonuseHistory;

class TFrameBonuseHistoryDetail : public TFrameHistoryPage {
    Q_OBJECT
public:
    explicit TFrameBonuseHistoryDetail(QWidget* Owner);
    void SetDmBonuseHistory(TDmBonuseHistory* Module);
};
