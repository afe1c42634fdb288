#pragma once

// The member bonus report's data ("会员奖励金报表"): per member the bonus held before the period
// (summed by the server) and the period's bonus movements (earned positive, spent negative).

#include "erp/reports/DmHistoryReport.h"

class TDmBonuseHistory : public TDmHistoryReport {
    Q_OBJECT
public:
    explicit TDmBonuseHistory(QObject* Owner);

protected:
    void OpenPrior(const QString& Rest) override;
    void OpenDetail(const QString& Rest) override;
};
