#pragma once

// The takings in transit's tabs "门店汇总" and "单据日期汇总": the open takings per shop or per
// takings date, one column per pay type and their sum; 刷新 builds it again from the rows held.

#include "erp/reports/FrameReportPage.h"

class TDmOnwayIncome;

class TFrameOnwayIncomeSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameOnwayIncomeSum(QWidget* Owner);
    TDmOnwayIncome* DmOnwayIncome() const { return m_dmOnwayIncome; }
    void SetDmOnwayIncome(TDmOnwayIncome* Module) { m_dmOnwayIncome = Module; }
    // Builds the page grouped by GroupField ("NodeName" or "IncBillDate").
    void Open(const QString& GroupField);
    void ToolButtonRefreshClick() override { Open(m_groupField); }

protected:
    void InnerBuildResult() override;

private:
    TDmOnwayIncome* m_dmOnwayIncome = nullptr;
    QString m_groupField;
};
