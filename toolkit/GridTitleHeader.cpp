/*
 * Paints a horizontal header whose captions are split at "|" into levels, and draws a level once
 * across neighbouring columns that share it and all levels above it. sizeHint makes room for the
 * deepest caption, TitleBandRect finds how far a level reaches, and paintSection draws the bands
 * it returns. Captions are read from the model at each call, so no copy has to be kept in step.
 */
#include "toolkit/GridTitleHeader.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

TGridTitleHeader::TGridTitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    // The height depends on the captions present, so a new number of columns makes the layout ask
    // for sizeHint again.
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { updateGeometry(); });
}

QStringList TGridTitleHeader::TitleLevels(const QString& caption) {
    // split would give one empty level here; the empty list lets paintSection tell an untitled
    // column apart.
    if (caption.isEmpty()) return {};
    return caption.split(u'|');
}

QString TGridTitleHeader::Caption(int logicalIndex) const {
    return model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString()
                   : QString();
}

QFont TGridTitleHeader::TitleFont(int logicalIndex) const {
    return TitleFontOf ? TitleFontOf(logicalIndex) : font();
}

int TGridTitleHeader::LevelCount() const {
    int levels = 1;
    for (int i = 0; i < count(); ++i)
        levels = qMax(levels, int(TitleLevels(Caption(i)).size()));
    return levels;
}

QSize TGridTitleHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    const QFontMetrics fm(font());
    // With a font height of 16 and no leading, one level gives max(22, 21) = 22 and two give 2 *
    // 19 + 2 = 40.
    s.setHeight(qMax(fm.height() + 6, LevelCount() * (fm.height() + fm.leading() + 3) + 2));
    return s;
}

QRect TGridTitleHeader::TitleBandRect(int section, int level) const {
    const QStringList levels = TitleLevels(Caption(section));
    const int levelCount = qMax(1, int(levels.size()));
    const auto sameBand = [&](int other) {
        const QStringList o = TitleLevels(Caption(other));
        // A band's height is the header's divided by the level count, so captions of different
        // depth would not line up and are not joined.
        if (o.size() != levels.size()) return false;
        // Compares from the top down: "A|X" and "B|X" share their lower text but stay apart, as
        // their upper levels differ.
        for (int l = 0; l <= level && l < levels.size(); ++l)
            if (o[l] != levels[l]) return false;
        return true;
    };
    const int visual = visualIndex(section);
    int left = sectionViewportPosition(section);
    int right = left + sectionSize(section);
    // Goes by visual position, since sections can be moved. A hidden section is passed over
    // without ending the band.
    for (int v = visual - 1; v >= 0; --v) {
        const int li = logicalIndex(v);
        if (isSectionHidden(li)) continue;
        if (!sameBand(li)) break;
        left = sectionViewportPosition(li);
    }
    for (int v = visual + 1; v < count(); ++v) {
        const int li = logicalIndex(v);
        if (isSectionHidden(li)) continue;
        if (!sameBand(li)) break;
        right = sectionViewportPosition(li) + sectionSize(li);
    }
    const int h = height() / levelCount;
    // The lowest level takes what the division leaves: 41 pixels in two levels give rows 0 to 19
    // and 20 to 40.
    const int bottom = level + 1 == levelCount ? height() : (level + 1) * h;
    return QRect(QPoint(left, level * h), QPoint(right - 1, bottom - 1));
}

void TGridTitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    const QStringList levels = TitleLevels(Caption(logicalIndex));
    const QColor face = palette().color(QPalette::Button);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Mid);
    painter->setFont(TitleFont(logicalIndex));
    if (levels.isEmpty()) {
        painter->fillRect(rect, face);
        painter->setPen(dark);
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        return;
    }
    // Every section paints its whole bands, so a band spanning several columns looks the same
    // whichever of them is painted last.
    painter->setClipping(false);
    for (int level = 0; level < levels.size(); ++level) {
        QRect band = TitleBandRect(logicalIndex, level);
        painter->fillRect(band, face);
        painter->setPen(light);
        painter->drawLine(band.topLeft(), band.topRight());
        painter->drawLine(band.topLeft(), band.bottomLeft());
        painter->setPen(dark);
        painter->drawLine(band.topRight(), band.bottomRight());
        painter->drawLine(band.bottomLeft(), band.bottomRight());
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(band.adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextSingleLine, levels[level]);
    }
    // The sorted column's own title shows the direction at its right end.
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        // The last level is the column's own title; the arrow is at most 10 pixels wide and ends
        // near its right edge.
        const QRect own = TitleBandRect(logicalIndex, int(levels.size()) - 1);
        QStyleOptionHeader arrow;
        arrow.initFrom(this);
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortUp
                                                                         : QStyleOptionHeader::SortDown;
        const int side = qMin(own.height() - 4, 10);
        arrow.rect = QRect(own.right() - side - 3, own.center().y() - side / 2, side, side);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
}
