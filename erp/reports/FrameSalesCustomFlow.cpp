/*
 * Counts retail sale and return bills by date and by minute of the day and shows both counts as
 * line charts. The constructor makes the two charts once; SetDmSales then recounts and redraws
 * them from the module's rows. CountBills groups the bills in a sorted map, each builder turns
 * that map into labelled points, and Draw replaces what its chart showed before.
 */
#include "erp/reports/FrameSalesCustomFlow.h"

#include "erp/reports/DmSales.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/ChartParts.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QLabel>
#include <QLineSeries>
#include <QSet>
#include <QVBoxLayout>
#include <QValueAxis>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// A plain line chart: one series of its colour, no legend, title or margins, no vertical grid.
QChart* MakeChart(QFrame* Panel, const QString& Name, const QString& Caption, const QColor& Color) {
    auto* label = MakeLabel(Panel, Caption);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins());
    // Draw takes the chart's first series and casts it to QLineSeries, so this one must stay
    // first.
    auto* series = new QLineSeries(chart);
    series->setColor(Color);
    series->setPointsVisible(true);
    chart->addSeries(series);
    // The view takes ownership of the chart, and the panel owns the view.
    auto* view = new QChartView(chart, Panel);
    view->setObjectName(Name);
    view->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(view, 1);
    return chart;
}

// Can be called again on the same chart: old points and axes go first, or a second build would add
// to them. With no points the chart gets fresh axes and a maximum of 0.
void Draw(QChart* Chart, const TFrameSalesCustomFlow::TPoints& Points) {
    auto* series = static_cast<QLineSeries*>(Chart->series().constFirst());
    series->clear();
    // removeAxis hands the axis back to the caller, so it has to be deleted here.
    for (QAbstractAxis* axis : Chart->axes()) {
        Chart->removeAxis(axis);
        delete axis;
    }
    auto* x = new QBarCategoryAxis(Chart);
    auto* y = new QValueAxis(Chart);
    x->setGridLineVisible(false);
    int most = 0;
    for (size_t i = 0; i < Points.size(); ++i) {
        x->append(Points[i].first);
        // Categories stand at 0, 1, 2 and so on, which is why a point's index serves as its x
        // value.
        series->append(qreal(i), Points[i].second);
        most = std::max(most, Points[i].second);
    }
    SetWholeTicks(y, 0, most);
    // An axis must belong to the chart before a series can be attached to it.
    Chart->addAxis(x, Qt::AlignBottom);
    Chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
}

// Counts each retail bill once (its first line in the rows' order) under Key of that line.
template <class Key>
std::map<Key, int> CountBills(TClientDataSet* Lines, const std::function<Key()>& KeyOfLine) {
    // The map keeps its keys sorted, and that order becomes the order of the points. Three lines
    // with serials A, A, B on one day count as 2.
    std::map<Key, int> counts;
    QSet<QString> counted;
    const TField* type = Lines->FieldByName(u"BillType"_s);
    const TField* serial = Lines->FieldByName(u"SerialNo"_s);
    for (Lines->First(); !Lines->Eof(); Lines->Next()) {
        const QString t = type->AsString();
        if (t != u"零售出库单" && t != u"零售退货入库单") continue;
        const QString s = serial->AsString();
        if (counted.contains(s)) continue;
        counted.insert(s);
        ++counts[KeyOfLine()];
    }
    Lines->First();
    return counts;
}

} // namespace

TFrameSalesCustomFlow::TFrameSalesCustomFlow(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_panelTop = MakeNamed<QFrame>(this, u"PanelTop"_s);
    m_panelBottom = MakeNamed<QFrame>(this, u"PanelBottom"_s);
    m_chartBillDate = MakeChart(m_panelTop, u"ChartBillDate"_s, u"日期"_s, Qt::blue);
    m_chartAppendTime = MakeChart(m_panelBottom, u"ChartAppendTime"_s, u"时间段"_s, Qt::red);
}

// No layout holds the panels, so they are placed here. The lower one takes the odd pixel: a height
// of 401 gives 200 and 201.
void TFrameSalesCustomFlow::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    const int top = height() / 2;
    m_panelTop->setGeometry(0, 0, width(), top);
    m_panelBottom->setGeometry(0, top, width(), height() - top);
}

void TFrameSalesCustomFlow::SetDmSales(TDmSales* Module) {
    m_dmSales = Module;
    const THourGlass hourGlass;
    // Lets pending events such as repaints run before the counting, while clicks and keys wait
    // until later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    InnerBuildBillDateChart();
    InnerBuildAppendTimeChart();
}

void TFrameSalesCustomFlow::InnerBuildBillDateChart() {
    TClientDataSet* lines = m_dmSales->CdsSalesStock();
    const TField* billDate = lines->FieldByName(u"BillDate"_s);
    // Grouping by QDate keeps calendar order. Sorted as text, 10月1日 would come before 9月30日.
    const auto counts = CountBills<QDate>(lines, [&] { return billDate->AsDateTime().date(); });
    m_billDatePoints.clear();
    for (const auto& [day, n] : counts)
        m_billDatePoints.emplace_back(u"%1月%2日"_s.arg(day.month()).arg(day.day()), n);
    Draw(m_chartBillDate, m_billDatePoints);
}

void TFrameSalesCustomFlow::InnerBuildAppendTimeChart() {
    TClientDataSet* lines = m_dmSales->CdsSalesStock();
    const TField* appendTime = lines->FieldByName(u"AppendTime"_s);
    // Every day of the period falls together: how many bills were made at each minute of the day.
    const auto counts =
        CountBills<QString>(lines, [&] { return appendTime->AsDateTime().time().toString(u"HH:mm"_s); });
    // HH:mm is padded with zeros, so text order is time order, 09:05 before 10:00. Minutes without
    // a bill get no point.
    m_appendTimePoints.assign(counts.begin(), counts.end());
    Draw(m_chartAppendTime, m_appendTimePoints);
}
