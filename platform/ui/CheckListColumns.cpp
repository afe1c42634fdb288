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
    List->setFlow(QListView::LeftToRight);
    List->setWrapping(true);
    List->setResizeMode(QListView::Adjust);
    // Items of their own widths: a size shared by all would be the first name's.
    List->setUniformItemSizes(false);
    m_viewport = List->viewport();
    m_viewport->installEventFilter(this);
    // A widget says it goes before its children (the model among them) do.
    connect(List, &QObject::destroyed, this, &TCheckListColumns::LetGo);
    m_model = List->model();
    if (QAbstractItemModel* model = m_model) {
        connect(model, &QAbstractItemModel::modelReset, this, &TCheckListColumns::RowsChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TCheckListColumns::RowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TCheckListColumns::RowsChanged);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex&, const QModelIndex&, const QList<int>& Roles) {
                    if (Roles.isEmpty() || Roles.contains(Qt::DisplayRole)) RowsChanged();
                });
    }
}

QListView* TCheckListColumns::List() const {
    return qobject_cast<QListView*>(m_list);
}

void TCheckListColumns::LetGo() {
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    if (m_viewport) m_viewport->removeEventFilter(this);
    m_list = nullptr;
}

void TCheckListColumns::SetColumns(int Columns) {
    m_columns = std::max(Columns, 1);
    Fit();
}

int TCheckListColumns::ItemWidth() {
    if (m_itemWidth >= 0) return m_itemWidth;
    const QListView* list = List();
    const QAbstractItemModel* model = list ? list->model() : nullptr;
    const int rows = model ? model->rowCount(list->rootIndex()) : 0;
    m_itemWidth = 0;
    m_itemHeight = 0;
    if (rows == 0) return 0;
    // The widest name decides; only its item is sized through the delegate (box, margins).
    const QFontMetrics metrics(list->font());
    int widest = 0, widestRow = 0;
    for (int r = 0; r < rows; ++r) {
        const int w = metrics.horizontalAdvance(model->index(r, 0, list->rootIndex()).data().toString());
        if (w > widest) {
            widest = w;
            widestRow = r;
        }
    }
    const QSize hint = list->sizeHintForIndex(model->index(widestRow, 0, list->rootIndex()));
    m_itemWidth = hint.width();
    m_itemHeight = hint.height();
    return m_itemWidth;
}

void TCheckListColumns::RowsChanged() {
    m_itemWidth = -1;
    Fit();
}

void TCheckListColumns::Fit() {
    QListView* list = List();
    // Measured when shown: filling a list nobody sees (a caller preparing it) costs no measuring.
    if (!list || !list->isVisible()) return;
    // The list lays its items out in the room a vertical scroll bar would leave, shown or not, and
    // starts a new line where an item would reach the room's end.
    const int room = list->maximumViewportSize().width() - ScrollBarRoom(list);
    const int width = std::max(ItemWidth(), (room - 1) / m_columns);
    const int height = std::max(m_itemHeight, list->fontMetrics().height() + 6);
    const QSize grid(std::max(width, 1), height);
    if (list->gridSize() != grid) list->setGridSize(grid);
}

bool TCheckListColumns::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == m_viewport && (Event->type() == QEvent::Resize || Event->type() == QEvent::Show)) Fit();
    return QObject::eventFilter(Watched, Event);
}
