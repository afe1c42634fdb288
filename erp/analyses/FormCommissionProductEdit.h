#pragma once

// One product's amount per unit (单品提成方案), with a module of its own; no 新建.

#include "erp/workspace/FormKeptValueEdit.h"

class TFormCommissionProductEdit : public TFormKeptValueEdit {
    Q_OBJECT
public:
    explicit TFormCommissionProductEdit(QWidget* Parent);
};
