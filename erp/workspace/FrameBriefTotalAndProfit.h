#pragma once

#include "erp/workspace/FrameBriefPanel.h"

class QLabel;

// 每日销售汇总: the month's sales and assessed gross profit per day, as a grid with sums and two
// curves, with the month's average margin under them.
class TFrameBriefTotalAndProfit : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefTotalAndProfit(QWidget* Owner);
    void Open(int YY, int MM);
    QString AverageText() const;

private:
    QLabel* m_labelAverage;
};
