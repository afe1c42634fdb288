/*
 * Builds the messages panel and passes pushed messages on to its two lists. The lists come from
 * TPageRegistry on the first Open and may be absent, so each use checks the pointer first. Until a
 * list exists, the Receive methods compare against the public OpenTalkToName and OpenMemberId
 * fields instead. Access to the second tab is checked whenever it becomes current, and
 * m_checkingTab keeps the panel's own tab switches out of that check.
 */
#include "core/FrameMessagesManager.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "core/PageRegistry.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameMessagesManager::TFrameMessagesManager(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QHBoxLayout;
    auto* caption = new QLabel(u"消息"_s, this);
    caption->setObjectName(u"LabelCaption"_s);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    title->addWidget(caption, 1);
    m_toolButtonClose = new QToolButton(this);
    m_toolButtonClose->setObjectName(u"ToolButtonClose"_s);
    m_toolButtonClose->setText(u"×"_s);
    m_toolButtonClose->setAutoRaise(true);
    // The parent is hidden along with the panel so that no empty container stays behind. Both are
    // then hidden explicitly, so showing the parent alone does not bring the panel back.
    ConnectGuarded(m_toolButtonClose, &QToolButton::clicked, this, [this] {
        hide();
        if (parentWidget()) parentWidget()->hide();
    });
    title->addWidget(m_toolButtonClose);
    layout->addLayout(title);
    m_pageControl1 = new QTabWidget(this);
    m_pageControl1->setObjectName(u"PageControl1"_s);
    layout->addWidget(m_pageControl1, 1);
}

void TFrameMessagesManager::Open() {
    ++OpenCount;
    const auto make = [this](const QString& className, const QString& tabName, const QString& caption) {
        auto* tab = new QWidget(m_pageControl1);
        tab->setObjectName(tabName);
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        m_pageControl1->addTab(tab, caption);
        // The cast gives null when the registry returns nothing or another kind of page; the tab
        // then stays empty and the list pointer null.
        auto* frame = qobject_cast<TMessageListFrame*>(TPageRegistry::Create(className, tab));
        if (frame) l->addWidget(frame);
        return frame;
    };
    // The tab count marks the panel as built, so later calls reuse the tabs and only reopen the
    // lists. The signal is connected after both tabs exist, so adding them does not reach
    // TabChanged.
    if (m_pageControl1->count() == 0) {
        m_frameOA = make(u"TFrameOAMessages"_s, u"TabSheetOA"_s, u"内部消息"_s);
        m_frameO2O = make(u"TFrameO2OMessages"_s, u"TabSheetO2O"_s, u"商城客服"_s);
        connect(m_pageControl1, &QTabWidget::currentChanged, this, [this](int i) { TabChanged(i); });
    }
    if (m_frameOA) m_frameOA->Open();
    if (m_frameO2O && MayOpenO2O()) m_frameO2O->Open();
    m_checkingTab = true;
    m_pageControl1->setCurrentIndex(0);
    m_checkingTab = false;
}

// The local role checks come first, so the GetO2OAssistant call is made only for users they do not
// settle.
bool TFrameMessagesManager::MayOpenO2O() {
    TDmGlobal* g = DmGlobal;
    if (!g || g->LoginId().isEmpty()) return false;
    if (g->IsSa() || g->IsAssistant()) return true;
    return g->RIOErpWeb()->GetO2OAssistant(g->LoginId()).compare(g->EmployeeName(), Qt::CaseInsensitive) == 0;
}

void TFrameMessagesManager::TabChanged(int Index) {
    if (m_checkingTab || Index != 1) return;
    bool allowed = false;
    try {
        allowed = MayOpenO2O();
    } catch (...) {
        // A failed check counts as a refusal for the view: the first tab returns before the
        // exception travels on.
        m_checkingTab = true;
        m_pageControl1->setCurrentIndex(0);
        m_checkingTab = false;
        throw;
    }
    if (allowed) return;
    // The switch back comes before the message, so the refused tab is not on display behind the
    // box.
    m_checkingTab = true;
    m_pageControl1->setCurrentIndex(0);
    m_checkingTab = false;
    ShowMessage(u"只有指定的商城客服人员以及管理员才能查看商城客服消息"_s);
}

void TFrameMessagesManager::OpenUnreadConversations(bool WithO2O) {
    OpenedO2O = WithO2O;
    if (m_frameOA) m_frameOA->OpenUnreadConversations();
    if (WithO2O && m_frameO2O) m_frameO2O->OpenUnreadConversations();
}

// An existing list decides by itself. Without one, the name must match exactly, and an empty
// OpenTalkToName matches nobody.
bool TFrameMessagesManager::ReceiveNewOAMsg(const QString& SenderName, int Id) {
    if (m_frameOA) return m_frameOA->ReceivePushed(SenderName, Id);
    if (OpenTalkToName.isEmpty() || OpenTalkToName != SenderName) return false;
    ReceivedIds.append(Id);
    return true;
}

// Works like ReceiveNewOAMsg but by member id; both append to the same ReceivedIds, in order of
// arrival.
bool TFrameMessagesManager::ReceiveNewO2OMsg(const QString& MemberId, int Id) {
    if (m_frameO2O) return m_frameO2O->ReceivePushed(MemberId, Id);
    if (OpenMemberId.isEmpty() || OpenMemberId != MemberId) return false;
    ReceivedIds.append(Id);
    return true;
}
