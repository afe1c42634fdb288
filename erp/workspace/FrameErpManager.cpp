/*
 * Shows a tree of the ERP's functions beside a stack of the pages opened from it. Both the tree
 * and the opening run off the table in Entries: the constructor makes the nodes from it, and
 * OpenEntry looks a clicked caption up in it, checks its rights, and then opens a bill dialog,
 * runs a modal dialog or goes to ShowPage. Pages are held in m_pages by caption through guarded
 * pointers, so a page destroyed elsewhere reads as null and is made again at its next opening.
 */
#include "erp/workspace/FrameErpManager.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/FramePlaceholder.h"
#include "core/PageAlign.h"
#include "erp/workspace/DmBill.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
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

// The first half of the key under which pages are looked up in TPageEntries; the entry's caption
// is the second.
const QString Home = u"进销存"_s;
// Item data beside the visible text: the caption handed to OpenEntry, and the greyed state that
// EntryEnabled reads.
constexpr int CaptionRole = Qt::UserRole + 1;
constexpr int GreyedRole = Qt::UserRole + 2;

const QColor GroupColor(251, 233, 74);
const QColor EntryColor(220, 224, 230);
const QColor GreyedColor(128, 134, 144);
const QColor TreeBackground(22, 46, 84);

using K = TFrameErpManager::TOpenKind;
// Rights are bits, so ViewEdit demands both checks in OpenEntry.
constexpr unsigned None = TFrameErpManager::NoRight, View = TFrameErpManager::Browse,
                   ViewEdit = TFrameErpManager::Browse | TFrameErpManager::Edit,
                   EditOnly = TFrameErpManager::Edit;

} // namespace

