/*
 * Keeps a browser for each module opened from the tree and shows it in the stack at the right or
 * in the pinned panel between tree and stack. m_opened lists the browsers wherever they are, and a
 * browser's Pinned flag tells which of the two places holds it. Open looks up a node and passes it
 * to TreeViewModuleNameClick, which makes the browser the first time and reuses it afterwards.
 * FixDisplay and UnFixDisplay move browsers between the places and have to keep the flag in step,
 * with one pinned at most.
 */
#include "crm/form/FrameDataCenter.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "crm/ModuleTree.h"
#include "crm/form/FrameDataBrowse.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/HourGlass.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameDataCenter::TFrameDataCenter(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panelTreeViewContainer = new QWidget(this);
    m_panelTreeViewContainer->setObjectName(u"PanelTreeViewContainer"_s);
    m_panelTreeViewContainer->setAutoFillBackground(true);
    // The panel paints with the Window colour and the tree with Base, so both get the same blue
    // and look like one surface.
    QPalette dark = m_panelTreeViewContainer->palette();
    dark.setColor(QPalette::Window, QColor(0, 81, 162));
    dark.setColor(QPalette::Base, QColor(0, 81, 162));
    dark.setColor(QPalette::Text, QColor(232, 232, 232));
    m_panelTreeViewContainer->setPalette(dark);
    auto* treeLayout = new QVBoxLayout(m_panelTreeViewContainer);
    m_treeView = new QTreeWidget(m_panelTreeViewContainer);
    m_treeView->setObjectName(u"TreeViewModuleName"_s);
    m_treeView->header()->hide();
    m_treeView->setFrameShape(QFrame::NoFrame);
    m_treeView->setPalette(dark);
    m_treeView->setIndentation(23);
    m_treeView->setRootIsDecorated(false);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setMinimumWidth(180);
    m_treeView->setMaximumWidth(240);
    treeLayout->addWidget(m_treeView);
    layout->addWidget(m_panelTreeViewContainer);
    m_panelPinned = new QWidget(this);
    m_panelPinned->setObjectName(u"PanelPinned"_s);
    auto* pinnedLayout = new QVBoxLayout(m_panelPinned);
    pinnedLayout->setContentsMargins(0, 0, 0, 0);
    m_panelPinned->hide();
    layout->addWidget(m_panelPinned, 1);
    m_browsers = new QStackedWidget(this);
    m_browsers->setObjectName(u"PanelBrowsers"_s);
    layout->addWidget(m_browsers, 1);
    ConnectGuarded(m_treeView, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewModuleNameClick(item); });
    OpenEntriesOnKeys(m_treeView);
    // Filled before anyone can call Open, which finds modules among the tree's nodes.
    BuildModuleTree();
}

// Browsers go last first, each with its records.
TFrameDataCenter::~TFrameDataCenter() {
    while (!m_opened.empty()) {
        // A deleted widget leaves its parent's list of children, so the base destructor does not
        // meet it a second time.
        delete m_opened.back();
        m_opened.pop_back();
    }
}

// The modules the user may view, in the company's order.
void TFrameDataCenter::BuildModuleTree() {
    TDmGlobal* global = OwningGlobal(this);
    FillModuleTree(m_treeView, global->DmModules()->CdsModules(), [global](const QString& ModuleName) {
        return global->DmModulesPermission()->HasModulePermission(ModuleName, u"查看"_s);
    });
}

void TFrameDataCenter::Open(const QString& NodeText) {
    if (QTreeWidgetItem* node = FindModuleNode(m_treeView, NodeText)) {
        // Making an item current does not count as a click, so the handler is called explicitly.
        m_treeView->setCurrentItem(node);
        TreeViewModuleNameClick(node);
    }
}

TFrameDataBrowse* TFrameDataCenter::Browser(const QString& ModuleName) const {
    // Because case is ignored, "Orders" and "orders" share one browser and are not loaded twice.
    for (TFrameDataBrowse* b : m_opened)
        if (b->ModuleName().compare(ModuleName, Qt::CaseInsensitive) == 0) return b;
    return nullptr;
}

TFrameDataBrowse* TFrameDataCenter::CurrentBrowser() const {
    // Null while the stack is empty, which is also so when the one open browser is pinned.
    return qobject_cast<TFrameDataBrowse*>(m_browsers->currentWidget());
}

TFrameDataBrowse* TFrameDataCenter::PinnedBrowser() const {
    for (TFrameDataBrowse* b : m_opened)
        if (b->Pinned()) return b;
    return nullptr;
}

void TFrameDataCenter::TreeViewModuleNameClick(QTreeWidgetItem* Item) {
    if (!IsModuleNode(Item)) return;
    const QString name = Item->text(0);
    THourGlass wait({m_panelTreeViewContainer});
    TFrameDataBrowse* browser = Browser(name);
    if (!browser) {
        // Owned here until Open succeeds. If loading throws, the unfinished browser is deleted and
        // never enters m_opened, so the next click starts afresh.
        auto owned = std::make_unique<TFrameDataBrowse>(m_browsers);
        owned->OnFix = [this](TFrameDataBrowse* b) { FixDisplay(b->ModuleName()); };
        owned->OnUnFix = [this](TFrameDataBrowse* b) { UnFixDisplay(b->ModuleName()); };
        owned->Open(name);
        browser = owned.release();
        m_browsers->addWidget(browser);
        m_opened.push_back(browser);
    }
    // A pinned browser is not a page of the stack and is already in view at the left.
    if (!browser->Pinned()) m_browsers->setCurrentWidget(browser);
    // Told on each click, not just the first, so the name kept is the module last chosen.
    if (OnModuleOpened) OnModuleOpened(name);
}

// The module's browser takes the left half; one pinned before goes back among the others.
void TFrameDataCenter::FixDisplay(const QString& ModuleName) {
    TFrameDataBrowse* target = Browser(ModuleName);
    if (!target) return;
    // Adding the former browser to the stack also takes it out of the panel. When the target is
    // already pinned this step is skipped and it is simply placed again.
    if (TFrameDataBrowse* pinned = PinnedBrowser(); pinned && pinned != target) {
        pinned->SetPinned(false);
        m_browsers->addWidget(pinned);
    }
    m_browsers->removeWidget(target);
    m_panelPinned->layout()->addWidget(target);
    target->SetPinned(true);
    // Taking a page out of the stack can leave it hidden, so it has to be shown in its new place.
    target->show();
    // Half of the whole centre, tree included: at a width of 1400 the panel gets 700, and the tree
    // and the stack share the other 700.
    m_panelPinned->setFixedWidth(width() / 2);
    m_panelPinned->show();
}

void TFrameDataCenter::UnFixDisplay(const QString& ModuleName) {
    // The browser to release is found by its flag, not by the name given; the name decides which
    // one the stack shows afterwards.
    if (TFrameDataBrowse* pinned = PinnedBrowser()) {
        pinned->SetPinned(false);
        m_browsers->addWidget(pinned);
    }
    m_panelPinned->hide();
    if (TFrameDataBrowse* b = Browser(ModuleName)) m_browsers->setCurrentWidget(b);
}
