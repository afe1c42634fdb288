#pragma once

// The business receipts' tab "明细": one row per bill with its pay-type columns, as the module
// folded them; refunds and retail returns drawn in fuchsia.

#include "erp/reports/FrameReportPage.h"

class TDmPay;

class TFramePayDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFramePayDetail(QWidget* Owner);
    void SetDmPay(TDmPay* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmPay* m_dmPay = nullptr;
};
