#pragma once

// The order report "订单报表": the report centre over TDmIndentReport with the tabs 明细,
// 明细二维表 and 自定义统计 (no summary: a query shows the detail at once).

#include "erp/reports/FrameReportCentre.h"

class TDmIndentReport;

class TFrameIndentReportCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameIndentReportCenter(QWidget* Owner);
    TDmIndentReport* DmIndentReport() const;
};
