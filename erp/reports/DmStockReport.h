#pragma once

// The real-time stock centre's data: the stock module the centre queries (TDmStock: batches still
// held in depots, batches in transit), loaded with the centre's query text, so that 刷新 on a page
// repeats that query, shops and conditions included.

#include "erp/reports/DmReport.h"

class TDmStock;

class TDmStockReport : public TDmReport {
    Q_OBJECT
public:
    explicit TDmStockReport(QObject* Owner);
    TDmStock* DmStock() const { return m_dmStock; }
    // The conditions of the last query's two calls (in depots; in transit).
    const QString& InFilter() const { return m_inFilter; }
    const QString& OnWayFilter() const { return m_onWayFilter; }

protected:
    // Batches with a remaining quantity, then the batches in transit without any depot condition
    // (goods in transit are in no depot).
    void Query(const QString& Filter) override;

private:
    TDmStock* m_dmStock;
    QString m_inFilter;
    QString m_onWayFilter;
};
