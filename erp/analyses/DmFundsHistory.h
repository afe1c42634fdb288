#pragma once

// The member stored-value report's rows ("会员储蓄金报表"): each member's balance before the range
// (CdsPrior) and the movements inside it (CdsDetail), for every shop of the company.

#include "erp/reports/DmReport.h"

#include <QDateTime>

class TDmFundsHistory : public TDmReport {
    Q_OBJECT
public:
    explicit TDmFundsHistory(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }
    TClientDataSet* CdsPrior() const { return m_cdsPrior; }
    // The range of the last query, date part only.
    const QDateTime& FromDate() const { return m_fromDate; }
    const QDateTime& ToDate() const { return m_toDate; }
    // The two fetches of Open, with the user's other conditions as written.
    void OpenPrior(const QString& Condition);
    void OpenDetail(const QString& Condition);

protected:
    void Query(const QString& Filter) override;

private:
    TClientDataSet* m_cdsPrior;
    QDateTime m_fromDate;
    QDateTime m_toDate;
};
