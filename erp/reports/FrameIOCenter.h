#pragma once

// The in/out/stock report "进销存报表": the report centre over TDmIO with the tabs 汇总, 明细,
// 自定义统计 and 明细二维表 (the pivot kept between visits until the next query).

#include "erp/reports/FrameReportCentre.h"

class TDmIO;

class TFrameIOCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameIOCenter(QWidget* Owner);
    TDmIO* DmIO() const { return m_dmIO; }

private:
    TDmIO* m_dmIO;
};