// Built on the first call and shared by reference from then on. Two rules hold for new rows:
// entries of one group must stand together, because the constructor starts a new node whenever the
// group's name changes, and captions must be unique across groups, because OpenEntry and m_pages
// go by the caption alone.
const std::vector<TFrameErpManager::TEntry>& TFrameErpManager::Entries() {
    static const std::vector<TEntry> entries = [] {
        std::vector<TEntry> out = {
            {u"基础数据", u"商品", K::Kept, None},
            {u"基础数据", u"增值服务", K::Kept, None},
            {u"基础数据", u"上游供货商", K::Recreated, View},
            {u"基础数据", u"下游批发商", K::Recreated, View},
            {u"基础数据", u"下属门店", K::Recreated, None},
            {u"基础数据", u"仓库", K::Kept, None},
            {u"基础数据", u"支付方式", K::Kept, None},
            {u"基础数据", u"银行账户", K::Kept, None},
            {u"基础数据", u"科目", K::Kept, None},
            {u"基础数据", u"单据打印样式", K::Modal, ViewEdit},
            {u"价格定义", u"零售价", K::Kept, None},
            {u"价格定义", u"批发价", K::Kept, View},
            {u"价格定义", u"考核价", K::Kept, ViewEdit},
            {u"预警控制", u"滞销库龄", K::Kept, View},
            {u"预警控制", u"安全库存", K::Kept, View},
            {u"预警控制", u"账期", K::Kept, View},
            {u"预警控制", u"信用额度", K::Kept, View},
            {u"提成方案", u"单品提成方案", K::Kept, View},
            {u"提成方案", u"毛利提成方案", K::Kept, View},
            {u"绩效考核", u"门店绩效考核", K::Recreated, None},
        };
        // Adds a run of bills that share one group, kind and pair of rights. The texts must be
        // literals, which last as long as the program, since the table outlives this call.
        const auto bills = [&out](const char16_t* group, std::initializer_list<const char16_t*> types) {
            for (const char16_t* type : types)
                out.push_back({group, type, K::Bill, ViewEdit});
        };
        bills(u"期初设置", {u"库存初始化单", u"应收初始化单", u"应付初始化单", u"银行初始化单"});
        bills(u"订单开单", {u"采购订单", u"批发订单", u"调拨订单", u"零售订单", u"礼品兑换订单"});
        bills(u"出入库开单",
              {u"采购入库单", u"采购退货出库单", u"批发出库单", u"批发退货入库单", u"渠道出库单",
               u"渠道退货入库单", u"渠道结算单", u"零售出库单", u"零售退货入库单", u"内部转仓单",
               u"外部调拨单", u"唯一码调整单", u"库存盘盈单", u"库存盘亏单"});
        bills(u"增值服务开单", {u"增值服务销售单", u"增值服务退货单"});
        bills(u"财务开单",
              {u"收款单", u"付款单", u"预收单", u"预付单", u"应收调账单", u"应付调账单", u"营业款日结单",
               u"营业款入账单", u"银行记账单", u"银行转账单", u"成本价调整单", u"考核价调整单"});
        out.insert(out.end(), {
                                  {u"会员服务", u"会员级别", K::Kept, None},
                                  {u"会员服务", u"奖励金规则", K::Modal, None},
                                  {u"会员服务", u"会员", K::Recreated, None},
                                  {u"会员服务", u"会员缴费单", K::Bill, ViewEdit},
                                  {u"会员服务", u"会员退款单", K::Bill, ViewEdit},
                                  {u"会员服务", u"奖励金调整单", K::Bill, ViewEdit},
                                  {u"会员服务", u"礼品", K::Kept, None},
                                  {u"会员服务", u"礼品兑换出库单", K::Bill, ViewEdit},
                                  {u"会员服务", u"会员手机变更单", K::Bill, ViewEdit},
                                  {u"会员服务", u"会员回访", K::Recreated, View},
                                  {u"短信服务", u"零售短信群发", K::Modal, EditOnly},
                                  {u"短信服务", u"批发短信群发", K::Modal, EditOnly},
                                  {u"短信服务", u"短信签名", K::Modal, EditOnly},
                                  {u"短信服务", u"自动短信", K::Modal, None},
                                  {u"短信服务", u"短信明细", K::Recreated, View},
                                  {u"常用查询", u"运营简报", K::Recreated, None},
                                  {u"常用查询", u"单据查询", K::Kept, None},
                                  {u"常用查询", u"唯一码查询", K::Recreated, None},
                                  {u"常用查询", u"实时库存", K::Recreated, View},
                                  {u"常用查询", u"渠道库存", K::Recreated, View},
                                  {u"常用查询", u"补货及清仓计划", K::Kept, View},
                                  {u"常用查询", u"盘库分析", K::Recreated, View},
                                  {u"常用查询", u"应收账款", K::Recreated, View},
                                  {u"常用查询", u"应付账款", K::Recreated, View},
                                  {u"常用查询", u"在途营业款", K::Recreated, View},
                                  {u"常用查询", u"银行余额", K::Recreated, View},
                                  {u"常用查询", u"对公微信支付", K::Recreated, None},
                                  {u"常用查询", u"资产及负债", K::Kept, View},
                              });
        for (const char16_t* report :
             {u"销售报表", u"增值服务报表", u"渠道销售报表", u"提成报表", u"进销存报表", u"渠道进销存报表",
              u"营业收款报表", u"采购报表", u"采购价异动报表"})
            out.push_back({u"统计报表", report, K::Kept, View});
        // The balance reports ask the right of the balances they show.
        out.push_back({u"统计报表", u"应收报表", K::Recreated, View, u"应收账款"});
        // Opening 应付报表 therefore checks 应付账款, while the page itself is still looked up under its
        // own caption.
        out.push_back({u"统计报表", u"应付报表", K::Recreated, View, u"应付账款"});
        for (const char16_t* report : {u"银行报表", u"调价报表", u"订单报表", u"唯一码调整报表",
                                       u"会员储蓄金报表", u"会员奖励金报表", u"礼品兑换报表"})
            out.push_back({u"统计报表", report, K::Kept, View});
        for (const char16_t* trend : {u"销售趋势", u"渠道销售趋势", u"采购趋势", u"库龄趋势", u"账龄趋势",
                                      u"周转率趋势", u"会员趋势"})
            out.push_back({u"运营趋势", trend, K::Kept, View});
        return out;
    }();
    return entries;
}

