#pragma once

// 重置管理员密码: the administrator's password reset by a code sent to his mobile.

#include "platform/ui/FormBase.h"

class QLineEdit;
class QPushButton;
class TDmGlobal;

class TFormResetSaPassword : public TFormBase {
    Q_OBJECT
public:
    TFormResetSaPassword(QWidget* Parent, TDmGlobal& Global);
    void ButtonSendVerifyCodeClick();
    void SpeedButtonOkClick();

private:
    TDmGlobal& m_global;
    QLineEdit* m_editSaName;
    QLineEdit* m_editSaMobile;
    QLineEdit* m_editVerifyCode;
    QPushButton* m_buttonSendVerifyCode;
};
