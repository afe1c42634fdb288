#pragma once

// The module trees of the CRM centres (数据管理, 模板设计): the modules in the company's order, each
// run of modules of one group under a node of that group; groups are drawn bold in yellow with a
// folder, modules in light grey with a page. A module without a group stands alone at the top,
// drawn as the module it is, and opens like any other (a new or installed module has no group
// until the user gives it one).

#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TClientDataSet;

// Fills Tree from the module list Modules (its cursor is left alone); Shown, when given, says
// which modules are listed, and a group none of whose modules is listed gets no node.
void FillModuleTree(QTreeWidget* Tree, TClientDataSet* Modules,
                    const std::function<bool(const QString& ModuleName)>& Shown = {});
// Whether a node of such a tree is a module (not a group).
bool IsModuleNode(const QTreeWidgetItem* Item);
// The node of a module (its name without regard to case) at any level; null when there is none.
QTreeWidgetItem* FindModuleNode(QTreeWidget* Tree, const QString& ModuleName);
