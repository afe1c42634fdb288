#pragma once

// A tab of the industry comparison by product brand (毛利率, 销售周期): a row per brand any
// company sold (letter case aside), the industry's figure and the own per month, the brands
// ordered by the industry's latest month, and a line chart of the current brand's six months.

#include "shop/FrameCloudPage.h"

class QChart;

class TFrameCloudBrands : public TFrameCloudPage {
    Q_OBJECT
public:
    // Draws the current row's two lines (after every move of the current row).
    void ShowBrandChart();
    QChart* Chart() const { return m_chart; }

protected:
    TFrameCloudBrands(QWidget* Owner, TDmGlobal& Global, const QString& Discribe, const QString& Suffix,
                      const QString& AxisFormat);
    // Loads both sides and orders the brands; the concrete page's constructor calls it.
    void Build();
    // The month's answer of the tab's method (Own: the company's own).
    virtual QVariant Fetch(int Year, int Month, bool Own) = 0;
    // The two numbers of an answered row; a row with a zero part is skipped.
    virtual std::pair<qint64, qint64> Parts(TClientDataSet& Row) const = 0;
    virtual double Value(qint64 First, qint64 Second) const = 0;
    // Whether the own figures may be loaded (a right of the user's); without it they are hidden,
    // "*" in the grid and no line in the chart.
    virtual bool OwnShown() const { return true; }

private:
    void Load(bool Own);

    QChart* m_chart;
    bool m_ownShown = true;
};
