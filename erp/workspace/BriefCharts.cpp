#include "erp/workspace/BriefCharts.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/ChartParts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QPieSeries>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

void Clear(QChart* Chart) {
    Chart->removeAllSeries();
    for (QAbstractAxis* axis : Chart->axes()) {
        // A removed axis is the caller's to free.
        Chart->removeAxis(axis);
        delete axis;
    }
}

} // namespace

void ShowBars(QChart* Chart, TClientDataSet* Rows, const QString& LabelField, const QString& ValueField,
              int Count) {
    Clear(Chart);
    Chart->legend()->hide();
    // The first row on top: the axis lists from the bottom up.
    QStringList labels;
    QList<qreal> values;
    double low = 0, high = 0;
    int n = 0;
    for (Rows->First(); !Rows->Eof() && n < Count; Rows->Next(), ++n) {
        const double value = Rows->FieldByName(ValueField)->AsFloat();
        labels.prepend(Rows->FieldByName(LabelField)->AsString());
        values.prepend(value);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    Rows->First();
    // Nothing to draw, no row or rows of nothing (a salesperson of 0.00): no bars and no scale,
    // the note alone.
    const bool nothing = !(low < 0 || high > 0);
    ShowNoData(Chart, nothing);
    if (nothing) return;
    auto* set = new QBarSet(QString());
    set->append(values);
    // Light bars: their names are written on them.
    set->setColor(QColor(0x9C, 0xCC, 0xEE));
    set->setBorderColor(QColor(0x5B, 0x9B, 0xD5));
    auto* series = new QHorizontalBarSeries();
    series->append(set);
    Chart->addSeries(series);
    auto* axisY = new QBarCategoryAxis();
    axisY->append(labels);
    auto* axisX = new QValueAxis();
    SetWholeTicks(axisX, low, high);
    Chart->addAxis(axisY, Qt::AlignLeft);
    Chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisY);
    series->attachAxis(axisX);
    // Names of products are long: on the bars, whole, rather than cut to "…" beside them.
    NameBarsOnThem(Chart, series, axisY);
}

void ShowHidden(QChart* Chart) {
    Clear(Chart);
    Chart->legend()->hide();
    ShowNote(Chart, ChartHiddenText);
}

void ShowPie(QChart* Chart, TClientDataSet* Shares) {
    Clear(Chart);
    Chart->legend()->setAlignment(Qt::AlignRight);
    Chart->legend()->show();
    auto* series = new QPieSeries();
    for (Shares->First(); !Shares->Eof(); Shares->Next())
        series->append(Shares->FieldByName(u"ItemName"_s)->AsString(),
                       std::max(0.0, Shares->FieldByName(u"ItemValue"_s)->AsFloat()));
    Chart->addSeries(series);
    ShowNoData(Chart, !(series->sum() > 0));
}
