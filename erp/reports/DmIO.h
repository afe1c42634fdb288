#pragma once

// The in/out/stock report's data ("进销存报表"): for the chosen shops, dates and conditions, the
// opening stock per shop, depot and product at the end of the day before the start (the server's
// sums of every in-movement less every out-movement up to that day, CdsPrior) and every movement
// of the range (CdsDetail): in-lines, out-lines negated, and every transfer line still on its way
// to a queried shop at the end of the range, in the depot "在途". Amounts are head-office costs;
// assessment-price adjustments count nowhere.

#include "erp/reports/DmIOReport.h"

class TDmIO : public TDmIOReport {
    Q_OBJECT
public:
    explicit TDmIO(QObject* Owner);

protected:
    void OpenPrior(const QString& Rest) override;
    void OpenDetail(const QString& Rest) override;
};
