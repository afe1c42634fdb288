/*
 * Asks the server to reset the administrator's password after checking the entered name, mobile
 * number and code locally. The user first has a code sent to the mobile number, then confirms with
 * that code. No return follows the Refuse calls, so both handlers rely on Refuse to leave the
 * method before the server is called.
 */
#include "toolkit/FormResetSaPassword.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/AccountDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace account_dialogs;

// The login object is held by reference and used by both buttons, so it must outlive the dialog.
TFormResetSaPassword::TFormResetSaPassword(QWidget* Parent, TDmGlobal& Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormResetSaPassword"_s);
    setWindowTitle(u"重置管理员密码"_s);
    SetEnterAsTab(true);
    m_editSaName = Make<QLineEdit>(u"EditSaName"_s);
    m_editSaMobile = Make<QLineEdit>(u"EditSaMobile"_s);
    m_editVerifyCode = Make<QLineEdit>(u"EditVerifyCode"_s);
    m_buttonSendVerifyCode =
        MakeButton(u"ButtonSendVerifyCode"_s, u"发送验证码"_s, [this] { ButtonSendVerifyCodeClick(); });
    auto* ok = MakeButton(u"SpeedButtonOk"_s, u"立即重置"_s, [this] { SpeedButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* code = new QHBoxLayout;
    code->addWidget(m_editVerifyCode);
    code->addWidget(m_buttonSendVerifyCode);
    auto* form = new QFormLayout;
    form->addRow(QString(), Hint(this, u"请输入注册登记时预留的系统管理员信息"_s));
    AddRow(form, u"管理员姓名"_s, m_editSaName);
    AddRow(form, u"管理员手机号码"_s, m_editSaMobile);
    form->addRow(u"验证码"_s, code);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (const char16_t* text :
         {u"当系统管理员忘记密码时，其他员工可以使用本功能，帮助管理员重置密码。",
          u"新密码随机生成，并以短信的形式发送到管理员的手机上。", u"请在管理员要求的情况下才使用本功能。"})
        layout->addWidget(Hint(this, QString::fromUtf16(text)));
    layout->addLayout(ButtonRow({ok, cancel}));
}

void TFormResetSaPassword::ButtonSendVerifyCodeClick() {
    if (!IsMobile(Trimmed(m_editSaMobile))) Refuse(m_editSaMobile, u"手机号码格式不正确"_s);
    m_global.RIOErpWeb()->CreateVerifyCode(m_global.LoginId(), m_editSaMobile->text());
    ShowMessage(u"验证码发送成功"_s);
    // Reached only when the server call did not throw, so a failed request can be repeated.
    // Nothing here enables the button again, which leaves one successful request per dialog.
    m_buttonSendVerifyCode->setEnabled(false);
}

void TFormResetSaPassword::SpeedButtonOkClick() {
    // Tested before the fields, so an administrator gets this message whatever has been entered.
    if (m_global.IsSa())
        throw EKvoError(u"普通用户才能使用本功能。管理员用户请使用系统右上角的其他功能，更改密码"_s);
    if (Trimmed(m_editSaName).isEmpty()) Refuse(m_editSaName, u"管理员姓名不能空白"_s);
    if (!IsMobile(Trimmed(m_editSaMobile))) Refuse(m_editSaMobile, u"手机号码格式不正确"_s);
    if (Trimmed(m_editVerifyCode).isEmpty()) Refuse(m_editVerifyCode, u"验证码不能空白"_s);
    m_global.RIOSystemWeb()->ResetSaPassword(m_global.LoginId(), m_editSaName->text(), m_editSaMobile->text(),
                                             m_editVerifyCode->text());
    ShowMessage(u"管理员密码重置成功"_s);
    // A server call that throws skips this, and the dialog stays open with its input for another
    // try.
    accept();
}
