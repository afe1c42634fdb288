#pragma once

// 更改密码: the user's own password, the old one asked first.

#include "platform/ui/FormBase.h"

class QLineEdit;
class TDmGlobal;

class TFormChangePassword : public TFormBase {
    Q_OBJECT
public:
    TFormChangePassword(QWidget* Parent, TDmGlobal& Global);
    void SpeedButtonOkClick();

private:
    TDmGlobal& m_global;
    QLineEdit* m_editOldPassword;
    QLineEdit* m_editNewPassword;
    QLineEdit* m_editConfirmNewPassword;
};
