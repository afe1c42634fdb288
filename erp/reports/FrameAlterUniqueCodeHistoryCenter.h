#pragma once

// The unique-code adjustment report "唯一码调整报表": the report centre over
// TDmAlterUniqueCodeHistory with the tabs 明细, 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TFrameAlterUniqueCodeHistoryCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameAlterUniqueCodeHistoryCenter(QWidget* Owner);
};
