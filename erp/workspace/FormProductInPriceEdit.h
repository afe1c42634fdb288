#pragma once

// The assessment-price markup (考核价) of one product.

#include "erp/workspace/FormKeptValueEdit.h"

class TFormProductInPriceEdit : public TFormKeptValueEdit {
    Q_OBJECT
public:
    explicit TFormProductInPriceEdit(QWidget* Parent);
};
