#pragma once

// The channel stock centre "渠道库存": the goods the chosen shops placed with wholesale customers
// and still own, as they stand now, on the tabs 纵向汇总, 横向汇总, 库存明细, 明细二维表, 自定义统计
// and 渠道库龄分布. No dates; only the head office picks other shops.

#include "erp/reports/FrameReportCentre.h"

class TDmChannelStockReport;

class TFrameChannelStockCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameChannelStockCenter(QWidget* Owner);
    TDmChannelStockReport* DmChannelStock() const { return m_dmChannelStock; }

private:
    TDmChannelStockReport* m_dmChannelStock;
};
