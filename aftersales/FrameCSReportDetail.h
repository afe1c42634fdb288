#pragma once

// The after-sales report's tab "明细": every work order with its fees, part cost and profits;
// orders not yet finished are drawn red; 打开 opens the work order.

#include "erp/reports/FrameReportPage.h"

class TDmCSReport;

class TFrameCSReportDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameCSReportDetail(QWidget* Owner);
    TDmCSReport* DmCSReport() const { return m_dmCSReport; }
    void SetDmCSReport(TDmCSReport* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;
    bool InnerOpen() override;

private:
    TDmCSReport* m_dmCSReport = nullptr;
};
