/*
 * Lays out a fixed tree of groups and entries beside a stack of pages, and sends both a click and
 * Open through TreeViewModuleNameClick to the subclass's ShowEntry. The tree's current item is the
 * only record of the choice, so Open sets it before running the handler. ShowEntry can then hand
 * its page to BringToFront.
 */
#include "toolkit/FrameHomeTree.h"

#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/HourGlass.h"

#include <QColor>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

TFrameHomeTree::TFrameHomeTree(QWidget* Owner, const QString& Name, const THomeTreeGroups& Groups,
                               const QString& TreeFont)
    : QWidget(Owner) {
    setObjectName(Name);
    AssignUniqueComponentName(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_panelTreeViewContainer = new QWidget(this);
    m_panelTreeViewContainer->setObjectName(u"PanelTreeViewContainer"_s);
    m_panelTreeViewContainer->setMinimumWidth(20);
    m_panelTreeViewContainer->setAutoFillBackground(true);
    m_panelTreeViewContainer->setStyleSheet(u"background-color: rgb(0, 81, 162);"_s);
    auto* left = new QHBoxLayout(m_panelTreeViewContainer);
    m_tree = new QTreeWidget(m_panelTreeViewContainer);
    m_tree->setObjectName(u"TreeViewModuleName"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(23);
    // Stops the user from folding a group; expandAll below still works, as it is a call and not a
    // user action.
    m_tree->setItemsExpandable(false);
    m_tree->setCursor(Qt::PointingHandCursor);
    QString style =
        u"QTreeWidget { background-color: rgb(0, 81, 162); color: rgb(232, 232, 232); border: 0; "_s;
    if (!TreeFont.isEmpty()) style += TreeFont + u' ';
    m_tree->setStyleSheet(style + u'}');
    m_tree->setFixedWidth(180);
    left->addWidget(m_tree);
    QFont bold = m_tree->font();
    bold.setBold(true);
    for (const auto& [group, entries] : Groups) {
        auto* top = new QTreeWidgetItem(m_tree, {group});
        top->setFont(0, bold);
        top->setForeground(0, QColor(251, 233, 74));
        for (const QString& entry : entries)
            new QTreeWidgetItem(top, {entry});
    }
    // Every entry always visible.
    m_tree->expandAll();
    row->addWidget(m_panelTreeViewContainer);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"PanelPages"_s);
    row->addWidget(m_pages, 1);
    ConnectGuarded(m_tree, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem*, int) { TreeViewModuleNameClick(); });
    OpenEntriesOnKeys(m_tree);
}

QWidget* TFrameHomeTree::CurrentPage() const {
    return m_pages->currentWidget();
}

void TFrameHomeTree::Open(const QString& NodeText) {
    // Walks each group before its own entries, so where a group and one of its entries share a
    // text the group is found and nothing runs.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->text(0).compare(NodeText, Qt::CaseInsensitive) == 0) {
            m_tree->setCurrentItem(*it);
            TreeViewModuleNameClick();
            return;
        }
}

void TFrameHomeTree::TreeViewModuleNameClick() {
    QTreeWidgetItem* item = m_tree->currentItem();
    // A node without a parent is a group: it can be current but opens nothing.
    if (!item || !item->parent()) return;
    // Held as a local so that it lasts until ShowEntry returns or throws.
    THourGlass hourGlass({m_panelTreeViewContainer});
    ShowEntry(item->text(0));
}

void TFrameHomeTree::BringToFront(QWidget* Page) {
    // indexOf is -1 for a page not stacked yet; addWidget makes the stack its parent and owner.
    if (m_pages->indexOf(Page) < 0) m_pages->addWidget(Page);
    m_pages->setCurrentWidget(Page);
}
