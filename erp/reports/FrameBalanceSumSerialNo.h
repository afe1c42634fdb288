#pragma once

// The balance page's tab "单据汇总": the open amount per partner and bill, with the term and
// overdue days of the bill's first line and the remarks of its lines.

#include "erp/reports/FrameReportPage.h"

class TDmOpenBalance;

class TFrameBalanceSumSerialNo : public TFrameReportPage {
    Q_OBJECT
public:
    TFrameBalanceSumSerialNo(QWidget* Owner, const QString& BalanceType);
    void SetDmBalance(TDmOpenBalance* Module);
    void ToolButtonRefreshClick() override;

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;
    bool InnerOpen() override;

private:
    QString m_balanceType;
    TDmOpenBalance* m_dmBalance = nullptr;
};
