#pragma once

#include <QWidget>

// A conversation list of the messages panel (employee messages, member chats). The lists live in
// a folder above the main window and are created by class name ("TFrameOAMessages",
// "TFrameO2OMessages") through the page registry.
class TMessageListFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void Open() = 0;
    // Opens the list's first conversation while it has unread messages (once more after it
    // closed, as long as the new first one has some).
    virtual void OpenUnreadConversations() = 0;
    // A pushed message: shown in the open conversation with Sender; false when none is open.
    virtual bool ReceivePushed(const QString& Sender, int Id) = 0;
};
