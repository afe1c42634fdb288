#pragma once

// The receivable/payable report's tab "明细": one row per movement after the partner's opening
// row, with the running balance and the unit price of lines of goods.

#include "erp/reports/FrameHistoryPage.h"

class TDmBalanceHistory;

class TFrameBalanceHistoryDetail : public TFrameHistoryPage {
    Q_OBJECT
public:
    TFrameBalanceHistoryDetail(QWidget* Owner, const QString& BalanceType);
    void SetDmBalanceHistory(TDmBalanceHistory* Module);

protected:
    void AddPeriodRows() override;
    // Rows without goods (openings, amounts without a product) show no quantity or price.
    void Finish() override;

private:
    QString m_balanceType;
};
