#pragma once

#include "erp/workspace/FrameBriefPanel.h"

// 缺货商品: the products of the user's shop whose stock in a depot is below its safety line.
// Only stock above zero is compared, so a product with nothing left in a depot is not listed.
class TFrameBriefLowQuantityAlert : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefLowQuantityAlert(QWidget* Owner);
    void Open();
};
