#pragma once

// The value-added service report's tab "明细": every service line, returns in fuchsia and
// negative, so the sums are net of returns.

#include "erp/reports/FrameReportPage.h"

class TDmVirtualReport;

class TFrameVirtualReportDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameVirtualReportDetail(QWidget* Owner);
    TDmVirtualReport* DmVirtualReport() const { return m_dmVirtualReport; }
    void SetDmVirtualReport(TDmVirtualReport* Module);

protected:
    void InnerBuildResult() override;

private:
    TDmVirtualReport* m_dmVirtualReport = nullptr;
};
