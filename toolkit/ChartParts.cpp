/*
 * Gives charts whole-number axes, smooth lines, a centred note and names drawn over the bars. The
 * note and the names are child items of the chart, marked by data keys, so later calls find them
 * on the chart itself and callers hold no pointers. Both are placed again whenever the plot area
 * changes. The note is made once, then hidden and reused, while the bar names are deleted with
 * their series.
 */
#include "toolkit/ChartParts.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QChart>
#include <QFont>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QPointer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The note's item and the bars' names among the chart's children.
constexpr int NoteKey = 0x4B564F; // "KVO"
constexpr int BarNameKey = 0x4B5650;

// The cast rests on NoteKey being set on nothing but the simple text item made in ShowNote.
QGraphicsSimpleTextItem* NoteOf(const QChart* Chart) {
    for (QGraphicsItem* item : Chart->childItems())
        if (item->data(NoteKey).toBool()) return static_cast<QGraphicsSimpleTextItem*>(item);
    return nullptr;
}

void Centre(QChart* Chart, QGraphicsSimpleTextItem* Note) {
    // Before the first layout the plot area can be empty; the whole chart then serves as the area.
    const QRectF area = Chart->plotArea().isEmpty() ? Chart->rect() : Chart->plotArea();
    const QRectF text = Note->boundingRect();
    Note->setPos(area.center() - QPointF(text.width() / 2, text.height() / 2));
}

} // namespace

// Equal or reversed bounds become a span of 1, which keeps the logarithm defined. For 0 to 23 the
// base step is 1; factors 1 and 2 would need 23 and 11.5 steps, factor 5 needs 4.6, so the step is
// 5, the range 0 to 25 and the tick count 6. The step never falls below 1, because the labels show
// no decimals.
void SetWholeTicks(QValueAxis* Axis, double Low, double High, bool KeepRange) {
    if (!(High > Low)) High = Low + 1;
    const double span = High - Low;
    // The smallest round step that covers the span in five steps or fewer.
    double step = std::max(1.0, std::pow(10.0, std::floor(std::log10(span / 5))));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * factor) <= 5 + 1e-9) {
            step *= factor;
            break;
        }
    Axis->setMinorTickCount(0);
    Axis->setLabelFormat(u"%.0f"_s);
    // Ticks are counted from 0 here, not from Low, so they stay on multiples of the step and the
    // ends of the range may carry none.
    if (KeepRange) {
        Axis->setRange(Low, High);
        Axis->setTickType(QValueAxis::TicksDynamic);
        Axis->setTickAnchor(0);
        Axis->setTickInterval(step);
        return;
    }
    const double low = std::floor(Low / step) * step, high = std::ceil(High / step) * step;
    Axis->setTickType(QValueAxis::TicksFixed);
    Axis->setRange(low, high);
    Axis->setTickCount(int(std::lround((high - low) / step)) + 1);
}

// Points are expected in ascending x. The curve passes through each given point and adds
// PiecesPerStep - 1 points inside each step: 3 points at 4 pieces give 3 + 2 * 3 = 9.
QList<QPointF> SmoothCurve(const QList<QPointF>& Points, int PiecesPerStep) {
    const qsizetype n = Points.size();
    if (n < 3) return Points;
    // Slopes of the steps, then a tangent at each point: 0 at a peak, a trough or beside a flat
    // step; otherwise the mean of its steps' slopes, cut back where it would overshoot.
    std::vector<double> step(size_t(n - 1)), tangent(size_t(n), 0.0);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double dx = Points[i + 1].x() - Points[i].x();
        // Two points at one x count as a flat step, which avoids a division by zero.
        step[size_t(i)] = dx > 0 ? (Points[i + 1].y() - Points[i].y()) / dx : 0.0;
    }
    tangent[0] = step.front();
    tangent[size_t(n - 1)] = step.back();
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double a = step[size_t(i - 1)], b = step[size_t(i)];
        tangent[size_t(i)] = a * b > 0 ? (a + b) / 2 : 0.0;
    }
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double d = step[size_t(i)];
        if (d == 0) {
            tangent[size_t(i)] = tangent[size_t(i + 1)] = 0;
            continue;
        }
        const double a = tangent[size_t(i)] / d, b = tangent[size_t(i + 1)] / d;
        // Against the step's own direction, an end would leave the step's range at once.
        if (a < 0) tangent[size_t(i)] = 0;
        if (b < 0) tangent[size_t(i + 1)] = 0;
        // Keeping both ratios within a circle of radius 3 stops the cubic from overshooting. For
        // (0,0), (1,1), (2,10) the slopes are 1 and 9 and the first tangents 1 and 5; 1 + 25 = 26
        // exceeds 9, so they shrink by 3 / 5.1 to about 0.59 and 2.94.
        const double r = a * a + b * b;
        if (r > 9) {
            const double t = 3 / std::sqrt(r);
            tangent[size_t(i)] = t * a * d;
            tangent[size_t(i + 1)] = t * b * d;
        }
    }
    QList<QPointF> curve;
    curve.reserve(n + (n - 1) * (PiecesPerStep - 1));
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF p0 = Points[i], p1 = Points[i + 1];
        const double h = p1.x() - p0.x();
        curve.append(p0);
        for (int k = 1; k < PiecesPerStep; ++k) {
            const double t = double(k) / PiecesPerStep, t2 = t * t, t3 = t2 * t;
            // Cubic Hermite form; t runs from 0 to 1 within the step, so the tangents are
            // multiplied by its width h.
            const double y = (2 * t3 - 3 * t2 + 1) * p0.y() + (t3 - 2 * t2 + t) * h * tangent[size_t(i)] +
                             (-2 * t3 + 3 * t2) * p1.y() + (t3 - t2) * h * tangent[size_t(i + 1)];
            // What rounding leaves beyond the step's values is no part of the curve.
            curve.append({p0.x() + t * h, std::clamp(y, std::min(p0.y(), p1.y()), std::max(p0.y(), p1.y()))});
        }
    }
    curve.append(Points.back());
    return curve;
}

