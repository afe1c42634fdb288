#pragma once

// The commission report "提成报表": the report centre over TDmRetailCommission with the tabs 汇总,
// 明细, 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TDmRetailCommission;

class TFrameRetailCommissionCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameRetailCommissionCenter(QWidget* Owner);
    TDmRetailCommission* DmRetailCommission() const { return m_dmRetailCommission; }

private:
    TDmRetailCommission* m_dmRetailCommission;
};
