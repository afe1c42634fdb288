/*
 * Edits one wholesale account: the customer's own data is read only, the mobile number and login
 * code can be changed. The order is reset, save, send: a reset only writes a fresh code into the
 * current row, and the SMS takes its code from those the account module remembered at saving, not
 * from the field. Adding accounts is blocked on the button and on the F1 key.
 */
#include "shop/FormB2BAccountEdit.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "shop/DmB2BAccount.h"
#include "toolkit/FormSendSms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormB2BAccountEdit::TFormB2BAccountEdit(QWidget* Parent)
    : TFormEditBase(Parent, u"批发商城账号"_s, u"DsB2BAccount"_s) {
    setObjectName(u"FormB2BAccountEdit"_s);
    QGridLayout* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
    AddBand(grid, u" 基本信息"_s);
    for (const auto& [name, field, label] :
         {std::tuple{u"DBEditPartnerCode"_s, u"PartnerCode"_s, u"下游批发商编码"_s},
          std::tuple{u"DBEditPartnerName"_s, u"PartnerName"_s, u"下游批发商名称"_s},
          std::tuple{u"DBEditLinkMan"_s, u"LinkMan"_s, u"联系人"_s}}) {
        auto* edit = MakeDB<TDBEdit>(name, field);
        edit->setReadOnly(true);
        // Click focus keeps these boxes out of the Tab order, while their text can still be
        // selected with the mouse.
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setStyleSheet(u"background-color: rgb(240, 240, 240);"_s);
        AddField(grid, label, edit);
    }
    AddBand(grid, u" 登录信息"_s);
    m_dbEditB2BMobile = MakeDB<TDBEdit>(u"DBEditB2BMobile"_s, u"B2BMobile"_s);
    AddField(grid, u"手机号码"_s, m_dbEditB2BMobile, QString(), true);
    m_dbEditB2BPassword = MakeDB<TDBEdit>(u"DBEditB2BPassword"_s, u"B2BPassword"_s);
    // The placeholder shows only while the box is empty, as it is for a loaded account; it tells
    // the user that a code exists although none is displayed.
    m_dbEditB2BPassword->setPlaceholderText(u"已设置（重置后显示新的验证码）"_s);
    auto* code = new QWidget(this);
    auto* codeRow = new QHBoxLayout(code);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->addWidget(m_dbEditB2BPassword);
    codeRow->addWidget(MakeButton(
        u"ButtonResetCode"_s, u"重置验证码"_s, [this] { ButtonResetCodeClick(); }, code));
    codeRow->addWidget(MakeButton(
        u"ButtonSendSms"_s, u"发送短信"_s, [this] { ButtonSendSmsClick(); }, code));
    AddField(grid, u"验证码"_s, code, u"把验证码以短信方式发送到用户的手机号码上"_s, true);
    SetAppendVisible(false);
    resize(560, 380);
}

// Null when the form has no module or one of another type, so callers check the result.
TDmB2BAccount* TFormB2BAccountEdit::Account() const {
    return qobject_cast<TDmB2BAccount*>(Module());
}

void TFormB2BAccountEdit::FocusFirst() {
    m_dbEditB2BMobile->setFocus();
}

// Returning true reports the key as handled, so the base class never gets to act on F1.
bool TFormB2BAccountEdit::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    // No new account here: F1 does nothing.
    if (Key == Qt::Key_F1) return true;
    return TFormEditBase::FormKeyDown(Key, Modifiers);
}

void TFormB2BAccountEdit::InnerSetButtonState() {
    // The base sets the button states first; disabling the append button afterwards makes sure
    // this form has the last word.
    TFormEditBase::InnerSetButtonState();
    if (auto* append = findChild<QToolButton*>(u"ToolButtonAppend"_s)) append->setEnabled(false);
}

void TFormB2BAccountEdit::ButtonResetCodeClick() {
    TClientDataSet* cds = DataSet();
    if (!cds || cds->IsEmpty()) return;
    // Edit is called only when the row is not already being edited or inserted, so changes in
    // progress are kept. The new code stays unsaved until the user saves the row.
    if (cds->State() != dsEdit && cds->State() != dsInsert) cds->Edit();
    cds->FieldByName(u"B2BPassword"_s)->setAsString(TDmB2BAccount::NewLoginCode());
}

void TFormB2BAccountEdit::ButtonSendSmsClick() {
    TClientDataSet* cds = DataSet();
    if (!cds || cds->IsEmpty()) return;
    // Straight after a reset the row is still in edit state, so sending is refused until it is
    // saved. This keeps an unsaved mobile number or code out of the message.
    if (cds->State() == dsEdit || cds->State() == dsInsert) throw EKvoError(u"请先保存数据"_s);
    const QString mobile = cds->FieldByName(u"B2BMobile"_s)->AsString();
    // Only a code saved in this session is known here; the server keeps none to send.
    const QString code =
        Account() ? Account()->SavedCode(cds->FieldByName(u"PartnerId"_s)->AsString()) : QString();
    if (code.isEmpty()) throw EKvoError(u"验证码已加密保存，无法查看，请先重置验证码并保存"_s);
    TFormSendSms::Send(this, Module()->Global(), mobile,
                       u"您好！微商城账号 "_s + mobile + u"，验证码 "_s + code, true);
}
