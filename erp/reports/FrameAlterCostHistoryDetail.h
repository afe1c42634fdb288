#pragma once

// The price adjustment report's tab "明细": the adjusted lines with their old and new prices and
// differences; a price rise is drawn in fuchsia.

#include "erp/reports/FrameReportPage.h"

class TDmAlterCostHistory;

class TFrameAlterCostHistoryDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameAlterCostHistoryDetail(QWidget* Owner);
    void SetDmAlterCostHistory(TDmAlterCostHistory* Module);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    TDmAlterCostHistory* m_dmAlterCostHistory = nullptr;
};
