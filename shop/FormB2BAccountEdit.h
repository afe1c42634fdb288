#pragma once

// The wholesale account dialog "批发商城账号": the customer (read-only), the mobile that signs in
// and the login code (shown only while it is set or reset: the server never answers it), "重置验证码"
// for a new code from the cryptographic random source, and "发送短信" sending the saved code to
// the mobile. No 新建 F1: accounts are made from the customer picker.

#include "toolkit/FormEditBase.h"

class TDBEdit;
class TDmB2BAccount;

class TFormB2BAccountEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormB2BAccountEdit(QWidget* Parent);

    void ButtonSendSmsClick();
    void ButtonResetCodeClick();

protected:
    void FocusFirst() override;
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;
    void InnerSetButtonState() override;

private:
    TDmB2BAccount* Account() const;

    TDBEdit* m_dbEditB2BMobile;
    TDBEdit* m_dbEditB2BPassword;
};
