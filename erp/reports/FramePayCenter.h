#pragma once

// The business receipts report "营业收款报表": the report centre over TDmPay with the tabs 门店汇总,
// 单据类别汇总, 经手人汇总, 制单人汇总 (one summary page, made anew on each visit) and 明细.

#include "erp/reports/FrameReportCentre.h"

class TDmPay;

class TFramePayCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFramePayCenter(QWidget* Owner);
    TDmPay* DmPay() const { return m_dmPay; }

private:
    TDmPay* m_dmPay;
};
