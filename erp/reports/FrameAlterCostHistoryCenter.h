#pragma once

// The price adjustment report "调价报表": the report centre over TDmAlterCostHistory with the tabs
// 明细, 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TFrameAlterCostHistoryCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameAlterCostHistoryCenter(QWidget* Owner);
};
