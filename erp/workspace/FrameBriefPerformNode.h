#pragma once

#include "erp/workspace/FrameBriefPanel.h"

// 门店绩效: the shops' targets whose period ended at most seven days ago, with the share of each
// goal reached.
class TFrameBriefPerformNode : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefPerformNode(QWidget* Owner);
    // The month is not used: the targets are those of the last seven days on.
    void Open(int YY, int MM);
};
