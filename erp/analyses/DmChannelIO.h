#pragma once

// The channel in/out report's data ("渠道进销存报表"): for the chosen shops, dates and conditions,
// the channel stock per shop, customer and product at the end of the day before the start (the
// server's sums of every placement less every return and settlement up to that day, CdsPrior)
// and every movement of the range (CdsDetail): placements positive, returns and settlements
// negative. Amounts are head-office costs.

#include "erp/reports/DmIOReport.h"

class TDmChannelIO : public TDmIOReport {
    Q_OBJECT
public:
    explicit TDmChannelIO(QObject* Owner);

protected:
    void OpenPrior(const QString& Rest) override;
    void OpenDetail(const QString& Rest) override;
};
