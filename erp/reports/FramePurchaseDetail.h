#pragma once

// The purchase report's tab "明细": every purchase line as the module holds it; returns drawn in
// fuchsia; 打开 opens the bill at the line's unique code.

#include "erp/reports/FrameReportPage.h"

class TDmPurchase;

class TFramePurchaseDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFramePurchaseDetail(QWidget* Owner);
    void SetDmPurchase(TDmPurchase* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmPurchase* m_dmPurchase = nullptr;
};
