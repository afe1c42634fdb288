/*
 * Lets the user read and change the company's SMS signature. The constructor fetches the stored
 * text and notes its version; saving trims and checks the new text, checks the right again and
 * sends it together with that version. Each failed check throws, so the dialog closes as accepted
 * only after the server call has returned.
 */
#include "erp/workspace/FormSmsPreSign.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString Module = u"短信签名"_s;

} // namespace

TFormSmsPreSign::TFormSmsPreSign(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormSmsPreSign"_s);
    setWindowTitle(Module);
    m_editPreSign = Make<QLineEdit>(u"EditPreSign"_s);
    // Longer than the 6 characters allowed, so a longer entry is answered by the message in
    // ButtonOkClick instead of being cut off while typing.
    m_editPreSign->setMaxLength(30);
    auto* td = Make<QLineEdit>(u"EditTD"_s);
    td->setText(u"回复TD退订"_s);
    td->setReadOnly(true);
    auto* ok = MakeButton(u"ButtonOk"_s, u"保存"_s, [this] { ButtonOkClick(); });
    ok->setDefault(true);
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });

    auto* layout = new QVBoxLayout(this);
    for (const QString& text :
         {u"电信运营商的监管政策规定：群发的短信必须包含前置的签名，以及后置的退订说明。"_s,
          u"短信签名建议采用2至6个中文字符，例如：公司简称或商铺简称。"_s}) {
        auto* l = new QLabel(text, this);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    auto* form = new QFormLayout;
    AddRow(form, u"短信签名"_s, m_editPreSign);
    AddRow(form, u"退订说明"_s, td);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({ok, cancel}));

    const QString stored = m_global.RIOErpWeb()->GetSmsPreSign(m_global.LoginId());
    // Taken from the text as stored, before the user can edit the box, and kept for the save.
    m_readVersion = kvo::RowVersion({stored});
    m_editPreSign->setText(stored);
    // Here the answer itself is used: without the right the text can be read but not edited.
    m_editPreSign->setEnabled(
        m_global.DmErpPermission()->CheckPermission(Module, u"编辑"_s, QString(), false));
}

void TFormSmsPreSign::ButtonOkClick() {
    const QString sign = m_editPreSign->text().trimmed();
    // Put back before the checks, so the box shows the text that is judged even when one of them
    // throws.
    m_editPreSign->setText(sign);
    // Counted after trimming, so " ab " has 2 and passes. size() counts UTF-16 units: a common
    // Chinese character is 1, a rare one outside the basic plane is 2.
    if (sign.size() < 2 || sign.size() > 6) throw EKvoError(u"短信签名必须介于2至6个字符"_s);
    QString found;
    if (FindSpecialChar(sign, found)) throw EKvoError(u"短信签名不能包含特殊字符 "_s + found);
    // The return value is not looked at, so a refusal can stop the save only by throwing.
    m_global.DmErpPermission()->CheckPermission(Module, u"编辑"_s, QString(), true);
    // Must be a named object that lives across the next call; it holds the version read at opening
    // while the signature is sent.
    const kvo::soap::ReadVersionScope read(m_readVersion);
    m_global.RIOErpWeb()->SetSmsPreSign(m_global.LoginId(), sign);
    accept();
}

void TFormSmsPreSign::ButtonCancelClick() {
    reject();
}
