#pragma once

// The purchase report's tab "汇总": per product what was bought and returned (quantities and
// amounts, returns counted positive) and the balance of the two.

#include "erp/reports/FrameReportPage.h"

class TDmPurchase;

class TFramePurchaseSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFramePurchaseSum(QWidget* Owner);
    void SetDmPurchase(TDmPurchase* Module);

protected:
    // Raises "错误的单据类别：" for a line that is neither a purchase nor a purchase return.
    void InnerBuildResult() override;

private:
    TDmPurchase* m_dmPurchase = nullptr;
};
