#pragma once

// The unique-code adjustment report's data ("唯一码调整报表"): every code replaced by an approved
// unique-code adjustment bill of the queried shops and dates, counted one each.

#include "erp/reports/DmReport.h"

class TDmAlterUniqueCodeHistory : public TDmReport {
    Q_OBJECT
public:
    explicit TDmAlterUniqueCodeHistory(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }

protected:
    QVariant Fetch(const QString& Filter) override;
    void LoadRows(const QVariant& Packed) override;
};
