#pragma once

// The tab 内部消息 of the messages panel: one row per partner with the unread count; 新建 offers
// 单人消息 (one employee, the conversation opens at once) and 多人消息 (several, then
// TFormBroadcastMessage).

#include "crm/FrameConversationList.h"

class QMenu;
class TFormViewOAMessage;

class TFrameOAMessages : public TFrameConversationList {
    Q_OBJECT
public:
    explicit TFrameOAMessages(QWidget* Owner);

    TFormViewOAMessage* FormViewOAMessage() const;
    void ToolButtonNewClick() override;
    void SingleMessageClick();
    void MultiMessageClick();

    // The recipients of a message to several employees being chosen, joined by ",".
    QString TalkToNames;

protected:
    QList<TRow> LoadRows() override;
    TFormViewMessageBase* CreateView() override;
    void OpenView(TFormViewMessageBase* View, const QString& Key) override;

private:
    QMenu* m_popupMenuNew = nullptr;
};
