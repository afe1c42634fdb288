#pragma once

// The gift exchange report's rows ("礼品兑换报表"): one row per gift line of the chosen shops and
// range, which member exchanged which gift for how many reward points in which bill.

#include "erp/reports/DmReport.h"

class TDmGiftExchangeHistory : public TDmReport {
    Q_OBJECT
public:
    explicit TDmGiftExchangeHistory(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
    void LoadRows(const QVariant& Packed) override;
};
