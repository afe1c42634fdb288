#pragma once

// The sales report's data: every sales line of the queried shops and dates (wholesale and retail
// sales and their returns, returns counted negative) with its cost and assessment figures, as
// GetSalesStock answers them, one query for the whole range.

#include "erp/reports/DmReport.h"

class TDmSales : public TDmReport {
    Q_OBJECT
public:
    explicit TDmSales(QObject* Owner);
    TClientDataSet* CdsSalesStock() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
};