TFrameErpManager::TFrameErpManager(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_panelTreeViewContainer = MakeNamed<QWidget>(this, u"PanelTreeViewContainer"_s);
    m_panelTreeViewContainer->setFixedWidth(200);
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

    // A dark panel, read-only, without buttons or lines; a group opens when chosen.
    QTreeWidget* tree = m_treeViewModuleName;
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(true);
    tree->setIndentation(23);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setFrameShape(QFrame::NoFrame);
    tree->viewport()->setCursor(Qt::PointingHandCursor);
    tree->setStyleSheet(
        u"QTreeWidget { background: %1; color: %2; } QTreeWidget::item { padding: 3px 0; }"_s.arg(
            TreeBackground.name(), EntryColor.name()));
    const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon entryIcon = style()->standardIcon(QStyle::SP_FileIcon);
    // Remembers the group node being filled. A row with the same group name goes under it, and a
    // different name starts the next node, even if that name occurred earlier.
    QTreeWidgetItem* group = nullptr;
    for (const TEntry& e : Entries()) {
        const QString groupName = QString::fromUtf16(e.Group);
        if (!group || group->text(0) != groupName) {
            group = new QTreeWidgetItem(tree, {groupName});
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
            group->setForeground(0, GroupColor);
            group->setIcon(0, groupIcon);
        }
        auto* item = new QTreeWidgetItem(group, {QString::fromUtf16(e.Caption)});
        // Clicks and greying read the caption from here, not from the displayed text.
        item->setData(0, CaptionRole, QString::fromUtf16(e.Caption));
        item->setForeground(0, EntryColor);
        item->setIcon(0, entryIcon);
    }
    // Has to run after the loop: it visits the finished nodes and replaces the entry colour set
    // there.
    GreyEntries();
    // Only the group that holds the start page begins open.
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        tree->topLevelItem(g)->setExpanded(tree->topLevelItem(g)->text(0) == u"常用查询");
    // The signal also carries a column, which the lambda leaves out because the tree has just one.
    ConnectGuarded(tree, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewModuleNameClick(item); });
    OpenEntriesOnKeys(tree);
    AlignClient(this);
}

// Left alone, the pages would go as child widgets in the base class's destructor, when this
// class's own members no longer exist. Deleting through the guarded pointers clears them, and a
// page already gone is null, on which delete does nothing.
TFrameErpManager::~TFrameErpManager() {
    // The pages first, while the tree they were opened from still stands; each stores its
    // personal settings as it goes.
    for (auto& [caption, page] : m_pages)
        delete page.data();
}

// Grey needs three things together: a mask row for the caption, a CanBrowse other than "Unused",
// and a failed view check. The first matching row decides. The search moves the cursor of the
// permission module's own mask data set, so a caller must not count on its position.
bool TFrameErpManager::EntryGreyed(const QString& Caption) {
    // An "Unused" mask, or none, means everybody sees the entry.
    if (!::DmGlobal) return false;
    TDmErpPermission* rights = ::DmGlobal->DmErpPermission();
    TClientDataSet* mask = rights->CdsErpPermissionMask();
    for (mask->First(); !mask->Eof(); mask->Next())
        if (mask->FieldByName(u"ModuleName"_s)->AsString() == Caption)
            return mask->FieldByName(u"CanBrowse"_s)->AsString() != u"Unused" &&
                   !rights->CheckPermission(Caption, u"查看"_s, QString(), false);
    return false;
}

// Stores the state as item data as well as colour, so EntryEnabled can answer without asking the
// permissions again. It visits child nodes only; groups keep their colour.
void TFrameErpManager::GreyEntries() {
    // The openers' own tests stay the guard: a greyed entry still answers a click.
    for (int g = 0; g < m_treeViewModuleName->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_treeViewModuleName->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            const bool greyed = EntryGreyed(item->data(0, CaptionRole).toString());
            item->setData(0, GreyedRole, greyed);
            item->setForeground(0, greyed ? GreyedColor : EntryColor);
        }
    }
}

// Reports the state stored by the last GreyEntries. The recursive search can also hit a group
// node, so items without a parent are passed over; a caption found nowhere gives false.
bool TFrameErpManager::EntryEnabled(const QString& Caption) const {
    const auto items = m_treeViewModuleName->findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive);
    for (QTreeWidgetItem* item : items)
        if (item->parent()) return !item->data(0, GreyedRole).toBool();
    return false;
}

// Brings up the start page when it does not exist. The entry is of the Recreated kind, so without
// the test each call would delete the page and fetch its panels anew. If it does exist, the page
// now in front stays there.
void TFrameErpManager::Open() {
    ++OpenCount;
    if (Page(u"运营简报"_s)) return;
    OpenEntry(u"运营简报"_s);
}

