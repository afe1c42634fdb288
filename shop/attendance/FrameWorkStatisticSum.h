#pragma once

// The attendance report's tab "汇总": per shop and employee the days in each of the nine states
// and the minutes late and early in all.

#include "erp/reports/FrameReportPage.h"

class TDmWorkStatistic;

class TFrameWorkStatisticSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameWorkStatisticSum(QWidget* Owner);
    TDmWorkStatistic* DmWorkStatistic() const { return m_dmWorkStatistic; }
    // Binds the page to the module and builds it anew.
    void SetDmWorkStatistic(TDmWorkStatistic* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmWorkStatistic* m_dmWorkStatistic = nullptr;
};
