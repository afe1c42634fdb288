#pragma once

// The bill query centre's tab 订单单据: purchase, wholesale and other orders; 未审核 red, 未执行 blue.

#include "erp/reports/FrameBillList.h"

class TFrameBillIndent : public TFrameBillList {
    Q_OBJECT
public:
    explicit TFrameBillIndent(QWidget* Owner);
};
