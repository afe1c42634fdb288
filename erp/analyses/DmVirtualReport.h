#pragma once

// The value-added service report's rows ("增值服务报表"): one row per service line of the completed
// service sales and returns of the chosen shops and range; returns counted negative.

#include "erp/reports/DmReport.h"

class TDmVirtualReport : public TDmReport {
    Q_OBJECT
public:
    explicit TDmVirtualReport(QObject* Owner);
    TClientDataSet* CdsVirtualSales() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
    void LoadRows(const QVariant& Packed) override;
};
