#pragma once

// The turnover trend's tab "汇总": the months' turnovers above 0 and their sum for the year.

#include "erp/analyses/FrameTrendSum.h"

class TFrameTrendTurnOverSum : public TFrameTrendSum {
    Q_OBJECT
public:
    explicit TFrameTrendTurnOverSum(QWidget* Owner);

protected:
    std::optional<Currency> MonthValue(const TClientDataSet* Rows) const override;
    QString MeasureField() const override;
};
