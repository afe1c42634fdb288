/*
 * Builds the frame shared by dialogs that edit a grid of rows, and runs the column menu that fills
 * those rows. The constructor makes the title strip, an open body and the grid; a derived dialog
 * adds its own widgets to the body and finishes with AddButtons, which freezes the size. PopupAt
 * and ChooseMenuEntry both store the target row in m_row and rebuild the menu before an entry can
 * run, so the derived class's actions find their row there. CommitEdit has to come before cell
 * texts are read, or text in an open editor is missed.
 */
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

    m_panelTitle = new QFrame(this);
    m_panelTitle->setObjectName(u"PanelTitle"_s);
    auto* titleRow = new QHBoxLayout(m_panelTitle);
    titleRow->setContentsMargins(8, 4, 8, 4);
    titleRow->addStretch();
    m_speedButtonShowHelp = MakeToolButton(
        u"SpeedButtonShowHelp"_s, u"使用帮助"_s, [this] { ShowHelp(); }, m_panelTitle);
    m_speedButtonShowHelp->setAutoRaise(true);
    m_speedButtonShowHelp->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(m_speedButtonShowHelp);
    outer->addWidget(m_panelTitle);

    auto* bodyHost = new QWidget(this);
    m_body = new QVBoxLayout(bodyHost);
    m_body->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(bodyHost, 1);

    m_stringGrid1 = new QTableWidget(rows, int(titles.size()), this);
    m_stringGrid1->setObjectName(u"StringGrid1"_s);
    m_stringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_stringGrid1->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                                   QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    m_stringGrid1->verticalHeader()->setVisible(false);
    // A single empty title stands for a grid without a header row.
    if (titles.size() == 1 && titles.front().isEmpty()) {
        m_stringGrid1->horizontalHeader()->setVisible(false);
    } else {
        m_stringGrid1->setHorizontalHeaderLabels(titles);
    }
    m_stringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < int(titles.size()); ++c) {
            auto* item = new QTableWidgetItem();
            // Cells start without the editable flag, so the edit triggers set above have no effect
            // until a derived dialog adds that flag to a cell.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_stringGrid1->setItem(r, c, item);
        }
    const int rowHeight = m_stringGrid1->verticalHeader()->defaultSectionSize();
    const int headerHeight = m_stringGrid1->horizontalHeader()->isVisible() ? rowHeight : 0;
    m_stringGrid1->setFixedHeight(headerHeight + rows * rowHeight + 4);
    m_body->addWidget(m_stringGrid1);

    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName(u"PopupMenu1"_s);
    // Owned by the dialog and not by the menu, so clearing the menu does not delete it and
    // BuildMenu can add it again.
    m_menuItemDeleteRow = new QAction(u"删除行"_s, this);
    m_menuItemDeleteRow->setObjectName(u"MenuItemDeleteRow"_s);
}

// Call this last: the fixed size is taken from the layout as it stands, so widgets added to the
// body later get no room. The width is at least 460 and the height follows the content, so a hint
// of 380 by 300 becomes 460 by 300.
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

// Takes the column first, while the table widget takes the row first. A position outside the grid
// reads as an empty string.
QString TFormQueryGrid::Cell(int col, int row) const {
    const QTableWidgetItem* item = m_stringGrid1->item(row, col);
    return item ? item->text() : QString();
}

void TFormQueryGrid::SetCell(int col, int row, const QString& text) {
    if (QTableWidgetItem* item = m_stringGrid1->item(row, col)) item->setText(text);
}

void TFormQueryGrid::SetFieldsInternal(TQueryFields fields) {
    m_fields = std::move(fields);
    // BuildMenu is pure virtual in this class, so this must not be reached from the base
    // constructor.
    BuildMenu();
}

void TFormQueryGrid::PopupAt(int col, int row) {
    m_row = row;
    const QRect cell = m_stringGrid1->visualRect(m_stringGrid1->model()->index(row, col));
    // visualRect answers in viewport coordinates, so the mapping to the screen goes through the
    // viewport and not through the table.
    const QPoint at = m_stringGrid1->viewport()->mapToGlobal(QPoint(cell.left() + 20, cell.bottom()));
    BuildMenu();
    m_popupMenu1->popup(at);
}

void TFormQueryGrid::CommitEdit() {
    // An editor still open writes its text into its cell and closes, wherever the focus is.
    const auto editors =
        m_stringGrid1->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors) {
        if (editor == m_keepOpen || !editor->isVisible()) continue;
        // Both calls go by name through the meta-object because these slots are protected in the
        // view. The text is committed first, since closing the editor alone would discard it.
        QMetaObject::invokeMethod(m_stringGrid1, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(m_stringGrid1, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    // With no current cell left, a click on the same cell counts as a change of the current cell
    // and can open its editor again.
    m_stringGrid1->setCurrentCell(-1, -1);
}

void TFormQueryGrid::ClearRows() {
    for (int r = 0; r < m_stringGrid1->rowCount(); ++r)
        for (int c = 0; c < m_stringGrid1->columnCount(); ++c)
            SetCell(c, r, QString());
}

// A submenu Date with the item Month is listed as Date/Month, the form ChooseMenuEntry accepts.
// The submenu's own label is not listed alone.
QStringList TFormQueryGrid::MenuEntries() const {
    QStringList out;
    for (QAction* a : m_popupMenu1->actions()) {
        if (a->isSeparator() || a == m_menuItemDeleteRow) continue;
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
    // Split at the first slash: Date/Month looks for Month in the submenu Date, while an entry
    // without a slash leaves the item part empty.
    const qsizetype slash = entry.indexOf(u'/');
    const QString top = slash < 0 ? entry : entry.left(slash);
    const QString item = slash < 0 ? QString() : entry.mid(slash + 1);
    for (QAction* a : m_popupMenu1->actions()) {
        if (a->text() != top) continue;
        if (a == m_menuItemDeleteRow && !a->isEnabled()) return false;
        if (QMenu* sub = a->menu()) {
            for (QAction* s : sub->actions())
                if (s->text() == item && s->isEnabled()) {
                    s->trigger();
                    return true;
                }
            // The first entry with a matching label decides. A submenu without the wanted item, or
            // with that item disabled, ends the search.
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
