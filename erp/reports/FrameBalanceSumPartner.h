#pragma once

// The balance page's tab "往来单位汇总": per partner the open amounts by age (0-2, 3-6, 7-15,
// 16-30, 31-60, 61-180, 181 days and more, from the bill date to the server's today), their sum
// and, for receivables, the partner's credit limit; a partner over a limit above 0 is drawn red.

#include "erp/reports/FrameReportPage.h"

class TDmOpenBalance;

class TFrameBalanceSumPartner : public TFrameReportPage {
    Q_OBJECT
public:
    TFrameBalanceSumPartner(QWidget* Owner, const QString& BalanceType);
    void SetDmBalance(TDmOpenBalance* Module);
    void ToolButtonRefreshClick() override;
    // The bucket of a line this many days old (1 … 7).
    static int AgeBucket(qint64 Days);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    QString m_balanceType;
    TDmOpenBalance* m_dmBalance = nullptr;
};
