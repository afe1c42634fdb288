/*
 * Connects dialog class names to openers and holds the small input helpers the dialogs share. An
 * opener builds a fresh dialog over DmGlobal each time it is called and runs it modally, so
 * nothing typed survives from one opening to the next. Refusals travel as EKvoError, both when
 * DmGlobal is null and when Refuse turns an input down.
 */
#include "toolkit/AccountDialogs.h"

#include "core/DmGlobal.h"
#include "core/PageRegistry.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormChangePassword.h"
#include "toolkit/FormEventLog.h"
#include "toolkit/FormFeedBack.h"
#include "toolkit/FormMobileApp.h"
#include "toolkit/FormNewRegister.h"
#include "toolkit/FormOnlineUser.h"
#include "toolkit/FormPaySms.h"
#include "toolkit/FormQQHelp.h"
#include "toolkit/FormResetSaPassword.h"

#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

template <class T> void registerDialog(const QString& name) {
    // DmGlobal is read when the dialog opens, not at registration, so registering may come before
    // it is set.
    TPageRegistry::RegisterDialog(name, [](QWidget* parent) {
        if (!::DmGlobal) throw EKvoError(u"尚未连接服务器"_s);
        T dialog(parent, *::DmGlobal);
        ExecModal(dialog);
    });
}

} // namespace

void RegisterAccountDialogs() {
    registerDialog<TFormChangePassword>(u"TFormChangePassword"_s);
    registerDialog<TFormOnlineUser>(u"TFormOnlineUser"_s);
    registerDialog<TFormEventLog>(u"TFormEventLog"_s);
    registerDialog<TFormMobileApp>(u"TFormMobileApp"_s);
    registerDialog<TFormNewRegister>(u"TFormNewRegister"_s);
    registerDialog<TFormResetSaPassword>(u"TFormResetSaPassword"_s);
    registerDialog<TFormPaySms>(u"TFormPaySms"_s);
    registerDialog<TFormFeedBack>(u"TFormFeedBack"_s);
    registerDialog<TFormQQHelp>(u"TFormQQHelp"_s);
}

namespace account_dialogs {

QLabel* Hint(QWidget* Parent, const QString& Text) {
    auto* l = new QLabel(Text, Parent);
    l->setWordWrap(true);
    l->setStyleSheet(u"color: gray;"_s);
    return l;
}

QLineEdit* PasswordEdit(QLineEdit* Edit) {
    Edit->setEchoMode(QLineEdit::Password);
    Edit->setMaxLength(30);
    return Edit;
}

QString Trimmed(QLineEdit* Edit) {
    // Written back so that the user sees exactly the text the caller goes on to use.
    Edit->setText(Edit->text().trimmed());
    return Edit->text();
}

void Refuse(QWidget* Control, const QString& Text) {
    // Focus moves first, since nothing after the throw runs here.
    if (Control) Control->setFocus();
    throw EKvoError(Text);
}

} // namespace account_dialogs
