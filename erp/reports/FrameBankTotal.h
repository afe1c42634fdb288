#pragma once

// "银行余额": every bank and cash account of the company with its balance now, grouped by shop,
// with a pie of the balances per account. Loaded once when opened; no dates, no query.

#include "erp/reports/FrameReportCentre.h"

class TDmBankTotal;

class TFrameBankTotal : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameBankTotal(QWidget* Owner);
    void Open();
    TDmBankTotal* DmBankTotal() const { return m_dmBankTotal; }

private:
    TDmBankTotal* m_dmBankTotal;
};
