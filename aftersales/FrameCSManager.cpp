/*
 * Shows a fixed navigation tree beside a stack of pages and opens what the user picks. The tree is
 * built from a constant table, and each item carries its caption as the key for the rights check
 * and for OpenEntry. A click leads through TreeViewModuleNameClick to OpenEntry, which either
 * opens a bill or has ShowPage bring a page to the front. Pages are held in guarded pointers, so a
 * null pointer means the page has yet to be made. Greying is settled once at construction, while
 * the bill and report entries ask for their right again on each opening.
 */
#include "aftersales/FrameCSManager.h"

#include "aftersales/FrameCSBriefReport.h"
#include "aftersales/FrameCSReportCenter.h"
#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/FramePlaceholder.h"
#include "core/PageAlign.h"
#include "erp/reports/FrameBillCenter.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/FrameErpManager.h"
#include "platform/base/Errors.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/PageEntries.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// The caption is kept as item data apart from the visible text, so the click handler and the
// greying do not depend on what the tree displays.
constexpr int CaptionRole = Qt::UserRole + 1;
const QColor GroupColor(251, 233, 74);
const QColor EntryColor(232, 232, 232);
const QColor GreyedColor(128, 134, 144);
const QColor TreeBackground(0, 81, 162);

// One row of the tree. The caption is also what OpenEntry compares against, so a new row needs a
// matching branch there or a place in BillEntries; without it, a click ends in the error for an
// unknown module.
struct TCSEntry {
    const char16_t* Group;
    const char16_t* Caption;
};
// The tree, in order; an entry's caption is also the module whose rights guard it.
constexpr TCSEntry CSEntries[] = {
    {u"售后开单", u"售后工单"},       {u"售后开单", u"售后返厂单"}, {u"售后开单", u"售后返回单"},
    {u"售后开单", u"保修坏品返厂单"}, {u"常用查询", u"单据查询"},   {u"统计报表", u"售后报表"},
    {u"统计报表", u"营业收款报表"},
};
// Captions that open a bill instead of a page. Each must be spelled as in CSEntries and serves at
// once as the module name for the rights check and as the bill type given to OpenBill.
const QStringList BillEntries = {u"售后工单"_s, u"售后返厂单"_s, u"售后返回单"_s, u"保修坏品返厂单"_s};

void Ask(const QString& Module, const QString& Operation) {
    // Before login there is no global module to ask, so this is refused with a message instead of
    // following a null pointer.
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    ::DmGlobal->DmErpPermission()->CheckPermission(Module, Operation, QString(), true);
}

} // namespace

TFrameCSManager::TFrameCSManager(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_panelTreeViewContainer = MakeNamed<QWidget>(this, u"PanelTreeViewContainer"_s);
    m_panelTreeViewContainer->setMinimumWidth(20);
    m_panelTreeViewContainer->setFixedWidth(180);
    m_treeViewModuleName = MakeNamed<QTreeWidget>(m_panelTreeViewContainer, u"TreeViewModuleName"_s);
    auto* treeLayout = new QHBoxLayout(m_panelTreeViewContainer);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(m_treeViewModuleName);
    m_panelClient = MakeNamed<QStackedWidget>(this, u"PanelClient"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_panelTreeViewContainer);
    layout->addWidget(m_panelClient, 1);

    QTreeWidget* tree = m_treeViewModuleName;
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setIndentation(23);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setFrameShape(QFrame::NoFrame);
    tree->viewport()->setCursor(Qt::PointingHandCursor);
    QFont font(u"Tahoma"_s);
    font.setPixelSize(11);
    tree->setFont(font);
    tree->setStyleSheet(
        u"QTreeWidget { background: %1; color: %2; } QTreeWidget::item { padding: 3px 0; }"_s.arg(
            TreeBackground.name(), EntryColor.name()));
    const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon entryIcon = style()->standardIcon(QStyle::SP_FileIcon);
    QTreeWidgetItem* group = nullptr;
    for (const TCSEntry& e : CSEntries) {
        const QString groupName = QString::fromUtf16(e.Group);
        // A new group starts whenever the name differs from the previous row's, so rows of one
        // group must stand next to each other in the table. The seven rows give three groups: four
        // entries under 售后开单, one under 常用查询 and two under 统计报表. A group split in the table would
        // appear twice.
        if (!group || group->text(0) != groupName) {
            group = new QTreeWidgetItem(tree, {groupName});
            QFont bold = font;
            bold.setBold(true);
            group->setFont(0, bold);
            group->setForeground(0, GroupColor);
            group->setIcon(0, groupIcon);
        }
        auto* item = new QTreeWidgetItem(group, {QString::fromUtf16(e.Caption)});
        item->setData(0, CaptionRole, QString::fromUtf16(e.Caption));
        item->setForeground(0, EntryColor);
        item->setIcon(0, entryIcon);
    }
    // Needs the finished items, and replaces the entry colour set in the loop above.
    UpdateNodesEnabled();
    // Must follow the filling, as it acts on the items present. Users cannot expand anything here
    // because setItemsExpandable is off, so without this call the entries would stay hidden under
    // their groups.
    tree->expandAll();
    ConnectGuarded(tree, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewModuleNameClick(item); });
    OpenEntriesOnKeys(tree);
    AlignClient(this);

    // The dashboard is the first page and stays for the page's life.
    auto* brief = new TFrameCSBriefReport(m_panelClient);
    m_frameCSBriefReport = brief;
    ShowPage(brief);
    brief->Open();
}

