#pragma once

// The credit limit (信用额度) of one wholesale customer.

#include "erp/workspace/FormKeptValueEdit.h"

class TFormBalanceLimitEdit : public TFormKeptValueEdit {
    Q_OBJECT
public:
    explicit TFormBalanceLimitEdit(QWidget* Parent);
};
