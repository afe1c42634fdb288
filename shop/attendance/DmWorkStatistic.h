#pragma once

// "考勤报表": the day rows of one month (per employee and rostered day: the shift, the clock-in and
// clock-out, minutes late and early, the day's state) as the server computes them. The report
// asks its right first; a shop user keeps only his own shop's rows (the server sends no others).

#include "toolkit/DataModule.h"

class TDmWorkStatistic : public TDataModule {
    Q_OBJECT
public:
    explicit TDmWorkStatistic(QObject* Owner);
    TClientDataSet* CdsWorkStatistic() const { return m_cdsWorkStatistic; }

    void Open(int Y, int M);
    void Reload() override { Open(m_y, m_m); }

protected:
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsWorkStatistic;
    int m_y = 0, m_m = 0;
};
