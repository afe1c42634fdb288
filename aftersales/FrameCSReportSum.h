#pragma once

// The after-sales report's tab "汇总": per shop and brand, how many work orders stand at each
// step of their progress, and their total.

#include "erp/reports/FrameReportPage.h"

class TDmCSReport;

class TFrameCSReportSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameCSReportSum(QWidget* Owner);
    TDmCSReport* DmCSReport() const { return m_dmCSReport; }
    void SetDmCSReport(TDmCSReport* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmCSReport* m_dmCSReport = nullptr;
};
