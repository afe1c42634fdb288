#pragma once

#include "erp/workspace/FrameBriefPanel.h"

// 超过3天未完成单据: how many bills of each kind were left unfinished for more than three days,
// one tab per bill list.
class TFrameBriefUnApproveBill : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefUnApproveBill(QWidget* Owner);
    void Open();

protected:
    void TabChanged(int Index) override;
};
