#pragma once

// "排班计划": the roster rows of one month (one per shop, employee and day with a shift) as the
// server returns them for the user, and the save of one shop's whole month.

#include "toolkit/DataModule.h"

class TDmWorkPlan : public TDataModule {
    Q_OBJECT
public:
    explicit TDmWorkPlan(QObject* Owner);
    TClientDataSet* CdsWorkPlan() const { return m_cdsWorkPlan; }

    void Open(int Y, int M);
    void Reload() override { Open(m_y, m_m); }
    // Replaces the shop's roster of the month with Data (a packet of rows D, EmployeeName,
    // WorkClassId); a null Data removes it. Raises "无法保存数据，错误：" + the server's text.
    void SetWorkPlan(const QString& NodeId, int Y, int M, const QVariant& Data);

protected:
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsWorkPlan;
    int m_y = 0, m_m = 0;
};
