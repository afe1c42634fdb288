#pragma once

// The page 滞销库龄: the stock-age ceilings of the enabled products.

#include "erp/workspace/FrameKeptValueBrowse.h"
#include "erp/workspace/FrameKeyedBrowse.h"

class TFramePeriodAlertBrowse : public TFrameKeptValueBrowse {
    Q_OBJECT
public:
    explicit TFramePeriodAlertBrowse(QWidget* Owner);

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
};
