#pragma once

// The in/out/stock report's data ("进销存报表"): for the chosen shops, dates and conditions, the
// opening stock per shop, depot and product at the end of the day before the start (the server's
// sums of every in-movement less every out-movement up to that day, CdsPrior) and every movement
// of the range (CdsDetail): in-lines, out-lines negated, and every transfer line still on its way
// to a queried shop at the end of the range, in the depot "在途". Amounts are head-office costs;
// assessment-price adjustments count nowhere.

#include "erp/reports/DmReport.h"

#include <QDate>

class TDmIO : public TDmReport {
    Q_OBJECT
public:
    explicit TDmIO(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }
    TClientDataSet* CdsPrior() const { return m_cdsPrior; }
    QDate FromDate() const { return m_fromDate; }
    QDate ToDate() const { return m_toDate; }

protected:
    // Dates checked and taken out of the text, then the movements and the opening sums with the
    // rest of the conditions (as written).
    void Query(const QString& Filter) override;

private:
    void OpenPrior(const QString& Rest);
    void OpenDetail(const QString& Rest);

    TClientDataSet* m_cdsPrior;
    QDate m_fromDate, m_toDate;
};
