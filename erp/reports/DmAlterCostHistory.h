#pragma once

// The price adjustment report's data ("调价报表"): every line of the approved cost-price and
// assessment-price adjustment bills of the queried shops and dates, with the difference per unit
// (差价 = new − old price) and in all (差额 = quantity × 差价).

#include "erp/reports/DmReport.h"

class TDmAlterCostHistory : public TDmReport {
    Q_OBJECT
public:
    explicit TDmAlterCostHistory(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
    void LoadRows(const QVariant& Packed) override;
};
