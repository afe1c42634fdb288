#pragma once

// The channel in/out report's data ("渠道进销存报表"): for the chosen shops, dates and conditions,
// the channel stock per shop, customer and product at the end of the day before the start (the
// server's sums of every placement less every return and settlement up to that day, CdsPrior)
// and every movement of the range (CdsDetail): placements positive, returns and settlements
// negative. Amounts are head-office costs.

#include "erp/reports/DmReport.h"

#include <QDate>

class TDmChannelIO : public TDmReport {
    Q_OBJECT
public:
    explicit TDmChannelIO(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }
    TClientDataSet* CdsPrior() const { return m_cdsPrior; }
    QDate FromDate() const { return m_fromDate; }
    QDate ToDate() const { return m_toDate; }

protected:
    // Dates checked and taken out of the text, then the movements and the opening sums with the
    // rest of the conditions as the user wrote them (values keep their case).
    void Query(const QString& Filter) override;

private:
    void OpenDetail(const QString& Rest);
    void OpenPrior(const QString& Rest);

    TClientDataSet* m_cdsPrior;
    QDate m_fromDate, m_toDate;
};
