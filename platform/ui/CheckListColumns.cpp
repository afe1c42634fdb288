#include "platform/ui/CheckListColumns.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFontMetrics>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

int TCheckListColumns::ScrollBarRoom(const QListView* List) {
    const QStyle* style = List->style();
    int frame = 0;
    if (style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, List)) {
        QStyleOption option;
        option.initFrom(List);
        frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, List) * 2;
    }
    return style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, List->verticalScrollBar()) + frame;
}

TCheckListColumns::TCheckListColumns(QListView* List, int Columns)
    : QObject(List), m_list(List), m_columns(std::max(Columns, 1)) {
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    // Items of their own widths: a size shared by all would be the first name's.
    m_list->setUniformItemSizes(false);
    m_list->viewport()->installEventFilter(this);
    if (QAbstractItemModel* model = m_list->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &TCheckListColumns::RowsChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TCheckListColumns::RowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TCheckListColumns::RowsChanged);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex&, const QModelIndex&, const QList<int>& Roles) {
                    if (Roles.isEmpty() || Roles.contains(Qt::DisplayRole)) RowsChanged();
                });
    }
}

void TCheckListColumns::SetColumns(int Columns) {
    m_columns = std::max(Columns, 1);
    Fit();
}

int TCheckListColumns::ItemWidth() {
    if (m_itemWidth >= 0) return m_itemWidth;
    const QAbstractItemModel* model = m_list->model();
    const int rows = model ? model->rowCount(m_list->rootIndex()) : 0;
    m_itemWidth = 0;
    m_itemHeight = 0;
    if (rows == 0) return 0;
    // The widest name decides; only its item is sized through the delegate (box, margins).
    const QFontMetrics metrics(m_list->font());
    int widest = 0, widestRow = 0;
    for (int r = 0; r < rows; ++r) {
        const int w = metrics.horizontalAdvance(model->index(r, 0, m_list->rootIndex()).data().toString());
        if (w > widest) {
            widest = w;
            widestRow = r;
        }
    }
    const QSize hint = m_list->sizeHintForIndex(model->index(widestRow, 0, m_list->rootIndex()));
    m_itemWidth = hint.width();
    m_itemHeight = hint.height();
    return m_itemWidth;
}

void TCheckListColumns::RowsChanged() {
    m_itemWidth = -1;
    Fit();
}

void TCheckListColumns::Fit() {
    // Measured when shown: filling a list nobody sees (a caller preparing it) costs no measuring.
    if (!m_list->isVisible()) return;
    // The list lays its items out in the room a vertical scroll bar would leave, shown or not, and
    // starts a new line where an item would reach the room's end.
    const int room = m_list->maximumViewportSize().width() - ScrollBarRoom(m_list);
    const int width = std::max(ItemWidth(), (room - 1) / m_columns);
    const int height = std::max(m_itemHeight, m_list->fontMetrics().height() + 6);
    const QSize grid(std::max(width, 1), height);
    if (m_list->gridSize() != grid) m_list->setGridSize(grid);
}

bool TCheckListColumns::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == m_list->viewport() && (Event->type() == QEvent::Resize || Event->type() == QEvent::Show))
        Fit();
    return QObject::eventFilter(Watched, Event);
}