void TFrameErpManager::TreeViewModuleNameClick(QTreeWidgetItem* Item) {
    if (!Item) return;
    // A group only opens (and the others close), as the tree expands the node chosen.
    if (!Item->parent()) {
        // Setting every group, not just the one clicked, is what closes the others. Clicking an
        // open group leaves it open.
        for (int g = 0; g < m_treeViewModuleName->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = m_treeViewModuleName->topLevelItem(g);
            group->setExpanded(group == Item);
        }
        return;
    }
    // The tree waits, on every way out as well.
    THourGlass busy({m_panelTreeViewContainer});
    OpenEntry(Item->data(0, CaptionRole).toString());
}

// The order matters: the entry is found, its rights are checked, and only then is anything
// created, so a refusal leaves the pages as they were. Returns the page shown, or null when a bill
// or modal dialog did the work. An unknown caption throws.
QWidget* TFrameErpManager::OpenEntry(const QString& Caption) {
    const TEntry* entry = nullptr;
    for (const TEntry& e : Entries())
        if (Caption == QStringView(e.Caption)) entry = &e;
    if (!entry) throw EKvoError(u"没有找到功能模块："_s + Caption);
    // Entries marked NoRight skip the login test as well as the permission checks.
    if (entry->Rights != NoRight) {
        if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
        // Module is read through the pointer, so it must never be null; an empty text means the
        // caption itself names the right.
        const QString module = *entry->Module ? QString::fromUtf16(entry->Module) : Caption;
        // The result is not looked at: with true as the last argument a refusal has to arrive as
        // an exception, unlike the false used for greying.
        if (entry->Rights & Browse)
            ::DmGlobal->DmErpPermission()->CheckPermission(module, u"查看"_s, QString(), true);
        if (entry->Rights & Edit)
            ::DmGlobal->DmErpPermission()->CheckPermission(module, u"编辑"_s, QString(), true);
    }
    // A bill that has no dialog falls through to ShowPage, which puts up a placeholder if no page
    // is registered for it.
    if (entry->Kind == TOpenKind::Bill && TDmBill::HasBillDialog(Caption)) {
        // A local object, so it lasts only until the dialog call returns.
        TDmBill bill(this);
        bill.OpenBill(Caption, QString());
        return nullptr;
    }
    const TPageEntry* registered = TPageEntries::Find(Home, Caption);
    // A modal entry with no RunModal registered also goes on to ShowPage.
    if (entry->Kind == TOpenKind::Modal && registered && registered->RunModal) {
        registered->RunModal(this);
        return nullptr;
    }
    return ShowPage(*entry, Caption);
}

// Finds or makes the page for a caption and brings it to the front. A Kept page survives between
// openings; a Recreated one is deleted and built again each time. Captions with no registered
// Create get a placeholder that is stored in the same way.
QWidget* TFrameErpManager::ShowPage(const TEntry& Entry, const QString& Caption) {
    const TPageEntry* registered = TPageEntries::Find(Home, Caption);
    const bool built = registered && registered->Create;
    // The first use of a caption adds a null pointer here. It is a reference, so the assignment
    // below fills the map directly.
    QPointer<QWidget>& page = m_pages[Caption];
    // Deleting the widget turns the guarded pointer null, which is what leads into the creation
    // below. The stack drops a deleted page by itself.
    if (page && Entry.Kind == TOpenKind::Recreated) delete page.data();
    if (!page) {
        // A page still to come: its caption and a note, kept like the page it stands for.
        page = built ? registered->Create(m_panelClient) : new TFramePlaceholder(m_panelClient, Caption);
        m_panelClient->addWidget(page);
        // One page of a class at a time where the entry makes its page anew (the partner lists,
        // the balance pages): the other entries' page of that class goes.
        if (built && Entry.Kind == TOpenKind::Recreated)
            for (auto& [other, otherPage] : m_pages)
                if (other != Caption && otherPage &&
                    qstrcmp(otherPage->metaObject()->className(), page->metaObject()->className()) == 0)
                    delete otherPage.data();
    }
    // Runs at each showing, for a kept page as well as a new one, so this is where a page can
    // refresh itself. An exception here skips the switch below, but the page stays in m_pages.
    if (built && registered->Open) registered->Open(page);
    m_panelClient->setCurrentWidget(page);
    return page;
}

// Null both for a caption never opened and for a page since destroyed. Using find keeps the
// question from adding an empty entry.
QWidget* TFrameErpManager::Page(const QString& Caption) const {
    const auto it = m_pages.find(Caption);
    return it == m_pages.end() ? nullptr : it->second.data();
}