void SetSmoothLine(QLineSeries* Series, const QList<QPointF>& Points) {
    Series->replace(SmoothCurve(Points));
}

void ShowNoData(QChart* Chart, bool NoData) {
    ShowNote(Chart, NoData ? ChartNoDataText : QString());
}

void ShowNote(QChart* Chart, const QString& Note) {
    QGraphicsSimpleTextItem* note = NoteOf(Chart);
    if (Note.isEmpty()) {
        if (note) note->hide();
        return;
    }
    if (!note) {
        note = new QGraphicsSimpleTextItem(Note, Chart);
        note->setData(NoteKey, true);
        QFont font = Chart->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        note->setFont(font);
        note->setBrush(Qt::gray);
        note->setZValue(100);
        // The captured note stays valid because it is a child of the chart and is hidden, not
        // deleted, when the text is empty.
        QObject::connect(Chart, &QChart::plotAreaChanged, Chart, [Chart, note] { Centre(Chart, note); });
    }
    // The text is set before centring, which measures it.
    note->setText(Note);
    Centre(Chart, note);
    note->show();
}

QString NoDataNote(const QChart* Chart) {
    const QGraphicsSimpleTextItem* note = NoteOf(Chart);
    // Answers whichever note is visible, including one set through ShowNote directly.
    return note && note->isVisible() ? note->text() : QString();
}

void NameBarsOnThem(QChart* Chart, QAbstractBarSeries* Series, QBarCategoryAxis* Axis) {
    Axis->setLabelsVisible(false);
    Axis->setGridLineVisible(false);
    auto names = std::make_shared<std::vector<QPointer<QGraphicsTextItem>>>();
    for (int i = 0; i < Axis->count(); ++i) {
        auto* name = new QGraphicsTextItem(Chart);
        name->setPlainText(Axis->at(i));
        // The index starts at 0, so BarNames tests whether the value is valid rather than whether
        // it is true.
        name->setData(BarNameKey, i);
        name->setZValue(50);
        // Clicks pass through the name to the bar beneath it.
        name->setAcceptedMouseButtons(Qt::NoButton);
        names->push_back(name);
    }
    // Each name on the middle of its bar; again whenever the plot moves (a resize).
    const auto place = [Chart, Series, names] {
        for (size_t i = 0; i < names->size(); ++i)
            if (QGraphicsTextItem* name = (*names)[i]) {
                // Bars lie horizontally: category i sits at y = i, and only the mapped y is used.
                // The mapping goes through the series, so the series and its axes belong in the
                // chart before this call.
                const QPointF at = Chart->mapToPosition(QPointF(0, qreal(i)), Series);
                name->setPos(Chart->plotArea().left() + 2, at.y() - name->boundingRect().height() / 2);
            }
    };
    place();
    // With the series as context the connection ends when it is destroyed, so place never maps
    // through a dead series.
    QObject::connect(Chart, &QChart::plotAreaChanged, Series, place);
    // Removed with the series (a new drawing removes every series first).
    QObject::connect(Series, &QObject::destroyed, Chart, [names] {
        // A name the chart has already deleted reads as null in its QPointer, and deleting null
        // does nothing.
        for (const QPointer<QGraphicsTextItem>& name : *names)
            delete name.data();
    });
}

QStringList BarNames(const QChart* Chart) {
    std::vector<std::pair<int, QString>> found;
    for (QGraphicsItem* item : Chart->childItems())
        if (item->data(BarNameKey).isValid())
            found.emplace_back(item->data(BarNameKey).toInt(),
                               static_cast<QGraphicsTextItem*>(item)->toPlainText());
    // Sorting by stored index restores the axis order whatever order the child items come in.
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto& [index, text] : found)
        names << text;
    return names;
}
