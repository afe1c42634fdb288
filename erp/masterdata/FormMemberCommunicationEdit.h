#pragma once

// The call-back edit dialog "会员回访" (also opened from the member overview): the date, the member
// chosen with F7, the shop, what was said, and the member's overview with F8. Another shop's
// call-back is shown only: 删除, 保存 F2, 取消 and F7 are for the shop that made it.

#include "toolkit/FormEditBase.h"

class QPushButton;
class TDBDateTimePicker;
class TDmMemberCommunication;

class TFormMemberCommunicationEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormMemberCommunicationEdit(QWidget* Parent);

    // F7: the member picker; the chosen member goes into the call-back, which is posted at once.
    void ButtonSelectMemberClick();
    // F8: the member's overview ("会员手机号不能空白" before a member is chosen).
    void ButtonMemberInfoClick();

    void InnerSetButtonState() override;

protected:
    void FocusFirst() override;
    bool RowChangeable() const override;

private:
    TDmMemberCommunication* Dm() const;

    TDBDateTimePicker* m_dbDateCommunicationDate;
    QPushButton* m_buttonSelectMember;
    QPushButton* m_buttonMemberInfo;
};
