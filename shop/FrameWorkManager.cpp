#include "shop/FrameWorkManager.h"

#include "core/DmGlobal.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "shop/attendance/FormWorkHostEdit.h"
#include "shop/attendance/FrameWorkClassBrowse.h"
#include "shop/attendance/FrameWorkExceptionBrowse.h"
#include "shop/attendance/FrameWorkPlanBrowse.h"
#include "shop/attendance/FrameWorkStatisticCenter.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

TFrameWorkManager::TFrameWorkManager(QWidget* Owner) : QWidget(Owner) {
    setObjectName(u"FrameWorkManager"_s);
    AssignUniqueComponentName(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_panelTreeViewContainer = new QWidget(this);
    m_panelTreeViewContainer->setObjectName(u"PanelTreeViewContainer"_s);
    m_panelTreeViewContainer->setAutoFillBackground(true);
    m_panelTreeViewContainer->setStyleSheet(u"background-color: rgb(0, 81, 162);"_s);
    auto* left = new QHBoxLayout(m_panelTreeViewContainer);
    m_tree = new QTreeWidget(m_panelTreeViewContainer);
    m_tree->setObjectName(u"TreeViewModuleName"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(23);
    m_tree->setItemsExpandable(false);
    m_tree->setCursor(Qt::PointingHandCursor);
    m_tree->setStyleSheet(
        u"QTreeWidget { background-color: rgb(0, 81, 162); color: rgb(232, 232, 232); border: 0; }"_s);
    m_tree->setFixedWidth(180);
    left->addWidget(m_tree);
    const std::pair<QString, QStringList> groups[] = {
        {u"初始化"_s, {u"考勤区域"_s, u"班次"_s}},
        {u"考勤"_s, {u"排班计划"_s, u"考勤申请单"_s, u"考勤报表"_s}}};
    QFont bold = m_tree->font();
    bold.setBold(true);
    for (const auto& [group, entries] : groups) {
        auto* top = new QTreeWidgetItem(m_tree, {group});
        top->setFont(0, bold);
        top->setForeground(0, QColor(251, 233, 74));
        for (const QString& entry : entries)
            new QTreeWidgetItem(top, {entry});
    }
    // All five entries always visible.
    m_tree->expandAll();
    row->addWidget(m_panelTreeViewContainer);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"PanelPages"_s);
    row->addWidget(m_pages, 1);
    ConnectGuarded(m_tree, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem*, int) { TreeViewModuleNameClick(); });
}

QWidget* TFrameWorkManager::CurrentPage() const {
    return m_pages->currentWidget();
}

void TFrameWorkManager::Open(const QString& NodeText) {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->text(0).compare(NodeText, Qt::CaseInsensitive) == 0) {
            m_tree->setCurrentItem(*it);
            TreeViewModuleNameClick();
            return;
        }
}

void TFrameWorkManager::TreeViewModuleNameClick() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || !item->parent()) return;
    m_panelTreeViewContainer->setEnabled(false);
    struct Restore {
        QWidget* panel;
        ~Restore() { panel->setEnabled(true); }
    } restore{m_panelTreeViewContainer};
    const QString text = item->text(0);
    if (text == u"考勤区域")
        ShowWorkHostEdit();
    else if (text == u"班次")
        ShowWorkClassBrowse();
    else if (text == u"排班计划")
        ShowWorkPlanBrowse();
    else if (text == u"考勤申请单")
        ShowWorkExceptionBrowse();
    else if (text == u"考勤报表")
        ShowWorkStatisticCenter();
}

void TFrameWorkManager::BringToFront(QWidget* Page) {
    if (m_pages->indexOf(Page) < 0) m_pages->addWidget(Page);
    m_pages->setCurrentWidget(Page);
}

void TFrameWorkManager::ShowWorkHostEdit() {
    TFormWorkHostEdit dialog(this, *::DmGlobal);
    ExecModal(dialog);
}

void TFrameWorkManager::ShowWorkClassBrowse() {
    if (!m_frameWorkClassBrowse) m_frameWorkClassBrowse = new TFrameWorkClassBrowse(m_pages);
    m_frameWorkClassBrowse->Open();
    BringToFront(m_frameWorkClassBrowse);
}

void TFrameWorkManager::ShowWorkPlanBrowse() {
    // Made once; every click loads its month again (never a paint).
    if (!m_frameWorkPlanBrowse) m_frameWorkPlanBrowse = new TFrameWorkPlanBrowse(m_pages);
    BringToFront(m_frameWorkPlanBrowse);
    m_frameWorkPlanBrowse->Open();
}

void TFrameWorkManager::ShowWorkExceptionBrowse() {
    if (!m_frameWorkExceptionBrowse) m_frameWorkExceptionBrowse = new TFrameWorkExceptionBrowse(m_pages);
    m_frameWorkExceptionBrowse->Open();
    BringToFront(m_frameWorkExceptionBrowse);
}

void TFrameWorkManager::ShowWorkStatisticCenter() {
    if (!m_frameWorkStatisticCenter) m_frameWorkStatisticCenter = new TFrameWorkStatisticCenter(m_pages);
    m_frameWorkStatisticCenter->Open();
    BringToFront(m_frameWorkStatisticCenter);
}
