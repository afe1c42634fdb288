#pragma once

// The bank report's data ("银行报表"): per shop and account the balance before the period (summed
// by the server) and the period's bookings (money in positive, out negative), for the shops and
// conditions of the query.

#include "erp/reports/DmHistoryReport.h"

class TDmBankHistory : public TDmHistoryReport {
    Q_OBJECT
public:
    explicit TDmBankHistory(QObject* Owner);

protected:
    void OpenPrior(const QString& Rest) override;
    void OpenDetail(const QString& Rest) override;
};
