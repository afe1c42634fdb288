#pragma once

// The replenishment and clearance plan "补货及清仓计划": "参照最近" [3–90] "天的日均销量，库存满足"
// [1–30] "天的销售" for the chosen shops and conditions, on the single tab "汇总". Changing either
// number hides the result until the next 获取报表.

#include "erp/reports/FrameReportCentre.h"

class QSpinBox;
class TDmSupplyAnalyse;

class TFrameSupplyAnalyseCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameSupplyAnalyseCenter(QWidget* Owner);
    TDmSupplyAnalyse* DmSupplyAnalyse() const { return m_dmSupplyAnalyse; }
    QSpinBox* UpDownPeriod() const { return m_upDownPeriod; }
    QSpinBox* UpDownExpectDays() const { return m_upDownExpectDays; }

    void UpDownPeriodChanging();
    void UpDownExpectDaysChanging();

private:
    TDmSupplyAnalyse* m_dmSupplyAnalyse;
    QSpinBox* m_upDownPeriod;
    QSpinBox* m_upDownExpectDays;
};