TFrameCSManager::~TFrameCSManager() {
    // The pages go first, last made first, each on its own: one failing to store its settings
    // does not keep the others from theirs.
    for (QWidget* page : {m_framePayCenter.data(), m_frameCSReportCenter.data(),
                          static_cast<QWidget*>(m_frameBillCenter.data()), m_frameCSBriefReport.data()}) {
        // Pages never opened are null here, which delete accepts. A deleted page also leaves its
        // parent's child list, so Qt does not destroy it a second time with the stack.
        try {
            delete page;
        } catch (...) {
        }
    }
}

void TFrameCSManager::UpdateNodesEnabled() {
    // Read once: the tree keeps these states until the page goes.
    for (int g = 0; g < m_treeViewModuleName->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_treeViewModuleName->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            const bool greyed = TFrameErpManager::EntryGreyed(item->data(0, CaptionRole).toString());
            // Both flags are cleared, so the item can neither be activated nor selected. The
            // enabled flag is the only record of the refusal: EntryEnabled and
            // TreeViewModuleNameClick both read it.
            if (greyed) item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setForeground(0, greyed ? GreyedColor : EntryColor);
        }
    }
}

bool TFrameCSManager::EntryEnabled(const QString& Caption) const {
    // Entries sit on the second level, so the search has to be recursive. Group items, which have
    // no parent, are passed over, and a caption that matches no entry gives false.
    const auto items = m_treeViewModuleName->findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive);
    for (QTreeWidgetItem* item : items)
        if (item->parent()) return item->flags().testFlag(Qt::ItemIsEnabled);
    return false;
}

QWidget* TFrameCSManager::CurrentPage() const {
    return m_panelClient->currentWidget();
}

void TFrameCSManager::TreeViewModuleNameClick(QTreeWidgetItem* Item) {
    // A group opens nothing; a greyed entry cannot be chosen.
    if (!Item || !Item->parent() || !Item->flags().testFlag(Qt::ItemIsEnabled)) return;
    THourGlass busy({m_panelTreeViewContainer});
    OpenEntry(Item->data(0, CaptionRole).toString());
}

// Where a right is asked, this happens before anything is created, so a refusal leaves the page in
// front as it was. It is asked again even when the page already exists.
QWidget* TFrameCSManager::OpenEntry(const QString& Caption) {
    if (BillEntries.contains(Caption)) {
        // A new bill of the entry's type; what is saved there shows on no list of this page.
        Ask(Caption, u"编辑"_s);
        TDmBill bill(this);
        bill.OpenBill(Caption, QString());
        // The bill is not a page of the stack, so there is nothing to return and the current page
        // stays in front.
        return nullptr;
    }
    if (Caption == u"单据查询") {
        ShowBillCenter();
        return m_frameBillCenter;
    }
    if (Caption == u"售后报表") {
        Ask(Caption, u"查看"_s);
        if (!m_frameCSReportCenter) m_frameCSReportCenter = new TFrameCSReportCenter(m_panelClient);
        return ShowPage(m_frameCSReportCenter);
    }
    if (Caption == u"营业收款报表") {
        Ask(Caption, u"查看"_s);
        // Creation and the entry's Open run only on first use; later calls just bring the page
        // forward with the data it has. If the registry has no entry or no Create function for the
        // caption, a placeholder takes its place.
        if (!m_framePayCenter) {
            // The same report centre the ERP home page opens.
            const TPageEntry* entry = TPageEntries::Find(u"进销存"_s, Caption);
            m_framePayCenter = entry && entry->Create ? entry->Create(m_panelClient)
                                                      : new TFramePlaceholder(m_panelClient, Caption);
            if (entry && entry->Open) entry->Open(m_framePayCenter);
        }
        return ShowPage(m_framePayCenter);
    }
    // Reached when the caption matched none of the branches above.
    throw EKvoError(u"没有找到功能模块："_s + Caption);
}

void TFrameCSManager::ShowBillCenter() {
    if (!m_frameBillCenter) m_frameBillCenter = new TFrameBillCenter(m_panelClient);
    // Back to its first tab, then on to the after-sales bills, whose page is made when missing.
    m_frameBillCenter->Open();
    // Must come after Open, which goes back to the first tab and would undo this choice. Since
    // both run on every call, the centre comes up on the after-sales tab even if the user had left
    // it on another.
    m_frameBillCenter->ShowTab(TFrameBillCenter::TabCS);
    ShowPage(m_frameBillCenter);
}

QWidget* TFrameCSManager::ShowPage(QWidget* Page) {
    // The stack can only show a widget it contains, so a new page is added first. The index test
    // keeps a page that is shown again from being added twice.
    if (m_panelClient->indexOf(Page) < 0) m_panelClient->addWidget(Page);
    m_panelClient->setCurrentWidget(Page);
    return Page;
}
