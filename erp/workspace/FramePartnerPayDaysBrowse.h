#pragma once

// The page 账期: the payment terms of the enabled wholesale customers.

#include "erp/workspace/FrameKeptValueBrowse.h"
#include "erp/workspace/FrameKeyedBrowse.h"

class TFramePartnerPayDaysBrowse : public TFrameKeptValueBrowse {
    Q_OBJECT
public:
    explicit TFramePartnerPayDaysBrowse(QWidget* Owner);

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
};
