/*
 * Places items from left to right and starts a new row when the next one would pass the available
 * width. doLayout does the row breaking both for measuring and for placing, so heightForWidth and
 * setGeometry agree on the rows for a given width. Items whose isEmpty() is true, such as those of
 * hidden widgets, take neither room nor gap. The layout owns its items.
 */
#include "platform/ui/FlowLayout.h"

#include <QWidget>

#include <algorithm>

TFlowLayout::TFlowLayout(QWidget* Parent, Qt::Alignment Align) : QLayout(Parent), m_align(Align) {}

TFlowLayout::~TFlowLayout() {
    // QLayout's destructor does not delete the items. takeAt returns null once the list is empty,
    // which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int TFlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* TFlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations TFlowLayout::expandingDirections() const {
    return {};
}

bool TFlowLayout::hasHeightForWidth() const {
    return true;
}

int TFlowLayout::heightForWidth(int width) const {
    // The height of 0 does not matter: doLayout breaks rows by width alone.
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::minimumSize() const {
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const {
    // One row of everything.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // Three shown items have two gaps between them. A negative spacing() counts as 0, here as in
    // doLayout.
    if (shown > 1) width += (shown - 1) * std::max(0, spacing());
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void TFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int TFlowLayout::doLayout(const QRect& Rect, bool Apply) const {
    const QRect area = Rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    int top = area.y();
    int total = 0;
    qsizetype first = 0;
    while (first < m_items.size()) {
        // Collect one row: as many items as fit, at least one.
        int rowWidth = 0;
        int rowHeight = 0;
        qsizetype last = first;
        for (; last < m_items.size(); ++last) {
            const QLayoutItem* item = m_items.at(last);
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            const int needed = rowWidth == 0 ? hint.width() : rowWidth + gap + hint.width();
            // A row's first shown item is taken even when it is wider than the area, so the outer
            // loop always advances. With width 100 and gap 5, items of 40, 50 and 30 need 40, 95
            // and 130, so the third starts the next row.
            if (rowWidth > 0 && needed > area.width()) break;
            rowWidth = needed;
            rowHeight = std::max(rowHeight, hint.height());
        }
        if (Apply) {
            // QRect::right() is x + width - 1, hence the + 1: in an area from 0 with width 100, a
            // row of 40 starts at 60.
            int x = m_align & Qt::AlignRight ? area.right() + 1 - rowWidth : area.x();
            for (qsizetype i = first; i < last; ++i) {
                QLayoutItem* item = m_items.at(i);
                if (item->isEmpty()) continue;
                const QSize hint = item->sizeHint();
                // Centres the item in its row: a height of 20 in a row of 30 starts 5 lower.
                item->setGeometry(QRect(QPoint(x, top + (rowHeight - hint.height()) / 2), hint));
                x += hint.width() + gap;
            }
        }
        // A run of empty items adds no height and no gap. Rows of 20 and 30 with gap 5 total 55.
        if (rowWidth > 0) {
            total += (total > 0 ? gap : 0) + rowHeight;
            top += rowHeight + gap;
        }
        first = last;
    }
    const QMargins m = contentsMargins();
    return total + m.top() + m.bottom();
}
