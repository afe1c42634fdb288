/*
 * Builds a tree of modules under group nodes in one pass over the list, and answers questions
 * about its nodes. FillModuleTree marks each module node with ModuleRole; IsModuleNode reads that
 * mark, and FindModuleNode relies on it to pass over a group that bears the name sought.
 */
#include "crm/ModuleTree.h"

#include "platform/data/ClientDataSet.h"

#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {

constexpr int ModuleRole = Qt::UserRole + 1;

} // namespace

void FillModuleTree(QTreeWidget* Tree, TClientDataSet* Modules,
                    const std::function<bool(const QString& ModuleName)>& Shown) {
    Tree->clear();
    TClientDataSet rows;
    rows.CloneCursor(Modules, true);
    const QIcon groupIcon = Tree->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon moduleIcon = Tree->style()->standardIcon(QStyle::SP_FileIcon);
    QFont bold = Tree->font();
    bold.setBold(true);
    const auto groupNode = [&](QTreeWidgetItem* item) {
        item->setIcon(0, groupIcon);
        item->setFont(0, bold);
        item->setForeground(0, QColor(251, 233, 74));
    };
    const auto moduleNode = [&](QTreeWidgetItem* item) {
        item->setData(0, ModuleRole, true);
        item->setIcon(0, moduleIcon);
        item->setForeground(0, QColor(232, 232, 232));
    };
    // The node of the latest listed group. A hidden row leaves it alone, so A, hidden B, A gives
    // one node A; a module without a group resets it, so A, ungrouped, A gives two.
    QTreeWidgetItem* group = nullptr;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString groupName = rows.FieldByName(u"GroupName"_s)->AsString();
        const QString moduleName = rows.FieldByName(u"ModuleName"_s)->AsString();
        if (Shown && !Shown(moduleName)) continue;
        if (groupName.isEmpty()) {
            group = nullptr;
            moduleNode(new QTreeWidgetItem(Tree, {moduleName}));
            continue;
        }
        // Case is ignored: "Sales" followed by "SALES" shares one node, which keeps the first
        // spelling.
        if (!group || group->text(0).compare(groupName, Qt::CaseInsensitive) != 0) {
            group = new QTreeWidgetItem(Tree, {groupName});
            groupNode(group);
        }
        moduleNode(new QTreeWidgetItem(group, {moduleName}));
    }
    Tree->expandAll();
}

// Null gives false, so a tree's current item can be passed without a test.
bool IsModuleNode(const QTreeWidgetItem* Item) {
    return Item && Item->data(0, ModuleRole).toBool();
}

QTreeWidgetItem* FindModuleNode(QTreeWidget* Tree, const QString& ModuleName) {
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if (IsModuleNode(*it) && (*it)->text(0).compare(ModuleName, Qt::CaseInsensitive) == 0) return *it;
    return nullptr;
}
