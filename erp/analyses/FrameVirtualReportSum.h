#pragma once

// The value-added service report's tab "汇总": per service (by code) the sales, the returns and
// the net of both.

#include "erp/reports/FrameReportPage.h"

class TDmVirtualReport;

class TFrameVirtualReportSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameVirtualReportSum(QWidget* Owner);
    TDmVirtualReport* DmVirtualReport() const { return m_dmVirtualReport; }
    void SetDmVirtualReport(TDmVirtualReport* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmVirtualReport* m_dmVirtualReport = nullptr;
};
