#pragma once

#include "core/FramePlaceholder.h"

#include <QList>

// The messages page, docked at the right edge of the main window. For now it shows its caption
// only; its employee-message and member-chat lists come with their own unit. The push channel
// hands pushed messages to the open conversation through ReceiveNewOAMsg/ReceiveNewO2OMsg.
class TFrameMessagesManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameMessagesManager(QWidget* Owner);

    void Open();
    // Opens the unread conversations of the employee-message list, and of the member-chat list
    // when WithO2O (the user is the online shop's customer-service employee).
    void OpenUnreadConversations(bool WithO2O);

    // A pushed employee message: shown in the open conversation with SenderName; false when no
    // such conversation is open.
    bool ReceiveNewOAMsg(const QString& SenderName, int Id);
    // A pushed member chat: shown in the open chat with that member; false when none is open.
    bool ReceiveNewO2OMsg(const QString& MemberId, int Id);

    // The open conversation of each list (empty: none).
    QString OpenTalkToName;
    QString OpenMemberId;
    // Ids of the messages shown in the open conversations, in arrival order.
    QList<int> ReceivedIds;
    bool OpenedO2O = false;
};
