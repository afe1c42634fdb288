#pragma once

// "考勤报表": the month's attendance report with the tabs 汇总 and 明细, each page built from the
// module when its tab is shown and after every load of the active tab. The month starts at the
// server's and changes with "<" and ">"; a failed load keeps the rows and the month shown.

#include <QWidget>

class QLabel;
class QTabWidget;
class TDmWorkStatistic;
class TFrameWorkStatisticDetail;
class TFrameWorkStatisticSum;
class TMonthBar;

class TFrameWorkStatisticCenter : public QWidget {
    Q_OBJECT
public:
    explicit TFrameWorkStatisticCenter(QWidget* Owner);

    TDmWorkStatistic* DmWorkStatistic() const { return m_dmWorkStatistic; }
    TMonthBar* MonthBar() const { return m_monthBar; }
    QTabWidget* PageControl1() const { return m_pageControl1; }
    TFrameWorkStatisticSum* SumPage() const { return m_sum; }
    TFrameWorkStatisticDetail* DetailPage() const { return m_detail; }

    // Loads the centre's month.
    void Open();
    void PageControl1Change();
    void SpeedButtonShowHelpClick();

private:
    TDmWorkStatistic* m_dmWorkStatistic;
    TMonthBar* m_monthBar;
    QLabel* m_labelDiscribe;
    QTabWidget* m_pageControl1;
    TFrameWorkStatisticSum* m_sum = nullptr;
    TFrameWorkStatisticDetail* m_detail = nullptr;
};
