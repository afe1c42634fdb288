/*
 * Turns a trend module's item-and-month rows into a yearly grid with a line chart below it. The
 * constructor declares the columns and builds the chart; the caller then sets the measure, the
 * label and the sum flags, and calls Open, which picks the formats, runs Build and draws the
 * chart. InnerBuildResult does the pivot through the virtual MonthValue, while MeasureField
 * decides whether the figures are masked. After the first Open the chart is redrawn from the
 * result's current row whenever the grid's data source scrolls.
 */
#include "erp/analyses/FrameTrendSum.h"

#include "erp/analyses/DmTrend.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/ConnectGuarded.h"
#include "toolkit/ChartParts.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Takes the month from 1 to 12, so ValueName(3) gives "Value3"; the result must match the names
// declared in the constructor.
QString ValueName(int M) {
    return u"Value"_s + QString::number(M);
}

} // namespace

// The base is initialised first and copies the caption before Spec is moved away. The two flags
// then read m_trendSpec, which must therefore stay declared ahead of them in the class.
TFrameTrendSum::TFrameTrendSum(QWidget* Owner, TTrendSumSpec Spec)
    : TFrameReportPage(Owner, {.ModuleName = Spec.Caption,
                               .SortFields = u"ItemName"_s,
                               .Commands = rcExport,
                               .KeepFieldsOrder = false,
                               .Tree = false}),
      m_trendSpec(std::move(Spec)), m_sums(m_trendSpec.HasSum), m_gridSums(m_trendSpec.GridSums) {
    std::vector<TFieldSpec> fields = {{u"ItemName", u"", ftWideString, 100}};
    static const char16_t* const labels[12] = {u"1月", u"2月", u"3月", u"4月",  u"5月",  u"6月",
                                               u"7月", u"8月", u"9月", u"10月", u"11月", u"12月"};
    static const char16_t* const names[13] = {u"Value1",  u"Value2",  u"Value3",  u"Value4", u"Value5",
                                              u"Value6",  u"Value7",  u"Value8",  u"Value9", u"Value10",
                                              u"Value11", u"Value12", u"ValueSum"};
    // Index and month differ by one: m = 0 declares Value1 with the label "1月".
    for (int m = 0; m < 12; ++m)
        fields.push_back({names[m], labels[m], ftBCD, 4});
    // Without HasSum the column does not exist at all, which is why other methods look it up with
    // FindField and test for null.
    if (m_trendSpec.HasSum) fields.push_back({names[12], u"合计", ftBCD, 4});
    DeclareFields(CdsResult(), fields);

    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    m_series1 = new QLineSeries();
    m_series1->setObjectName(u"Series1"_s);
    QPen pen = m_series1->pen();
    pen.setWidth(2);
    m_series1->setPen(pen);
    chart->addSeries(m_series1);
    // The view takes ownership of the chart, and the chart that of the series added to it, so the
    // view's parent is enough to free all three.
    m_chartView = new QChartView(chart, this);
    m_chartView->setObjectName(u"Chart1"_s);
    m_chartView->setMinimumHeight(220);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    AddBelowGrid(m_chartView);
}

QChart* TFrameTrendSum::Chart1() const {
    return m_chartView->chart();
}

// Call it before Open, which is where both flags are applied to the column and the grid.
void TFrameTrendSum::HideSums() {
    m_sums = false;
    m_gridSums = false;
}

void TFrameTrendSum::Open(TDmTrend* Module) {
    m_dmTrend = Module;
    TClientDataSet* result = CdsResult();
    result->FieldByName(u"ItemName"_s)->setDisplayLabel(m_displayLabel);
    // The months show the measure as the module shows it; turnover and ages keep their own. A
    // measure the user may not see is "*" in every month and in the sums.
    QString format = m_trendSpec.ValueFormat;
    // A fixed format from the spec wins; otherwise the module's field supplies it. A page with a
    // fixed format can therefore leave m_fieldName empty.
    if (format.isEmpty() && !m_fieldName.isEmpty())
        format = Module->Rows()->FieldByName(m_fieldName)->DisplayFormat();
    if (Module->Hidden(MeasureField())) format = u"*"_s;
    for (TField* f : *result->Fields()) {
        if (f->FieldName() == u"ItemName") continue;
        f->setDisplayFormat(format);
        f->setEditFormat(format);
    }
    // HideSums only makes the column invisible; InnerBuildResult still fills it.
    if (TField* sum = result->FindField(u"ValueSum"_s)) sum->setVisible(m_sums);
    Build(Module);
    if (!m_gridSums) Grid()->setSumFields(QString());
    FastFilter()->SetDefaultField(QString());
    // The chart follows the current row from now on.
    if (TDataSource* source = Grid()->DataSource(); source && !m_chartFollows) {
        // Connected once per page: a second connection from a later Open would redraw the chart
        // twice on each scroll. Without a data source the flag stays false, so the next Open tries
        // again.
        ConnectGuarded(source, &TDataSource::scrolled, this, [this] { ShowItemChart(); });
        m_chartFollows = true;
    }
    // Drawn here as well, so that the chart does not wait for the first scroll.
    ShowItemChart();
}

