#pragma once

// The order report's rows ("订单报表"): one row per line of the approved orders of the chosen
// shops and range, its amount and its state computed here from quantity, price and delivery.

#include "erp/reports/DmReport.h"

class TDmIndentReport : public TDmReport {
    Q_OBJECT
public:
    explicit TDmIndentReport(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
    void LoadRows(const QVariant& Packed) override;
};
