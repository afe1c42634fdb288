#pragma once

// The bill query centre's tab 出入库单据: stock movements (in/out, retail, transfers); 打开 places the bill
// on the code a keyword search looked for in 唯一码.

#include "erp/reports/FrameBillList.h"

class TFrameBillStock : public TFrameBillList {
    Q_OBJECT
public:
    explicit TFrameBillStock(QWidget* Owner);
};
