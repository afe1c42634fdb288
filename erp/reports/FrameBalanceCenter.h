#pragma once

// The open receivables or payables as they stand now ("应收账款", "应付账款"): every open line of
// the balance type loaded once by Open, shown per partner with its ages and credit limit, per
// bill, line by line and in user-defined statistics. No dates, no shops, no query bar.

#include "erp/reports/FrameReportCentre.h"

class TDmOpenBalance;

class TFrameBalanceCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameBalanceCenter(QWidget* Owner);
    // Loads the open lines of the balance type (the entry's caption) and shows the first tab.
    void Open(const QString& BalanceType);
    const QString& BalanceType() const { return m_balanceType; }
    TDmOpenBalance* DmBalance() const { return m_dmBalance; }

private:
    QString m_balanceType;
    TDmOpenBalance* m_dmBalance;
};
