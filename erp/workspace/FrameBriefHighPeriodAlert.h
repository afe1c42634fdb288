#pragma once

#include "erp/workspace/FrameBriefPanel.h"

// 积压商品: stock of the user's shop older than its product's age ceiling.
class TFrameBriefHighPeriodAlert : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefHighPeriodAlert(QWidget* Owner);
    void Open();
};
