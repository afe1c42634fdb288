/*
 * Compares brands over six months, one row per brand, and draws the current row as a line chart.
 * The concrete page's constructor calls Build, which loads the industry's side, then the own side
 * if permitted, then sorts and draws. Load asks the derived page for each month's answer and turns
 * its two numbers into one figure through Parts and Value. From then on each scroll of the list
 * redraws the chart.
 */
#include "shop/FrameCloudBrands.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/ChartParts.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>

using namespace Qt::StringLiterals;

TFrameCloudBrands::TFrameCloudBrands(QWidget* Owner, TDmGlobal& Global, const QString& Discribe,
                                     const QString& Suffix, const QString& AxisFormat)
    : TFrameCloudPage(Owner, Global, Discribe, u"ProductBrand"_s, u"商品品牌"_s, Suffix) {
    auto* layout = new QVBoxLayout(m_panelChart);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chart = new QChart;
    m_chart->legend()->setVisible(true);
    auto* view = new QChartView(m_chart, m_panelChart);
    view->setObjectName(u"ChartBrand"_s);
    layout->addWidget(view);
    // The vertical axis is made once and survives redraws; ShowBrandChart replaces just the
    // horizontal one.
    auto* axisY = new QValueAxis(m_chart);
    axisY->setLabelFormat(AxisFormat);
    m_chart->addAxis(axisY, Qt::AlignLeft);
}

// Calls virtual methods that are pure in this class, so it must run from the concrete constructor
// and not from this one.
void TFrameCloudBrands::Build() {
    Load(false);
    // Asked before the own side is loaded, so figures the user may not see are not even requested.
    m_ownShown = OwnShown();
    if (m_ownShown) {
        Load(true);
    } else {
        // Figures the user may not see: "*" in the own columns, and no line of them.
        for (int index = 1; index <= 6; ++index) {
            TField* own = m_cdsResult->FieldByName(u"B"_s + QString::number(index));
            own->setDisplayFormat(u"*"_s);
            own->setEditFormat(u"*"_s);
        }
    }
    m_cdsResult->IndexDefs()->Add(u"IdxDesc"_s, u"A6"_s, ixDescending);
    m_cdsResult->setIndexName(u"IdxDesc"_s);
    // Hooked up after loading, so the rows appended there do not each redraw the chart.
    m_cdsResult->AfterScroll = [this](TDataSet*) { ShowBrandChart(); };
    m_cdsResult->First();
    // Draws once directly, which also covers an empty list, where there is no row to scroll to.
    ShowBrandChart();
    FitGrid();
}

void TFrameCloudBrands::Load(bool Own) {
    TField* brand = m_cdsResult->FieldByName(u"ProductBrand"_s);
    for (int index = 6; index >= 1; --index) {
        const auto [y, m] = MonthOf(m_global, index);
        TClientDataSet rows;
        FetchInto(rows, Fetch(y, m, Own));
        TitleMonth(index);
        TField* target = m_cdsResult->FieldByName((Own ? u"B"_s : u"A"_s) + QString::number(index));
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const auto [first, second] = Parts(rows);
            // The second number is the divisor. Skipping here also keeps a brand without a figure
            // from getting a row of its own.
            if (first == 0 || second == 0) continue;
            const QString name = rows.FieldByName(u"ProductBrand"_s)->AsString();
            // The spelling met first names the row. A brand found just in the own figures is
            // appended too, with its industry cells left empty.
            if (m_cdsResult->Locate(u"ProductBrand"_s, name, loCaseInsensitive)) {
                m_cdsResult->Edit();
            } else {
                m_cdsResult->Append();
                brand->setAsString(name);
            }
            // For example, 1 and 3 on the profit rate page give 33.333…, stored as 33.3.
            target->setAsVariant(Round1(Value(first, second)));
            m_cdsResult->Post();
        }
    }
}

void TFrameCloudBrands::ShowBrandChart() {
    for (QAbstractSeries* s : m_chart->series()) {
        m_chart->removeSeries(s);
        // removeSeries gives the series back to the caller, so it has to be deleted here.
        delete s;
    }
    m_chart->setTitle(m_cdsResult->IsEmpty() ? QString()
                                             : m_cdsResult->FieldByName(u"ProductBrand"_s)->AsString());
    // Each point is labelled with its month, the middle part of the column's title ("8月").
    QStringList months;
    for (int i = 1; i <= 6; ++i)
        months << m_cdsResult->FieldByName(u"A"_s + QString::number(i))->DisplayLabel().section(u'|', 1, 1);
    for (QAbstractAxis* axis : m_chart->axes(Qt::Horizontal)) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    auto* axisX = new QBarCategoryAxis(m_chart);
    axisX->append(months);
    m_chart->addAxis(axisX, Qt::AlignBottom);
    const auto line = [&](const QString& name, const QString& prefix, const QColor& color) {
        auto* series = new QLineSeries;
        series->setName(name);
        series->setPen(QPen(color, 2));
        QList<QPointF> points;
        for (int i = 1; i <= 6; ++i) {
            TField* f = m_cdsResult->FieldByName(prefix + QString::number(i));
            // Points stand at x = 0 to 5, the positions of the six categories. An empty cell, or
            // an empty list, is drawn as 0.
            points.append(
                {double(i - 1), m_cdsResult->IsEmpty() || f->IsNull() ? 0.0 : f->AsVariant().toDouble()});
        }
        // Smoothed, never past a month's figure.
        SetSmoothLine(series, points);
        // A series must belong to the chart before axes can be attached to it.
        m_chart->addSeries(series);
        series->attachAxis(axisX);
        for (QAbstractAxis* axis : m_chart->axes(Qt::Vertical))
            series->attachAxis(axis);
    };
    line(u"行业"_s, u"A"_s, QColor(0, 128, 255));
    if (m_ownShown) line(u"我"_s, u"B"_s, Qt::red);
}
