#pragma once

// The bill query centre's tab 会员单据: member deposits, refunds, bonus adjustments and mobile changes.

#include "erp/reports/FrameBillList.h"

class TFrameBillMember : public TFrameBillList {
    Q_OBJECT
public:
    explicit TFrameBillMember(QWidget* Owner);
};
