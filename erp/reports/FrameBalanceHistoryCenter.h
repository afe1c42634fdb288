#pragma once

// The receivable or payable report ("应收报表", "应付报表"), by its balance type: the report centre
// over TDmBalanceHistory without shop choice, with the tabs 往来单位汇总, 单据汇总, 明细, 明细统计
// and 明细二维表.

#include "erp/reports/FrameReportCentre.h"

class TDmBalanceHistory;

class TFrameBalanceHistoryCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    // "错误的业务类别：" for a balance type other than "应收账款" and "应付账款".
    TFrameBalanceHistoryCenter(QWidget* Owner, const QString& BalanceType);
    const QString& BalanceType() const { return m_balanceType; }
    TDmBalanceHistory* DmBalanceHistory() const { return m_dmBalanceHistory; }

private:
    QString m_balanceType;
    TDmBalanceHistory* m_dmBalanceHistory;
};
