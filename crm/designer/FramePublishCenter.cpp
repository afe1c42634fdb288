/*
 * Switches between three template views held in one stack, the tab's caption deciding which is
 * shown. The first view is built with the frame, the others when their tab is chosen. Two of them
 * are kept once made, while the company's own is deleted and rebuilt at each opening. Show adds a
 * view to the stack if it is new and brings it to the front.
 */
#include "crm/designer/FramePublishCenter.h"

#include "crm/designer/FramePublishModules.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/HourGlass.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFramePublishCenter::TFramePublishCenter(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_tabControl1 = new QTabBar(this);
    m_tabControl1->setObjectName(u"TabControl1"_s);
    for (const QString& caption : {u"官方模板"_s, u"我的模板"_s, u"第三方模板"_s})
        m_tabControl1->addTab(caption);
    m_views = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabControl1);
    layout->addWidget(m_views, 1);
    OpenOfficalPublish();
    // Connected last, since adding the first tab already emits currentChanged and would run the
    // handler during construction.
    ConnectGuarded(m_tabControl1, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });
}

void TFramePublishCenter::Show(QWidget* View) {
    if (m_views->indexOf(View) < 0) m_views->addWidget(View);
    m_views->setCurrentWidget(View);
}

void TFramePublishCenter::OpenOfficalPublish() {
    if (!m_offical) m_offical = new TFramePublishModules(m_views, TFramePublishModules::Offical);
    Show(m_offical);
}

void TFramePublishCenter::OpenMyPublish() {
    // Null on the first visit, where the delete does nothing; later the deleted widget also leaves
    // the stack by itself.
    delete m_my.data();
    m_my = new TFramePublishModules(m_views, TFramePublishModules::My);
    Show(m_my);
}

void TFramePublishCenter::OpenOtherPublish() {
    if (!m_other) m_other = new TFramePublishModules(m_views, TFramePublishModules::Other);
    Show(m_other);
}

void TFramePublishCenter::TabControl1Change() {
    const THourGlass wait;
    m_tabControl1->setEnabled(false);
    // The destructor enables the tab bar again even when building a view throws.
    struct Enable {
        QWidget* w;
        ~Enable() { w->setEnabled(true); }
    } enable{m_tabControl1};
    const QString caption = m_tabControl1->tabText(m_tabControl1->currentIndex());
    if (caption == u"官方模板") OpenOfficalPublish();
    if (caption == u"我的模板") OpenMyPublish();
    if (caption == u"第三方模板") OpenOtherPublish();
}

TFramePublishModules* TFramePublishCenter::OfficalView() const {
    return m_offical;
}

TFramePublishModules* TFramePublishCenter::MyView() const {
    return m_my;
}

TFramePublishModules* TFramePublishCenter::OtherView() const {
    return m_other;
}
