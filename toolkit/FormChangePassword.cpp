/*
 * Asks for the old password and twice for the new one, checks the trimmed entries, sends the
 * change for the logged-in user and closes as accepted. The checks run in order and rely on Refuse
 * not returning, since no return follows it.
 */
#include "toolkit/FormChangePassword.h"

#include "core/DmGlobal.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/AccountDialogs.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace account_dialogs;

// Keeps a reference to Global, which must outlive the dialog.
TFormChangePassword::TFormChangePassword(QWidget* Parent, TDmGlobal& Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormChangePassword"_s);
    setWindowTitle(u"更改密码"_s);
    SetEnterAsTab(true);
    m_editOldPassword = PasswordEdit(Make<QLineEdit>(u"EditOldPassword"_s));
    m_editNewPassword = PasswordEdit(Make<QLineEdit>(u"EditNewPassword"_s));
    m_editConfirmNewPassword = PasswordEdit(Make<QLineEdit>(u"EditConfirmNewPassword"_s));
    auto* ok = MakeButton(u"SpeedButtonOk"_s, u"立即更改"_s, [this] { SpeedButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* form = new QFormLayout;
    AddRow(form, u"旧密码"_s, m_editOldPassword);
    AddRow(form, u"新密码"_s, m_editNewPassword);
    AddRow(form, u"重输新密码"_s, m_editConfirmNewPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(
        Hint(this, u"请不要使用手机、座机、生日等容易被猜到的数字作为密码，最好是既有数字又有字母。"_s));
    layout->addLayout(ButtonRow({ok, cancel}));
}

void TFormChangePassword::SpeedButtonOkClick() {
    const QString oldPassword = Trimmed(m_editOldPassword);
    const QString newPassword = Trimmed(m_editNewPassword);
    const QString confirm = Trimmed(m_editConfirmNewPassword);
    if (oldPassword.isEmpty()) Refuse(m_editOldPassword, u"旧密码不能空白"_s);
    if (newPassword.isEmpty()) Refuse(m_editNewPassword, u"新密码不能空白"_s);
    if (confirm != newPassword) Refuse(m_editConfirmNewPassword, u"新密码和确认新密码不符"_s);
    // Lengths of exactly 6 and 20 pass. Spaces trimmed from the ends do not count: abc12 with a
    // space on each side has 5 and is refused.
    if (newPassword.size() < 6) Refuse(m_editNewPassword, u"新密码的长度至少需要6位"_s);
    if (newPassword.size() > 20) Refuse(m_editNewPassword, u"新密码的长度不能超过20位"_s);
    // An exception from this call skips the message and accept(), so success is reported only
    // after it returns.
    m_global.RIOSystemWeb()->ChangePassword(m_global.LoginId(), oldPassword, newPassword);
    ShowMessage(u"密码更改成功"_s);
    accept();
}
