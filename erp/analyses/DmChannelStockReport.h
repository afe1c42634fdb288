#pragma once

// The channel stock centre's data: the goods the shops placed with wholesale customers and still
// own, loaded with the centre's whole query text (shops and the user's conditions), so that 刷新
// on a page repeats exactly that query and never widens it to other shops.

#include "erp/reports/DmReport.h"

class TDmChannelStock;

class TDmChannelStockReport : public TDmReport {
    Q_OBJECT
public:
    explicit TDmChannelStockReport(QObject* Owner);
    TDmChannelStock* DmChannelStock() const { return m_dmChannelStock; }
    // The condition of the last call.
    const QString& InFilter() const { return m_inFilter; }

protected:
    // The records still held by a customer, within the centre's conditions.
    void Query(const QString& Filter) override;

private:
    TDmChannelStock* m_dmChannelStock;
    QString m_inFilter;
};
