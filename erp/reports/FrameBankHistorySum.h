#pragma once

// The bank report's tab "汇总": start, money in, money out and end per shop and account, with a
// pie of the ends per account; grouped by the tree, without a query bar.

#include "erp/reports/FrameHistoryPage.h"

class TDmBankHistory;

class TFrameBankHistorySum : public TFrameHistoryPage {
    Q_OBJECT
public:
    explicit TFrameBankHistorySum(QWidget* Owner);
    void SetDmBankHistory(TDmBankHistory* Module);
};
