#pragma once

// The page 考核价: the assessment-price markups of the enabled products.

#include "erp/workspace/FrameKeptValueBrowse.h"
#include "erp/workspace/FrameKeyedBrowse.h"

class TFrameProductInPriceBrowse : public TFrameKeptValueBrowse {
    Q_OBJECT
public:
    explicit TFrameProductInPriceBrowse(QWidget* Owner);

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
};
