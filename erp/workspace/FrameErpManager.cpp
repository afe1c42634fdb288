#include "erp/workspace/FrameErpManager.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/PageAlign.h"
#include "platform/base/Errors.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "toolkit/PageEntries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

const QString Home = u"进销存"_s;
constexpr int CaptionRole = Qt::UserRole + 1;

} // namespace

TFrameErpManager::TFrameErpManager(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_treeViewModule = MakeNamed<QTreeWidget>(this, u"TreeViewModule"_s);
    m_treeViewModule->setHeaderHidden(true);
    m_treeViewModule->setFixedWidth(200);
    m_panelClient = MakeNamed<QStackedWidget>(this, u"PanelClient"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_treeViewModule);
    layout->addWidget(m_panelClient, 1);

    // The groups in the order their first entry was registered; "常用查询" comes open.
    std::map<QString, QTreeWidgetItem*> groups;
    for (const TPageEntry& e : TPageEntries::Of(Home)) {
        QTreeWidgetItem*& group = groups[e.Group];
        if (!group) {
            group = new QTreeWidgetItem(m_treeViewModule, {e.Group});
            group->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(group, {e.Caption});
        item->setData(0, CaptionRole, e.Caption);
    }
    if (auto it = groups.find(u"常用查询"_s); it != groups.end()) it->second->setExpanded(true);
    ConnectGuarded(m_treeViewModule, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item) { TreeViewModuleClick(item); });
    AlignClient(this);
}

void TFrameErpManager::Open() {
    ++OpenCount;
    if (m_startPage) return;
    m_startPage = MakeNamed<QLabel>(m_panelClient, u"FrameStartPage"_s);
    m_startPage->setText(u"进销存"_s);
    m_startPage->setAlignment(Qt::AlignCenter);
    m_panelClient->addWidget(m_startPage);
    m_panelClient->setCurrentWidget(m_startPage);
}

void TFrameErpManager::TreeViewModuleClick(QTreeWidgetItem* Item) {
    const QString caption = Item ? Item->data(0, CaptionRole).toString() : QString();
    if (!caption.isEmpty()) OpenEntry(caption);
}

QWidget* TFrameErpManager::OpenEntry(const QString& Caption) {
    const TPageEntry* e = TPageEntries::Find(Home, Caption);
    if (!e) throw EKvoError(u"没有找到功能模块："_s + Caption);
    if (e->AskBrowseRight || e->AskEditRight) {
        if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
        for (const auto& [asked, operation] :
             {std::pair{e->AskBrowseRight, u"查看"_s}, {e->AskEditRight, u"编辑"_s}})
            if (asked) ::DmGlobal->DmErpPermission()->CheckPermission(Caption, operation, QString(), true);
    }
    if (e->RunModal) {
        e->RunModal(this);
        return nullptr;
    }
    QPointer<QWidget>& page = m_pages[Caption];
    if (page && e->Recreate) delete page.data();
    if (!page) {
        page = e->Create(m_panelClient);
        m_panelClient->addWidget(page);
    }
    if (e->Open) e->Open(page);
    m_panelClient->setCurrentWidget(page);
    return page;
}

QWidget* TFrameErpManager::Page(const QString& Caption) const {
    const auto it = m_pages.find(Caption);
    return it == m_pages.end() ? nullptr : it->second.data();
}
