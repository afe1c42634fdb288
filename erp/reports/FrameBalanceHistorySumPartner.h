#pragma once

// The receivable/payable report's tab "往来单位汇总": start, increase, decrease and end per partner.

#include "erp/reports/FrameHistoryPage.h"

class TDmBalanceHistory;

class TFrameBalanceHistorySumPartner : public TFrameHistoryPage {
    Q_OBJECT
public:
    TFrameBalanceHistorySumPartner(QWidget* Owner, const QString& BalanceType);
    void SetDmBalanceHistory(TDmBalanceHistory* Module);

private:
    QString m_balanceType;
};
