#pragma once

// "价格区间": the share of the retail quantity of products with unique codes in each of eight
// retail price bands, the industry's and the company's own per month (a month without sales
// stays empty), and the latest month's two pies.

#include "shop/FrameCloudPage.h"

class QChart;

class TFrameCloudPriceRange : public TFrameCloudPage {
    Q_OBJECT
public:
    TFrameCloudPriceRange(QWidget* Owner, TDmGlobal& Global);

    QChart* ChartAll() const { return m_chartAll; }
    QChart* ChartSelf() const { return m_chartSelf; }

private:
    void Load(bool Own);
    void ShowCharts();

    QChart* m_chartAll;
    QChart* m_chartSelf;
};
