#pragma once

// The bill query centre's tab 增值服务单据: value-added service sales.

#include "erp/reports/FrameBillList.h"

class TFrameBillVirtual : public TFrameBillList {
    Q_OBJECT
public:
    explicit TFrameBillVirtual(QWidget* Owner);
};
