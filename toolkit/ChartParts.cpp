#include "toolkit/ChartParts.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QChart>
#include <QFont>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The note's item and the bars' names among the chart's children.
constexpr int NoteKey = 0x4B564F; // "KVO"
constexpr int BarNameKey = 0x4B5650;

QGraphicsSimpleTextItem* NoteOf(const QChart* Chart) {
    for (QGraphicsItem* item : Chart->childItems())
        if (item->data(NoteKey).toBool()) return static_cast<QGraphicsSimpleTextItem*>(item);
    return nullptr;
}

void Centre(QChart* Chart, QGraphicsSimpleTextItem* Note) {
    const QRectF area = Chart->plotArea().isEmpty() ? Chart->rect() : Chart->plotArea();
    const QRectF text = Note->boundingRect();
    Note->setPos(area.center() - QPointF(text.width() / 2, text.height() / 2));
}

} // namespace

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

void ShowNoData(QChart* Chart, bool NoData) {
    QGraphicsSimpleTextItem* note = NoteOf(Chart);
    if (!NoData) {
        if (note) note->hide();
        return;
    }
    if (!note) {
        note = new QGraphicsSimpleTextItem(ChartNoDataText, Chart);
        note->setData(NoteKey, true);
        QFont font = Chart->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        note->setFont(font);
        note->setBrush(Qt::gray);
        note->setZValue(100);
        QObject::connect(Chart, &QChart::plotAreaChanged, Chart, [Chart, note] { Centre(Chart, note); });
    }
    Centre(Chart, note);
    note->show();
}

QString NoDataNote(const QChart* Chart) {
    const QGraphicsSimpleTextItem* note = NoteOf(Chart);
    return note && note->isVisible() ? note->text() : QString();
}

void NameBarsOnThem(QChart* Chart, QAbstractBarSeries* Series, QBarCategoryAxis* Axis) {
    Axis->setLabelsVisible(false);
    Axis->setGridLineVisible(false);
    auto names = std::make_shared<std::vector<QPointer<QGraphicsTextItem>>>();
    for (int i = 0; i < Axis->count(); ++i) {
        auto* name = new QGraphicsTextItem(Chart);
        name->setPlainText(Axis->at(i));
        name->setData(BarNameKey, i);
        name->setZValue(50);
        name->setAcceptedMouseButtons(Qt::NoButton);
        names->push_back(name);
    }
    // Each name on the middle of its bar; again whenever the plot moves (a resize).
    const auto place = [Chart, Series, names] {
        for (size_t i = 0; i < names->size(); ++i)
            if (QGraphicsTextItem* name = (*names)[i]) {
                const QPointF at = Chart->mapToPosition(QPointF(0, qreal(i)), Series);
                name->setPos(Chart->plotArea().left() + 2, at.y() - name->boundingRect().height() / 2);
            }
    };
    place();
    QObject::connect(Chart, &QChart::plotAreaChanged, Series, place);
    // Removed with the series (a new drawing removes every series first).
    QObject::connect(Series, &QObject::destroyed, Chart, [names] {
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
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto& [index, text] : found)
        names << text;
    return names;
}
