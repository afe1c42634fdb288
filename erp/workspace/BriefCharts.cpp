#include "erp/workspace/BriefCharts.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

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
    double high = 1;
    int n = 0;
    for (Rows->First(); !Rows->Eof() && n < Count; Rows->Next(), ++n) {
        const double value = Rows->FieldByName(ValueField)->AsFloat();
        labels.prepend(Rows->FieldByName(LabelField)->AsString());
        values.prepend(value);
        high = std::max(high, value);
    }
    Rows->First();
    auto* set = new QBarSet(QString());
    set->append(values);
    auto* series = new QHorizontalBarSeries();
    series->append(set);
    Chart->addSeries(series);
    auto* axisY = new QBarCategoryAxis();
    axisY->append(labels);
    auto* axisX = new QValueAxis();
    axisX->setRange(0, high);
    axisX->setLabelFormat(u"%.0f"_s);
    Chart->addAxis(axisY, Qt::AlignLeft);
    Chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisY);
    series->attachAxis(axisX);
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
}
