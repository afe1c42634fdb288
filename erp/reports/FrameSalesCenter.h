#pragma once

// The sales report "销售报表": the report centre over TDmSales with the tabs 汇总, 零售客流量, 明细,
// 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TDmSales;

class TFrameSalesCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameSalesCenter(QWidget* Owner);
    TDmSales* DmSales() const { return m_dmSales; }

private:
    TDmSales* m_dmSales;
};
