#pragma once

// The bank report's tab "明细": an opening row per shop and account, then its bookings with the
// running balance (grouped by shop and account, so without "分组").

#include "erp/reports/FrameHistoryPage.h"

class TDmBankHistory;

class TFrameBankHistoryDetail : public TFrameHistoryPage {
    Q_OBJECT
public:
    explicit TFrameBankHistoryDetail(QWidget* Owner);
    void SetDmBankHistory(TDmBankHistory* Module);
};
