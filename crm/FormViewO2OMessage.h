#pragma once

// A chat with a member of the online shop, shown modally: answered only by the customer-service
// employee, cleared only by administrators.

#include "crm/FormViewMessageBase.h"

class TFormViewO2OMessage : public TFormViewMessageBase {
    Q_OBJECT
public:
    explicit TFormViewO2OMessage(QWidget* Parent);

    // Title is the member's mobile and name as the list knows them (empty: from the chat).
    void Open(const QString& MemberId, const QString& Title = QString());
    QString MemberId() const { return Key(); }
    void ReceiveNewO2OMsg(int Id);
    void ReceiveNew(int Id) override { ReceiveNewO2OMsg(Id); }
    void ButtonSendClick() override;

protected:
    QString HeaderName(const TMessageItem& Item) const override;
    bool IsOwnSide(const TMessageItem& Item) const override { return Item.Direction == u"发送"; }
    QString ExportWriter() const override;
    void ClearConversation() override;
    void CheckClearRight() override;

private:
    static TMessageItem ItemOfRow(TClientDataSet* Row);
};
