#pragma once

// The wholesale price (批发价) of one product.

#include "erp/workspace/FormProductPriceEdit.h"

class TFormProductTradePriceEdit : public TFormProductPriceEdit {
    Q_OBJECT
public:
    explicit TFormProductTradePriceEdit(QWidget* Parent);
};
