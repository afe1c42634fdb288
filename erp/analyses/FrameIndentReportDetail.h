#pragma once

// The order report's tab "明细": every approved order line with its state; open lines in blue.

#include "erp/reports/FrameReportPage.h"

class TDmIndentReport;

class TFrameIndentReportDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameIndentReportDetail(QWidget* Owner);
    TDmIndentReport* DmIndentReport() const { return m_dmIndentReport; }
    void SetDmIndentReport(TDmIndentReport* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    TDmIndentReport* m_dmIndentReport = nullptr;
};
