#pragma once

// The bill query centre's tab 财务单据: receipts, payments and the other finance bills, with every partner
// and account of a bill.

#include "erp/reports/FrameBillList.h"

class TFrameBillPayment : public TFrameBillList {
    Q_OBJECT
public:
    explicit TFrameBillPayment(QWidget* Owner);
};
