#pragma once

// The tab 商城客服 of the messages panel: one row per member who chatted with the online shop,
// with the number of his unread messages.

#include "crm/FrameConversationList.h"

class TFormViewO2OMessage;

class TFrameO2OMessages : public TFrameConversationList {
    Q_OBJECT
public:
    explicit TFrameO2OMessages(QWidget* Owner);

    TFormViewO2OMessage* FormViewO2OMessage() const;
    // The member picker; the picked member's chat opens at once.
    void ToolButtonNewClick() override;

protected:
    QList<TRow> LoadRows() override;
    TFormViewMessageBase* CreateView() override;
    void OpenView(TFormViewMessageBase* View, const QString& Key) override;
};
