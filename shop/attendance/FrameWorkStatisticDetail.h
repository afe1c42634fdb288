#pragma once

// The attendance report's tab "明细": the day rows, late and early days and absences red, days
// covered by a request purple.

#include "erp/reports/FrameReportPage.h"

class TDmWorkStatistic;

class TFrameWorkStatisticDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameWorkStatisticDetail(QWidget* Owner);
    TDmWorkStatistic* DmWorkStatistic() const { return m_dmWorkStatistic; }
    void SetDmWorkStatistic(TDmWorkStatistic* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    TDmWorkStatistic* m_dmWorkStatistic = nullptr;
};
