#pragma once

// A chat with a member of the online shop, shown modally: answered only by the customer-service
// employee, cleared only by administrators.

#include "crm/FormViewMessageBase.h"

class TFormViewO2OMessage : public TFormViewMessageBase {
    Q_OBJECT
public:
    explicit TFormViewO2OMessage(QWidget* Parent);

    // The title shows the member's mobile and name.
    void Open(const QString& MemberId);
    QString MemberId() const { return Key(); }
    void ReceiveNewO2OMsg(int Id);
    void ReceiveNew(int Id) override { ReceiveNewO2OMsg(Id); }
    void ButtonSendClick() override;
    // 会员信息: the member's overview card, modally.
    void ToolButtonMemberClick();

protected:
    QString HeaderName(const TMessageItem& Item) const override;
    bool IsOwnSide(const TMessageItem& Item) const override { return Item.Direction == u"发送"; }
    QString ExportWriter() const override;
    void ClearConversation() override;
    void CheckClearRight() override;

private:
    static TMessageItem ItemOfRow(TClientDataSet* Row);
};
