/*
 * Confirms and submits one text message to a list of mobile numbers. Send fills the public fields
 * and runs the dialog; showing it calls FormShow, which copies them into the controls and enables
 * 发送. Both the real and the test submission pass CheckInput and send the text held in m_memoMsg.
 * Failed checks raise EKvoError before anything is submitted, which leaves the dialog open for
 * another try.
 */
#include "toolkit/FormSendSms.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "platform/base/Errors.h"
#include "platform/base/SmsText.h"
#include "platform/ui/ModalSeam.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Makes a wrapped line of advice owned by parent, in red for the warnings.
QLabel* note(QWidget* parent, const QString& text, bool red = false) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (red) l->setStyleSheet(u"color: red"_s);
    return l;
}

} // namespace

// These figures are display text only. The counts shown come from kvo::smsLength and
// kvo::smsChargeCount and the limit from kvo::SmsMaxLength, so a change there needs the wording
// changed here too.
QStringList SmsChargeRules() {
    return {
        u"1、按照短信内容长度扣费，每67个字符算一条。例如：发送一条包含100个字符的短信，则扣2条短信的费用。"_s,
        u"2、每个汉字、标点、英文字母，都按1个字符计算。"_s, u"3、每条短信的内容最多不得超过400个字符。"_s};
}

// Global is kept by reference and must outlive the dialog.
TFormSendSms::TFormSendSms(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormSendSms"_s);
    setWindowTitle(u" 发送短信"_s);
    m_labelMobiles = Make<QLabel>(u"LabelMobiles"_s);
    m_labelMobiles->setWordWrap(true);
    m_memoMsg = Make<QPlainTextEdit>(u"MemoMsg"_s);
    m_memoMsg->setReadOnly(true);
    m_memoMsg->clear();
    m_labelWordCount = Make<QLabel>(u"LabelWordCount"_s);
    m_labelWordCount->setText(u"共 0 个字符"_s);
    m_editTestMobile = Make<QLineEdit>(u"EditTestMobile"_s);
    m_checkBoxAgree = Make<QCheckBox>(u"CheckBoxAgree"_s);
    m_checkBoxAgree->setText(u"我已同意，星笺平台不对短信发送是否成功负责，风险由我自己承担。"_s);
    m_buttonOk = MakeButton(u"ButtonOk"_s, u"发送"_s, [this] { ButtonOkClick(); });
    // Stays disabled until FormShow has put the message into the memo, since the memo's text is
    // what gets submitted.
    m_buttonOk->setEnabled(false);
    auto* test = MakeButton(u"ButtonTest"_s, u"测试"_s, [this] { ButtonTestClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddRow(form, u"接收号码"_s, m_labelMobiles);
    AddRow(form, u"短信内容"_s, m_memoMsg);
    form->addRow(QString(), m_labelWordCount);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_editTestMobile);
    testRow->addWidget(test);
    testRow->addWidget(note(this, u"建议先给自己发送一条短信，确认收到后再群发。"_s), 1);
    form->addRow(u"测试号码"_s, testRow);
    layout->addLayout(form);
    layout->addWidget(note(
        this, u"短信内容请严格遵守国家相关法规，否则虽然成功发出，但会被运营商屏蔽，导致对方接收不到。"_s));
    for (const char16_t* text : {u"1、不要与运营商的业务有冲突，例如：充话费、送流量、送号卡、开户等。",
                                 u"2、不要包含敏感词语，以免被误认为是诈骗短信、色情短信、反公共安全短信。",
                                 u"3、不要包含移动、联通、电信等词语。"})
        layout->addWidget(note(this, QString::fromUtf16(text), true));
    layout->addWidget(m_checkBoxAgree);
    layout->addLayout(ButtonRow({m_buttonOk, cancel}, Qt::AlignHCenter));
    setFixedWidth(560);
}

bool TFormSendSms::Send(QWidget* Parent, TDmGlobal& Global, const QString& Mobiles, const QString& Msg,
                        bool NoWait) {
    TFormSendSms dialog(Parent, Global);
    // The fields must be set before ExecModal, because the show event reads them.
    dialog.Mobiles = Mobiles;
    dialog.Msg = Msg;
    dialog.NoWait = NoWait;
    return ExecModal(dialog) == QDialog::Accepted;
}

// Runs on every show event, so the memo and the summary are filled again from the fields each
// time.
void TFormSendSms::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    FormShow();
}

void TFormSendSms::FormShow() {
    QStringList list;
    SplitToList(u","_s, Mobiles, list);
    // Up to three numbers are shown in full. From four on, the first three are followed by the
    // total: five numbers give three and "共 5 个号码".
    if (list.size() < 4)
        m_labelMobiles->setText(Mobiles);
    else
        m_labelMobiles->setText(list.mid(0, 3).join(u',') + u"...（共 "_s + QString::number(list.size()) +
                                u" 个号码）"_s);
    m_memoMsg->setPlainText(Msg);
    m_labelWordCount->setText(
        u"共 %1 个字符，每条消息按 %2 条短信扣费"_s.arg(kvo::smsLength(Msg)).arg(kvo::smsChargeCount(Msg)));
    m_buttonOk->setEnabled(true);
}

// Shared by 发送 and 测试. Emptiness is tested on the Msg field, length on the memo's text, which
// FormShow sets from Msg; exactly SmsMaxLength still passes.
void TFormSendSms::CheckInput() {
    if (Msg.isEmpty()) throw EKvoError(u"短信正文内容不能空白"_s);
    if (kvo::smsLength(m_memoMsg->toPlainText()) > kvo::SmsMaxLength)
        throw EKvoError(u"短信的内容不能超过400个字符"_s);
}

// Checks the agreement first, then the text, then the numbers, and stops at the first that fails.
// accept comes after SubmitSms, so an error raised by the submission keeps the dialog from closing
// as OK.
void TFormSendSms::ButtonOkClick() {
    if (!m_checkBoxAgree->isChecked()) throw EKvoError(u"请勾选“我已同意”的选择框"_s);
    CheckInput();
    // Every recipient must be a mobile number; the wrong ones are named and nothing is sent.
    QStringList list, wrong;
    SplitToList(u","_s, Mobiles, list);
    // Empty pieces are passed over rather than reported as wrong; Mobiles itself is submitted
    // unchanged.
    for (const QString& mobile : list)
        if (!mobile.isEmpty() && !IsMobile(mobile)) wrong << mobile;
    if (!wrong.isEmpty()) throw EKvoError(u"以下手机号码不正确："_s + wrong.join(u','));
    m_global.RIOSystemWeb()->SubmitSms(m_global.LoginId(), Mobiles, m_memoMsg->toPlainText(), NoWait);
    accept();
}

// Sends the same text to the one test number, without asking for the agreement and without closing
// the dialog.
void TFormSendSms::ButtonTestClick() {
    const QString mobile = m_editTestMobile->text().trimmed();
    // The trimmed number is written back so the user sees exactly what is checked and used.
    m_editTestMobile->setText(mobile);
    if (!IsMobile(mobile)) throw EKvoError(u"测试手机号码不正确"_s);
    CheckInput();
    m_global.RIOSystemWeb()->SubmitSms(m_global.LoginId(), mobile, m_memoMsg->toPlainText(), NoWait);
    ShowMessage(u"测试短信已发出"_s);
    // Cleared only after a successful submission; after an error the number stays for correction.
    m_editTestMobile->clear();
}

void TFormSendSms::ButtonCancelClick() {
    reject();
}
