#pragma once

// The after-sales report "售后报表": the report centre over TDmCSReport with the tabs 汇总, 明细,
// 明细统计 and 二维表. The range is picked with two dates and a date kind (受理日期, 维修日期 or
// 取机日期) instead of the condition dialog.

#include "erp/reports/FrameReportCentre.h"

class TDmCSReport;

class TFrameCSReportCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameCSReportCenter(QWidget* Owner);
    TDmCSReport* DmCSReport() const { return m_dmCSReport; }

private:
    TDmCSReport* m_dmCSReport;
};
