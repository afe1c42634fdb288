#pragma once

#include "erp/workspace/FrameBriefPanel.h"

// 业务员业绩: the assessed gross profit of the month's sales of the user's shop (retail and
// wholesale) per salesperson, with each one's share; the first six as bars.
class TFrameBriefHandler : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefHandler(QWidget* Owner);
    void Open(int YY, int MM);
};
