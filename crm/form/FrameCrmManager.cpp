/*
 * Opens the centre behind a tab when the tab is chosen and keeps it in one stack. A click on the
 * strip and a call to SelectTab both end in TabSet1Change, which goes by the tab's caption, checks
 * for an administrator where the tab needs one, makes the centre if its pointer is null and raises
 * it through Show. The strip's "shown" property records the last tab that opened without an
 * exception, so a failed change can return to it. The last module's name comes from the data
 * centre's callback and is handed to the next data or design centre made.
 */
#include "crm/form/FrameCrmManager.h"

#include "core/DmGlobal.h"
#include "core/FramePlaceholder.h"
#include "core/PageAlign.h"
#include "core/PageRegistry.h"
#include "crm/form/FrameDataCenter.h"
#include "platform/base/Errors.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/PersonalSettings.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString CrmManagerApp = u"CrmManager"_s;
const QString LastActiveNodeKey = u"LastActiveNodeText"_s;
} // namespace

TFrameCrmManager::TFrameCrmManager(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_tabSet1 = new QTabBar(this);
    m_tabSet1->setObjectName(u"TabSet1"_s);
    QFont bold = m_tabSet1->font();
    bold.setBold(true);
    m_tabSet1->setFont(bold);
    for (const QString& caption : {u"数据管理"_s, u"模板设计"_s, u"审批流程"_s, u"分享模板"_s})
        m_tabSet1->addTab(caption);
    m_centres = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabSet1);
    layout->addWidget(m_centres, 1);
    // Connected after the tabs are added: the first addTab selects its tab and signals a change,
    // which must not open a centre during construction.
    ConnectGuarded(m_tabSet1, &QTabBar::currentChanged, this, [this](int index) { TabSet1Change(index); });
    AlignClient(this);
}

TFrameCrmManager::~TFrameCrmManager() {
    // The centres go while this page's members still exist, because the data centre's callback
    // refers to the page. Deleting a null pointer does nothing, so centres that were never visited
    // need no test.
    delete m_frameDataCenter.data();
    delete m_frameDesignCenter.data();
    delete m_framePublishCenter.data();
    delete m_frameFlowCenter.data();
}

// The first tab opens once the page is on screen, not while it is being made.
void TFrameCrmManager::paintEvent(QPaintEvent* Event) {
    QWidget::paintEvent(Event);
    if (!m_firstPaint) return;
    m_firstPaint = false;
    // The page is the timer's context, so the call is dropped if the page dies first. If SelectTab
    // has opened a centre in the meantime, that one stays.
    QTimer::singleShot(0, this, [this] {
        if (!m_centres->currentWidget()) SelectTab(0);
    });
}

QString TFrameCrmManager::StoredNodeText() {
    // The name kept in the page wins; the user's store is read only while nothing has been opened
    // here.
    if (!m_lastActiveNodeText.isEmpty()) return m_lastActiveNodeText;
    return personal_settings::ErpStore(*OwningGlobal(this)).GetPersonal(CrmManagerApp, LastActiveNodeKey);
}

void TFrameCrmManager::SetLastActiveNodeText(const QString& Value) {
    m_lastActiveNodeText = Value;
    if (!Value.isEmpty())
        personal_settings::ErpStore(*OwningGlobal(this)).SetPersonal(CrmManagerApp, LastActiveNodeKey, Value);
}

void TFrameCrmManager::CheckAdministrator() {
    const TDmGlobal* g = OwningGlobal(this);
    if (!g->IsSa() && !g->IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
}

void TFrameCrmManager::Show(QWidget* Centre) {
    // Being a child of the stack does not make a widget one of its pages, so a new centre is added
    // on its first showing.
    if (m_centres->indexOf(Centre) < 0) m_centres->addWidget(Centre);
    m_centres->setCurrentWidget(Centre);
}

void TFrameCrmManager::SelectTab(int Index) {
    // The strip signals nothing when the index stays the same, so the handler is then called
    // directly.
    if (m_tabSet1->currentIndex() == Index)
        TabSet1Change(Index);
    else
        m_tabSet1->setCurrentIndex(Index);
}

void TFrameCrmManager::TabSet1Change(int NewTab) {
    // m_changing is set only while a failed change is being rolled back, and a negative index
    // means that no tab is selected.
    if (m_changing || NewTab < 0) return;
    // Until a centre shows, the strip selects its first tab without having opened it.
    const int previous = m_centres->currentWidget() ? m_tabSet1->property("shown").toInt() : 0;
    m_tabSet1->setEnabled(false);
    THourGlass wait;
    struct Restore {
        QTabBar* tabs;
        ~Restore() { tabs->setEnabled(true); }
    } restore{m_tabSet1};
    try {
        const QString caption = m_tabSet1->tabText(NewTab);
        if (caption == u"数据管理") {
            if (!m_frameDataCenter) {
                auto* centre = new TFrameDataCenter(m_centres);
                m_frameDataCenter = centre;
                // Set before Open, so that the module reopened there is reported like one the user
                // clicks.
                centre->OnModuleOpened = [this](const QString& name) { SetLastActiveNodeText(name); };
                Show(centre);
                centre->Open(StoredNodeText());
            }
            Show(m_frameDataCenter);
        } else if (caption == u"模板设计") {
            CheckAdministrator();
            // Deleted only after the administrator check, so a refused user keeps the open
            // modules. The pointers turn null by themselves, and the next visit makes new centres.
            delete m_frameDataCenter.data();
            delete m_frameFlowCenter.data();
            if (!m_frameDesignCenter) {
                // The designers live in a folder above this one and register themselves.
                QWidget* centre = TPageRegistry::Create(u"TFrameDesignCenter"_s, m_centres);
                // When the registry has no such page, a placeholder fills the same pointer. It is
                // shown but not opened on a module.
                m_frameDesignCenter = centre ? centre : new TFramePlaceholder(m_centres, caption);
                Show(m_frameDesignCenter);
                if (centre) TPageRegistry::Open(u"TFrameDesignCenter"_s, centre, StoredNodeText());
            }
            Show(m_frameDesignCenter);
        } else if (caption == u"审批流程") {
            CheckAdministrator();
            delete m_frameDataCenter.data();
            if (!m_frameFlowCenter) m_frameFlowCenter = new TFrameFlowCenter(m_centres);
            Show(m_frameFlowCenter);
        } else if (caption == u"分享模板") {
            if (!m_framePublishCenter) {
                QWidget* centre = TPageRegistry::Create(u"TFramePublishCenter"_s, m_centres);
                m_framePublishCenter = centre ? centre : new TFramePlaceholder(m_centres, caption);
            }
            Show(m_framePublishCenter);
        }
        m_tabSet1->setProperty("shown", NewTab);
    } catch (...) {
        // The tab shown stays the one selected.
        m_changing = true;
        // For example, tab 0 is shown and a user without the right clicks tab 1:
        // CheckAdministrator throws, previous is 0 and the strip returns to 0. m_changing makes
        // the handler ignore that signal, and the exception goes on to the caller.
        m_tabSet1->setCurrentIndex(previous);
        m_changing = false;
        throw;
    }
}
