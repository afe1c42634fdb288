#pragma once

// The receivable/payable report's tab "单据汇总": one row per partner and bill after the partner's
// opening row, with the running balance. A receipt or payment counts as what it settled, so a
// negative one lowers its bill's decrease.

#include "erp/reports/FrameHistoryPage.h"

class TDmBalanceHistory;

class TFrameBalanceHistorySumSerialNo : public TFrameHistoryPage {
    Q_OBJECT
public:
    TFrameBalanceHistorySumSerialNo(QWidget* Owner, const QString& BalanceType);
    void SetDmBalanceHistory(TDmBalanceHistory* Module);

protected:
    void AddPeriodRows() override;

private:
    QString m_balanceType;
};
