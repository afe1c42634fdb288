#pragma once

// "单品提成方案": the per-unit amounts of the enabled products; 新建 picks products (those with a
// plan left out), the sample sheet lists every product with its amount, an import is keyed by
// 商品编码.

#include "erp/workspace/FrameKeptValueBrowse.h"

class TFrameCommissionProductBrowse : public TFrameKeptValueBrowse {
    Q_OBJECT
public:
    explicit TFrameCommissionProductBrowse(QWidget* Owner);

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
};