// Zero is treated like null, so the cell stays blank instead of showing 0; negative values are
// kept.
std::optional<Currency> TFrameTrendSum::MonthValue(const TClientDataSet* Rows) const {
    const TField* f = Rows->FieldByName(m_fieldName);
    if (f->IsNull() || f->AsCurrency().isZero()) return std::nullopt;
    return f->AsCurrency();
}

// An item with 100 in month 1 and 50 in month 3 gets Value1 = 100, Value3 = 50 and ValueSum = 150,
// and its other months stay null.
void TFrameTrendSum::InnerBuildResult() {
    RestartResult();
    // One row per item, case kept apart; months of one item add up in its sum.
    struct TItem {
        std::optional<Currency> months[12];
        Currency sum;
    };
    std::map<QString, TItem> items;
    TClientDataSet rows;
    // The walk uses its own cursor, so the module's current row stays where it is. MonthValue gets
    // this clone and must read from it, not from the module.
    rows.CloneCursor(m_dmTrend->Rows(), true);
    const TField* item = rows.FieldByName(u"ItemName"_s);
    const TField* month = rows.FieldByName(u"M"_s);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // The item is entered before its value is tested, so an item with no usable month still
        // gets a row.
        TItem& it = items[item->AsString()];
        const int m = month->AsInteger();
        const std::optional<Currency> v = MonthValue(&rows);
        if (!v || m < 1 || m > 12) continue;
        // Relies on one row per item and month: a second one would replace the month's figure but
        // still add to the sum.
        it.months[m - 1] = *v;
        it.sum += *v;
    }
    TClientDataSet* result = CdsResult();
    TField* name = result->FieldByName(u"ItemName"_s);
    TField* values[12];
    for (int m = 0; m < 12; ++m)
        values[m] = result->FieldByName(ValueName(m + 1));
    TField* sum = result->FindField(u"ValueSum"_s);
    for (const auto& [text, it] : items) {
        result->Append();
        name->setAsString(text);
        for (int m = 0; m < 12; ++m)
            if (it.months[m]) values[m]->setAsCurrency(*it.months[m]);
        // With no month filled the sum stays null too, so the row shows blanks and not a zero
        // total.
        if (sum &&
            std::any_of(std::begin(it.months), std::end(it.months), [](const auto& v) { return bool(v); }))
            sum->setAsCurrency(it.sum);
        result->Post();
    }
    result->setIndexFieldNames(u"ItemName"_s);
    result->First();
}

// Rebuilds the line, the axes and the stored values from nothing each time, since the range
// depends on the current row. With no row to draw, the axes still appear with their month labels.
void TFrameTrendSum::ShowItemChart() {
    QChart* chart = Chart1();
    chart->setTitle(QString());
    m_series1->clear();
    m_chartValues.clear();
    for (QAbstractAxis* axis : chart->axes()) {
        // A removed axis is the caller's to free.
        chart->removeAxis(axis);
        delete axis;
    }
    TClientDataSet* result = CdsResult();
    // A measure the user may not see draws no line.
    const bool row =
        result->Active() && !result->IsEmpty() && !(m_dmTrend && m_dmTrend->Hidden(MeasureField()));
    // The range starts at 0 to 1 and only widens: months of 30 and -5 give -5 to 30, while a year
    // of zeros keeps 0 to 1 and so never a range of no height.
    double low = 0, high = 1;
    QStringList labels;
    QList<QPointF> points;
    for (int m = 1; m <= 12; ++m) {
        const TField* f = result->FieldByName(ValueName(m));
        const double v = row && !f->IsNull() ? f->AsCurrency().toDouble() : 0.0;
        if (row) {
            // Points lie at 0 to 11 because the category axis places its first label at 0, so
            // January is x = 0.
            points.append({double(m - 1), v});
            m_chartValues.push_back(v);
        }
        labels << f->DisplayLabel();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Smoothed, never past a month's figure.
    SetSmoothLine(m_series1, points);
    auto* axisX = new QBarCategoryAxis();
    axisX->append(labels);
    auto* axisY = new QValueAxis();
    axisY->setRange(low, high);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    // Qt attaches a series only to axes already added to the chart, so this follows the addAxis
    // calls.
    m_series1->attachAxis(axisX);
    m_series1->attachAxis(axisY);
}

std::vector<double> TFrameTrendSum::ChartValues() const {
    return m_chartValues;
}

// Read back from the chart's horizontal axis; the list is empty until ShowItemChart has run once.
QStringList TFrameTrendSum::ChartLabels() const {
    QStringList labels;
    for (QAbstractAxis* axis : Chart1()->axes(Qt::Horizontal))
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) labels = categories->categories();
    return labels;
}

// The returned function keeps its own copy of the caption, as it may run after this call has
// ended. It sets field, label and sum flags before Open, because Open reads all of them.
TTrendPageMaker TrendSumPages(const QString& Caption) {
    return [Caption](QWidget* Sheet, TDmTrend* Module, const TTrendTab& Tab, const QString& DisplayLabel) {
        auto* page = new TFrameTrendSum(Sheet, {.Caption = Caption});
        page->SetFieldName(Tab.Measure);
        page->SetDisplayLabel(DisplayLabel);
        if (Tab.NoSum) page->HideSums();
        page->Open(Module);
        return page;
    };
}
