#include "toolkit/FormQueryGrid.h"

#include "toolkit/HelpDoc.h"

#include "platform/ui/ConnectGuarded.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormQueryGrid::TFormQueryGrid(QWidget* parent, const QString& caption, const QStringList& titles, int rows)
    : TFormBase(parent), m_rows(rows) {
    setWindowTitle(caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    PanelTitle = new QFrame(this);
    PanelTitle->setObjectName(u"PanelTitle"_s);
    auto* titleRow = new QHBoxLayout(PanelTitle);
    titleRow->setContentsMargins(8, 4, 8, 4);
    titleRow->addStretch();
    SpeedButtonShowHelp = MakeToolButton(
        u"SpeedButtonShowHelp"_s, u"使用帮助"_s, [this] { ShowHelp(); }, PanelTitle);
    SpeedButtonShowHelp->setAutoRaise(true);
    SpeedButtonShowHelp->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(SpeedButtonShowHelp);
    outer->addWidget(PanelTitle);

    auto* bodyHost = new QWidget(this);
    m_body = new QVBoxLayout(bodyHost);
    m_body->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(bodyHost, 1);

    StringGrid1 = new QTableWidget(rows, int(titles.size()), this);
    StringGrid1->setObjectName(u"StringGrid1"_s);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    StringGrid1->verticalHeader()->setVisible(false);
    if (titles.size() == 1 && titles.front().isEmpty()) {
        StringGrid1->horizontalHeader()->setVisible(false);
    } else {
        StringGrid1->setHorizontalHeaderLabels(titles);
    }
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < int(titles.size()); ++c) {
            auto* item = new QTableWidgetItem();
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            StringGrid1->setItem(r, c, item);
        }
    const int rowHeight = StringGrid1->verticalHeader()->defaultSectionSize();
    const int headerHeight = StringGrid1->horizontalHeader()->isVisible() ? rowHeight : 0;
    StringGrid1->setFixedHeight(headerHeight + rows * rowHeight + 4);
    m_body->addWidget(StringGrid1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    MenuItemDeleteRow = new QAction(u"删除行"_s, this);
    MenuItemDeleteRow->setObjectName(u"MenuItemDeleteRow"_s);
}

void TFormQueryGrid::AddButtons(QPushButton* clear, QPushButton* ok, QPushButton* cancel) {
    auto* strip = new QHBoxLayout();
    strip->setContentsMargins(8, 4, 8, 8);
    strip->addWidget(clear);
    strip->addStretch();
    strip->addWidget(ok);
    strip->addWidget(cancel);
    static_cast<QVBoxLayout*>(layout())->addLayout(strip);
    ok->setDefault(true);
    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

QString TFormQueryGrid::Cell(int col, int row) const {
    const QTableWidgetItem* item = StringGrid1->item(row, col);
    return item ? item->text() : QString();
}

void TFormQueryGrid::SetCell(int col, int row, const QString& text) {
    if (QTableWidgetItem* item = StringGrid1->item(row, col)) item->setText(text);
}

void TFormQueryGrid::SetFieldsInternal(TQueryFields fields) {
    m_fields = std::move(fields);
    BuildMenu();
}

void TFormQueryGrid::PopupAt(int col, int row) {
    m_row = row;
    const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(row, col));
    const QPoint at = StringGrid1->viewport()->mapToGlobal(QPoint(cell.left() + 20, cell.bottom()));
    BuildMenu();
    PopupMenu1->popup(at);
}

void TFormQueryGrid::CommitEdit() {
    // An editor still open writes its text into its cell and closes, wherever the focus is.
    const auto editors =
        StringGrid1->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors) {
        if (editor == m_keepOpen || !editor->isVisible()) continue;
        QMetaObject::invokeMethod(StringGrid1, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(StringGrid1, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    StringGrid1->setCurrentCell(-1, -1);
}

void TFormQueryGrid::ClearRows() {
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        for (int c = 0; c < StringGrid1->columnCount(); ++c)
            SetCell(c, r, QString());
}

QStringList TFormQueryGrid::MenuEntries() const {
    QStringList out;
    for (QAction* a : PopupMenu1->actions()) {
        if (a->isSeparator() || a == MenuItemDeleteRow) continue;
        if (QMenu* sub = a->menu()) {
            for (QAction* s : sub->actions())
                out.append(a->text() + u'/' + s->text());
        } else {
            out.append(a->text());
        }
    }
    return out;
}

bool TFormQueryGrid::ChooseMenuEntry(int row, const QString& entry) {
    m_row = row;
    BuildMenu();
    const qsizetype slash = entry.indexOf(u'/');
    const QString top = slash < 0 ? entry : entry.left(slash);
    const QString item = slash < 0 ? QString() : entry.mid(slash + 1);
    for (QAction* a : PopupMenu1->actions()) {
        if (a->text() != top) continue;
        if (a == MenuItemDeleteRow && !a->isEnabled()) return false;
        if (QMenu* sub = a->menu()) {
            for (QAction* s : sub->actions())
                if (s->text() == item && s->isEnabled()) {
                    s->trigger();
                    return true;
                }
            return false;
        }
        if (!a->isEnabled()) return false;
        a->trigger();
        return true;
    }
    return false;
}

void TFormQueryGrid::ShowHelp() {
    ShowToolkitHelp(windowTitle());
}
