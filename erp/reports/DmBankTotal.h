#pragma once

// The company's bank and cash accounts with their balances now ("银行余额"), one row per account.

#include "erp/reports/DmReport.h"

class TDmBankTotal : public TDmReport {
    Q_OBJECT
public:
    explicit TDmBankTotal(QObject* Owner);
    TClientDataSet* CdsBankTotal() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
};
