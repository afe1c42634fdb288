#pragma once

// The real-time stock centre "实时库存": the current stock of the chosen shops, batches still held
// in depots and batches in transit, on the tabs 纵向汇总, 横向汇总, 库存明细, 明细二维表, 自定义统计,
// 总部库龄分布 and 在途明细. No dates; only a holder of "其它门店库存" picks other shops.

#include "erp/reports/FrameReportCentre.h"

class TDmStockReport;

class TFrameStockCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameStockCenter(QWidget* Owner);
    TDmStockReport* DmStock() const { return m_dmStock; }

private:
    TDmStockReport* m_dmStock;
};
