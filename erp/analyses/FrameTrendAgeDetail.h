#pragma once

// The age trends' tab "明细": per item and month the quantity (or amount) and the age at the
// start and at the end of the month, their averages, the average age in bold.

#include "erp/analyses/FrameTrendDetail.h"

class TFrameTrendAgeDetail : public TFrameTrendDetail {
    Q_OBJECT
public:
    // Amounts: the receivables (账龄趋势), else the stock (库龄趋势).
    TFrameTrendAgeDetail(QWidget* Owner, bool Amounts);

protected:
    void InnerBuildResult() override;

private:
    bool m_amounts;
};
