#pragma once

// The receivable/payable report's data ("应收报表", "应付报表"): per partner the balance before the
// period (his open lines' amounts less their settlements, summed by the server) and the period's
// movements: the lines that raised his balance and the receipts (收款单) or payments (付款单)
// that settled it, negative. The opening counts the same kinds of settlement as the period, so
// one period's end is the next one's start.

#include "erp/reports/DmHistoryReport.h"

class TDmBalanceHistory : public TDmHistoryReport {
    Q_OBJECT
public:
    explicit TDmBalanceHistory(QObject* Owner);
    const QString& BalanceType() const { return m_balanceType; }
    void setBalanceType(const QString& Type) { m_balanceType = Type; }
    // The kind of bill that settles the balance type ("错误的业务类型: " for any other type).
    static QString SettlingBillType(const QString& BalanceType);

protected:
    void OpenPrior(const QString& Rest) override;
    void OpenDetail(const QString& Rest) override;

private:
    QString m_balanceType;
};
