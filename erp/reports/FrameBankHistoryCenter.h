#pragma once

// The bank report "银行报表": the report centre over TDmBankHistory with the tabs 汇总, 明细 and
// 明细统计; accounts are kept apart by shop.

#include "erp/reports/FrameReportCentre.h"

class TDmBankHistory;

class TFrameBankHistoryCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameBankHistoryCenter(QWidget* Owner);
    TDmBankHistory* DmBankHistory() const { return m_dmBankHistory; }

private:
    TDmBankHistory* m_dmBankHistory;
};
