#pragma once

#include "core/MessageListFrame.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QTabWidget;
class QToolButton;
class TDmGlobal;

// The messages panel, docked at the right edge of the main window: the tabs 内部消息 and 商城客服
// (the second only for the online shop's customer-service employee and the administrators) and
// "×", which hides it. The push channel hands pushed messages to the open conversation through
// ReceiveNewOAMsg/ReceiveNewO2OMsg.
class TFrameMessagesManager : public QWidget {
    Q_OBJECT
public:
    explicit TFrameMessagesManager(QWidget* Owner);

    // Creates (once each) and opens both lists and shows the first tab.
    void Open();
    // Opens the unread conversations of the employee-message list, and of the member-chat list
    // when WithO2O (the user is the online shop's customer-service employee).
    void OpenUnreadConversations(bool WithO2O);

    // A pushed employee message: shown in the open conversation with SenderName; false when no
    // such conversation is open.
    bool ReceiveNewOAMsg(const QString& SenderName, int Id);
    // A pushed member chat: shown in the open chat with that member; false when none is open.
    bool ReceiveNewO2OMsg(const QString& MemberId, int Id);

    TMessageListFrame* FrameOAMessages() const { return m_frameOA; }
    TMessageListFrame* FrameO2OMessages() const { return m_frameO2O; }

    // Without the list frames (a program built without them) the panel only records what it was
    // handed: the open conversation of each list (empty: none) and the ids shown, in order.
    QString OpenTalkToName;
    QString OpenMemberId;
    QList<int> ReceivedIds;
    bool OpenedO2O = false;
    int OpenCount = 0;

private:
    // Whether the user may look at the member chats (asked when the tab is chosen).
    bool MayOpenO2O();
    void TabChanged(int Index);

    QTabWidget* m_pageControl1 = nullptr;
    QToolButton* m_toolButtonClose = nullptr;
    QPointer<TMessageListFrame> m_frameOA;
    QPointer<TMessageListFrame> m_frameO2O;
    bool m_checkingTab = false;
};
