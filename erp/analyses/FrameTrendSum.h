#pragma once

// The summary page of a trend analysis: the module's rows (one per item and month) pivoted into
// one row per item with the twelve months Value1..Value12 ("1月".."12月") and their sum ValueSum
// ("合计"), and under the grid a smoothed line of the current item's twelve months. The page
// shows one measure: a field of the module (FieldName, its formats taken over), or a value the
// trend computes per row (turnover, ages: MonthValue overridden, a fixed format).

#include "erp/analyses/FrameTrendCentre.h"
#include "erp/reports/FrameReportPage.h"
#include "platform/base/Currency.h"

#include <optional>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class TDmTrend;

struct TTrendSumSpec {
    // The trend's caption: the 导出 right and the export file.
    QString Caption;
    // The months' format; empty: that of the module's field FieldName.
    QString ValueFormat;
    // With the column 合计 (ValueSum).
    bool HasSum = true;
    // With the sums under the grid.
    bool GridSums = true;
};

class TFrameTrendSum : public TFrameReportPage {
    Q_OBJECT
public:
    TFrameTrendSum(QWidget* Owner, TTrendSumSpec Spec);

    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& FieldName) { m_fieldName = FieldName; }
    const QString& DisplayLabel() const { return m_displayLabel; }
    void SetDisplayLabel(const QString& DisplayLabel) { m_displayLabel = DisplayLabel; }
    // Without 合计 and without sums (rates and averages do not add up).
    void HideSums();
    // Builds the page from the module's rows.
    void Open(TDmTrend* Module);
    // The line of the current row's twelve months (an empty month counts as 0; none for a
    // measure the user may not see).
    void ShowItemChart();
    QChart* Chart1() const;
    // The points of the line now drawn, month by month.
    std::vector<double> ChartValues() const;
    QStringList ChartLabels() const;

protected:
    // The month's value of the module's current row; nullopt leaves the month empty. By default
    // the field FieldName when it is not 0.
    virtual std::optional<Currency> MonthValue(const TClientDataSet* Rows) const;
    // The module's field the months show (by default FieldName): its figure's right decides
    // whether they show at all.
    virtual QString MeasureField() const { return m_fieldName; }
    void InnerBuildResult() override;
    TDmTrend* DmTrend() const { return m_dmTrend; }

private:
    TTrendSumSpec m_trendSpec;
    TDmTrend* m_dmTrend = nullptr;
    QString m_fieldName;
    QString m_displayLabel;
    bool m_sums = true;
    bool m_gridSums = true;
    bool m_chartFollows = false;
    QChartView* m_chartView;
    QLineSeries* m_series1;
    std::vector<double> m_chartValues; // the current row's months the line is drawn through
};

// The tab maker of the summary pages of a trend: a TFrameTrendSum of the tab's measure, its
// months formatted as the module's field.
TTrendPageMaker TrendSumPages(const QString& Caption);
