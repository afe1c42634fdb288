/*
 * Shows the modules as a tree on the left and, on the right, the permission frame for the clicked
 * module and the current user. The constructor already builds the tree; Open stores the user name
 * and builds it again. TreeViewClick passes that name on, so Open should come before the first
 * click. At most one permission frame exists at a time, held through a guarded pointer that turns
 * null when the frame is deleted.
 */
#include "crm/FrameCrmPermissionCenter.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "crm/FrameSetCrmPermission.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/HourGlass.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameCrmPermissionCenter::TFrameCrmPermissionCenter(QWidget* Owner, TDmGlobal* Global) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    // Set before BuildModuleTree runs at the end of the constructor, since that asks OwningGlobal
    // for the global belonging to this widget.
    if (Global) setProperty("DmGlobal", QVariant::fromValue<QObject*>(Global));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panelTree = new QWidget(this);
    m_panelTree->setObjectName(u"PanelTree"_s);
    m_panelTree->setAutoFillBackground(true);
    QPalette dark = m_panelTree->palette();
    dark.setColor(QPalette::Window, QColor(0, 81, 162));
    // The panel paints its background with Window, the tree's viewport with Base; both need the
    // colour to look like one surface.
    dark.setColor(QPalette::Base, QColor(0, 81, 162));
    m_panelTree->setPalette(dark);
    auto* treeLayout = new QVBoxLayout(m_panelTree);
    m_treeView = new QTreeWidget(m_panelTree);
    m_treeView->setObjectName(u"TreeView1"_s);
    m_treeView->header()->hide();
    m_treeView->setFrameShape(QFrame::NoFrame);
    m_treeView->setPalette(dark);
    m_treeView->setMinimumWidth(180);
    treeLayout->addWidget(m_treeView);
    layout->addWidget(m_panelTree);
    m_panelEditor = new QWidget(this);
    m_panelEditor->setObjectName(u"PanelEditor"_s);
    auto* editorLayout = new QVBoxLayout(m_panelEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panelEditor, 1);
    ConnectGuarded(m_treeView, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewClick(item); });
    OpenEntriesOnKeys(m_treeView);
    BuildModuleTree();
}

TFrameCrmPermissionCenter::~TFrameCrmPermissionCenter() {
    // The frame is a child of m_panelEditor and would go with it later; deleting it here happens
    // while this object's members still exist. A null pointer is harmless.
    delete m_frameSetCrmPermission.data();
}

TFrameSetCrmPermission* TFrameCrmPermissionCenter::FrameSetCrmPermission() const {
    return m_frameSetCrmPermission;
}

void TFrameCrmPermissionCenter::Open(const QString& UserName) {
    m_userName = UserName;
    BuildModuleTree();
}

void TFrameCrmPermissionCenter::BuildModuleTree() {
    m_treeView->clear();
    TDmGlobal* global = OwningGlobal(this);
    TClientDataSet modules;
    // Walks a clone, so the cursor of the shared module data set does not move.
    modules.CloneCursor(global->DmModules()->CdsModules(), true);
    const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon moduleIcon = style()->standardIcon(QStyle::SP_FileIcon);
    QFont bold = m_treeView->font();
    bold.setBold(true);
    QTreeWidgetItem* group = nullptr;
    for (modules.First(); !modules.Eof(); modules.Next()) {
        const QString groupName = modules.FieldByName(u"GroupName"_s)->AsString();
        const QString moduleName = modules.FieldByName(u"ModuleName"_s)->AsString();
        QTreeWidgetItem* item = nullptr;
        if (groupName.isEmpty()) {
            item = new QTreeWidgetItem(m_treeView, {moduleName});
            group = nullptr;
        } else {
            // Only neighbouring rows share a heading. Rows Sales/A, SALES/B, an ungrouped C and
            // Sales/D give one heading with A and B, C at top level, then a second Sales heading
            // with D, because C resets group.
            if (!group || group->text(0).compare(groupName, Qt::CaseInsensitive) != 0) {
                group = new QTreeWidgetItem(m_treeView, {groupName});
                group->setIcon(0, groupIcon);
                group->setFont(0, bold);
                group->setForeground(0, QColor(251, 233, 74));
            }
            item = new QTreeWidgetItem(group, {moduleName});
            item->setForeground(0, QColor(232, 232, 232));
        }
        item->setIcon(0, moduleIcon);
        // A module without a group stands at heading level and gets the heading's font and colour,
        // but keeps the module icon.
        if (!item->parent()) {
            item->setFont(0, bold);
            item->setForeground(0, QColor(251, 233, 74));
        }
    }
    m_treeView->expandAll();
}

void TFrameCrmPermissionCenter::TreeViewClick(QTreeWidgetItem* Item) {
    if (!Item || !Item->parent()) return;
    THourGlass wait({m_panelTree});
    // Removed before the new frame is created, so the editor layout never holds two.
    delete m_frameSetCrmPermission.data();
    auto* frame = new TFrameSetCrmPermission(m_panelEditor);
    m_frameSetCrmPermission = frame;
    m_panelEditor->layout()->addWidget(frame);
    // The item's text doubles as the module name handed over, so changing what the tree displays
    // would change what gets opened. Opening before show lets the frame load before it appears.
    frame->Open(m_userName, Item->text(0));
    frame->show();
}
