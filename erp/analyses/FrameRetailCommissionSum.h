#pragma once

// The commission report's tab "汇总": one row per shop and salesperson with his amounts per unit,
// his profit commissions and their sum; a zero shows blank.

#include "erp/reports/FrameReportPage.h"

class TDmRetailCommission;

class TFrameRetailCommissionSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameRetailCommissionSum(QWidget* Owner);
    TDmRetailCommission* DmRetailCommission() const { return m_dmRetailCommission; }
    void SetDmRetailCommission(TDmRetailCommission* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmRetailCommission* m_dmRetailCommission = nullptr;
};
