#pragma once

// The age trends' tab "汇总": per item and month the average age in days over the start and the
// end of the month; ages do not add up, so there is no 合计 and no sum.

#include "erp/analyses/FrameTrendSum.h"

class TFrameTrendAgeSum : public TFrameTrendSum {
    Q_OBJECT
public:
    // Caption: "库龄趋势" or "账龄趋势".
    TFrameTrendAgeSum(QWidget* Owner, const QString& Caption);

    // (start period + end period) / (start + end quantity), 1 decimal; nothing when the
    // quantities add up to 0 or less.
    static std::optional<Currency> AverageAge(const TClientDataSet* Rows, const QString& StartField,
                                              const QString& EndField);

protected:
    std::optional<Currency> MonthValue(const TClientDataSet* Rows) const override;
};

// The tabs 汇总 and 明细 of an age trend (Amounts: the receivables).
std::vector<TTrendTab> AgeTrendTabs(const QString& Caption, bool Amounts);
