#pragma once

// The takings in transit's tab "明细": every open takings line; 打开 opens its daily takings bill.

#include "erp/reports/FrameReportPage.h"

class TDmOnwayIncome;

class TFrameOnwayIncomeDetail : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameOnwayIncomeDetail(QWidget* Owner);
    TDmOnwayIncome* DmOnwayIncome() const { return m_dmOnwayIncome; }
    void SetDmOnwayIncome(TDmOnwayIncome* Module);
    // Builds the page again from the rows held (no new fetch).
    void ToolButtonRefreshClick() override;

protected:
    void InnerBuildResult() override;
    bool InnerOpen() override;

private:
    TDmOnwayIncome* m_dmOnwayIncome = nullptr;
};
