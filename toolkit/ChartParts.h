#pragma once

// What every chart of the client does alike, whichever page draws it (the report pages' chart
// panel, the operations brief, the after-sales dashboard, the sales flow):
// - an axis of counts or amounts ticks at whole numbers only: 0 … 1 split in four would read
//   "0 0 1 1 1";
// - a chart with nothing to show says so ("暂无数据") in its middle instead of an empty frame or
//   a scale of nothing; a chart of a figure the user may not view shows "*" there, as the
//   figure's cells do, rather than a drawing of empty values;
// - a smoothed line never swings past its points: between two of them it stays within their
//   values (a day without sales between two days with sales never dips below 0);
// - horizontal bars named by long texts (products) carry their names on themselves: the category
//   axis gets at most two fifths of the chart's width and a bar's height per name, and cuts what
//   does not fit down to "…".

#include <QList>
#include <QPointF>
#include <QString>

class QAbstractBarSeries;
class QLineSeries;
class QBarCategoryAxis;
class QChart;
class QValueAxis;

using namespace Qt::StringLiterals;

inline const QString ChartNoDataText = u"暂无数据"_s;
inline const QString ChartHiddenText = u"*"_s;

// Ticks on whole multiples of a round step (1, 2 or 5 × 10ⁿ, never below 1), at most five steps
// over Low … High, labels without decimals. The range is widened to those multiples, or with
// KeepRange stays Low … High (the days of a month: 1 … 31, ticked at 5, 10 …).
void SetWholeTicks(QValueAxis* Axis, double Low, double High, bool KeepRange = false);

// The smooth curve through Points (ascending x) as short straight pieces through every one of
// them: a monotone cubic (Fritsch–Carlson), which between two neighbouring points stays within
// their values, flat where they are equal, where a spline would swing past them.
QList<QPointF> SmoothCurve(const QList<QPointF>& Points, int PiecesPerStep = 12);
// Series drawn as SmoothCurve of Points.
void SetSmoothLine(QLineSeries* Series, const QList<QPointF>& Points);

// Shows ChartNoDataText in the middle of the chart's plot area, or takes it away.
void ShowNoData(QChart* Chart, bool NoData);
// Shows Note in the middle of the chart's plot area (ChartHiddenText: a chart of a hidden
// figure), or takes the note away when it is empty.
void ShowNote(QChart* Chart, const QString& Note);
// The note the chart shows, empty when it shows none (tests).
QString NoDataNote(const QChart* Chart);

// Writes each category of Axis (the bars' names) over its bar of the horizontal Series, from the
// plot's left edge, and leaves the axis its line without labels. The names go with the series.
void NameBarsOnThem(QChart* Chart, QAbstractBarSeries* Series, QBarCategoryAxis* Axis);
// The names written over the bars, from the first category (tests).
QStringList BarNames(const QChart* Chart);
