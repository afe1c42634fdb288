#pragma once

// The purchase report "采购报表": the report centre over TDmPurchase with the tabs 汇总, 明细,
// 明细二维表 and 自定义统计.

#include "erp/reports/FrameReportCentre.h"

class TDmPurchase;

class TFramePurchaseCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFramePurchaseCenter(QWidget* Owner);
    TDmPurchase* DmPurchase() const { return m_dmPurchase; }

private:
    TDmPurchase* m_dmPurchase;
};
