#pragma once

// The balance page's tab "明细": the open lines themselves; "超期" keeps those past their term.

#include "erp/reports/FrameReportPage.h"

class TDmOpenBalance;

class TFrameBalanceDetail : public TFrameReportPage {
    Q_OBJECT
public:
    TFrameBalanceDetail(QWidget* Owner, const QString& BalanceType);
    void SetDmBalance(TDmOpenBalance* Module);
    void ToolButtonRefreshClick() override;
    void LabelOverdueClick();

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;
    bool InnerOpen() override;

private:
    QString m_balanceType;
    TDmOpenBalance* m_dmBalance = nullptr;
};
