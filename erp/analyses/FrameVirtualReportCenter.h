#pragma once

// The value-added service report "增值服务报表": the report centre over TDmVirtualReport with the
// tabs 汇总, 明细, 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TDmVirtualReport;

class TFrameVirtualReportCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameVirtualReportCenter(QWidget* Owner);
    TDmVirtualReport* DmVirtualReport() const;
};
