#pragma once

// The stock-age ceiling (滞销库龄) of one product.

#include "erp/workspace/FormKeptValueEdit.h"

class TFormPeriodAlertEdit : public TFormKeptValueEdit {
    Q_OBJECT
public:
    explicit TFormPeriodAlertEdit(QWidget* Parent);
};
