#pragma once

// The open receivable or payable lines as a report's rows: the balance page's one query, through
// the balance module of the finance bills (TDmBalance), with no dates and no shop choice.

#include "erp/reports/DmReport.h"

class TDmBalance;

class TDmOpenBalance : public TDmReport {
    Q_OBJECT
public:
    explicit TDmOpenBalance(QObject* Owner);
    TDmBalance* DmBalance() const { return m_dmBalance; }
    const QString& BalanceType() const { return m_balanceType; }
    void setBalanceType(const QString& Type) { m_balanceType = Type; }

protected:
    // Every open line of the balance type.
    void Query(const QString& Filter) override;

private:
    TDmBalance* m_dmBalance;
    QString m_balanceType;
};
