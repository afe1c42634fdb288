/*
 * Lets the user choose a quantity of SMS credit and an invoice type, then places an order and
 * opens the payment form. The constructor builds the widgets and reads the balance and the saved
 * invoice details through RIOSystemWeb. The step buttons and the invoice choice change one value
 * and then run Refresh, which asks for the price again, so m_total matches m_addQuantity when
 * ButtonOkClick uses it. ButtonOkClick checks the invoice fields, creates the order with the text
 * from Note, and passes its serial number and url to the QR code form.
 */
#include "toolkit/FormPaySms.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/FieldFormat.h"
#include "toolkit/FormSendSms.h"
#include "toolkit/FormWeixinPayQRCode.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString MoneyFormat = u"###,###,###,##0.00"_s;

// The conversion to double serves the display alone; the amount handed to the payment form stays a
// Currency.
QString money(Currency value) {
    return kvo::data::formatNumber(MoneyFormat, value.toDouble());
}

QLabel* rule(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TFormPaySms::TFormPaySms(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormPaySms"_s);
    setWindowTitle(u"短信充值"_s);
    auto readOnly = [this](const QString& name) {
        auto* e = Make<QLineEdit>(name);
        e->setReadOnly(true);
        return e;
    };
    m_editOldRemainQuantity = readOnly(u"EditOldRemainQuantity"_s);
    m_editAddQuantity = readOnly(u"EditAddQuantity"_s);
    m_editAddTotal = readOnly(u"EditAddTotal"_s);
    auto* dec = MakeButton(u"ButtonDec"_s, u"－"_s, [this] { ButtonDecClick(); });
    auto* inc = MakeButton(u"ButtonInc"_s, u"＋"_s, [this] { ButtonIncClick(); });
    // The items go in before the signal is connected: filling an empty combo box moves its index
    // to 0, and Refresh at that moment would use m_panelVoiceInfo before it is set.
    m_comboBoxInvoice = Make<QComboBox>(u"ComboBoxInvoice"_s);
    m_comboBoxInvoice->addItems(
        {u"不需要邮寄发票"_s, u"快递到付17%增值税普通发票"_s, u"快递到付17%增值税专用发票"_s});
    ConnectGuarded(m_comboBoxInvoice, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    m_panelVoiceInfo = Make<QFrame>(u"PanelVoiceInfo"_s);
    // Parented to the panel, so hiding the panel in Refresh hides all the invoice fields together.
    auto edit = [this](const QString& name) { return Make<QLineEdit>(name, m_panelVoiceInfo); };
    m_editCompanyName = edit(u"EditCompanyName"_s);
    m_editTaxNo = edit(u"EditTaxNo"_s);
    m_editAddrTel = edit(u"EditAddrTel"_s);
    m_editBankAccount = edit(u"EditBankAccount"_s);
    m_editPostAddr = edit(u"EditPostAddr"_s);
    m_editLinkMan = edit(u"EditLinkMan"_s);
    m_editMobileNo = edit(u"EditMobileNo"_s);
    auto* invoice = new QFormLayout(m_panelVoiceInfo);
    invoice->addRow(new QLabel(u"开票信息"_s, m_panelVoiceInfo));
    AddRow(invoice, u"公司名称"_s, m_editCompanyName);
    AddRow(invoice, u"纳税人识别号"_s, m_editTaxNo);
    invoice->addRow(QString(), new QLabel(u"（也即统一社会信用代码）"_s, m_panelVoiceInfo));
    AddRow(invoice, u"地址、电话"_s, m_editAddrTel);
    AddRow(invoice, u"开户行名称、账号"_s, m_editBankAccount);
    AddRow(invoice, u"邮寄地址"_s, m_editPostAddr);
    AddRow(invoice, u"收件人"_s, m_editLinkMan);
    AddRow(invoice, u"手机号码"_s, m_editMobileNo);
    auto* quantity = new QHBoxLayout;
    quantity->addWidget(dec);
    quantity->addWidget(m_editAddQuantity);
    quantity->addWidget(inc);
    auto* form = new QFormLayout;
    AddRow(form, u"目前剩余短信(条)"_s, m_editOldRemainQuantity);
    form->addRow(u"本次充值数量(条)"_s, quantity);
    AddRow(form, u"本次充值金额(元)"_s, m_editAddTotal);
    AddRow(form, u"发票类别"_s, m_comboBoxInvoice);
    auto* ok = MakeButton(u"ButtonOk"_s, u"微信支付"_s, [this] { ButtonOkClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_panelVoiceInfo);
    QStringList rules = SmsChargeRules();
    rules << u"请打开微信的扫一扫，然后点击下面的按钮，开始微信支付"_s;
    for (const QString& text : rules)
        layout->addWidget(rule(this, text));
    layout->addLayout(ButtonRow({ok}, Qt::AlignHCenter));

    m_oldRemainQuantity = m_global.RIOSystemWeb()->GetSmsRemainQuantity(m_global.LoginId());
    // The index is already 0 after addItems, so this emits no change; the explicit Refresh below
    // gives the first price and hides the invoice panel.
    m_comboBoxInvoice->setCurrentIndex(0);
    Refresh();
    QString name, tax, addrTel, bank, post, man, mobile;
    // The saved details are loaded even though the panel starts hidden, so they are there as soon
    // as an invoice type is picked.
    m_global.RIOSystemWeb()->GetInvoiceInfo(m_global.LoginId(), name, tax, addrTel, bank, post, man, mobile);
    m_editCompanyName->setText(name);
    m_editTaxNo->setText(tax);
    m_editAddrTel->setText(addrTel);
    m_editBankAccount->setText(bank);
    m_editPostAddr->setText(post);
    m_editLinkMan->setText(man);
    m_editMobileNo->setText(mobile);
    m_editAddQuantity->setFocus();
}

// Brings the widgets in line with the members and asks the server for the cost each time, even
// when a step button was refused at its limit. Index 0 means no invoice, so the panel shows from
// index 1 on.
void TFormPaySms::Refresh() {
    m_editOldRemainQuantity->setText(QString::number(m_oldRemainQuantity));
    m_editAddQuantity->setText(QString::number(m_addQuantity));
    m_total = m_global.RIOSystemWeb()->GetSmsCost(m_addQuantity);
    m_editAddTotal->setText(money(m_total));
    m_panelVoiceInfo->setVisible(m_comboBoxInvoice->currentIndex() > 0);
}

void TFormPaySms::ButtonDecClick() {
    // The result is tested, not the current value: 2000 may drop to 1000, but at 1000 the step
    // would give 0 and is refused.
    if (m_addQuantity - 1000 >= 1000) m_addQuantity -= 1000;
    Refresh();
}

void TFormPaySms::ButtonIncClick() {
    // 9000 may rise to 10000; from 10000 the step would give 11000 and the quantity stays.
    if (m_addQuantity + 1000 <= 10000) m_addQuantity += 1000;
    Refresh();
}

// Without an invoice the note is one fixed sentence, and any details in the hidden fields are left
// out. Otherwise it has eight lines, the invoice type first, then the seven fields, trimmed and
// separated by a carriage return.
QString TFormPaySms::Note() const {
    if (m_comboBoxInvoice->currentIndex() <= 0) return u"不需要邮寄发票"_s;
    const std::pair<const char16_t*, QLineEdit*> lines[] = {
        {u"公司名称：", m_editCompanyName}, {u"纳税人识别号：", m_editTaxNo},
        {u"地址、电话：", m_editAddrTel},   {u"开户行及账号：", m_editBankAccount},
        {u"邮寄地址：", m_editPostAddr},    {u"收件人：", m_editLinkMan},
        {u"手机号码：", m_editMobileNo}};
    QStringList out{u"发票类别："_s + m_comboBoxInvoice->currentText().trimmed()};
    for (const auto& [head, edit] : lines)
        out << QString::fromUtf16(head) + edit->text().trimmed();
    return out.join(u'\r');
}

void TFormPaySms::ButtonOkClick() {
    if (m_comboBoxInvoice->currentIndex() > 0) {
        const std::pair<QLineEdit*, const char16_t*> required[] = {
            {m_editCompanyName, u"请填写公司名称"}, {m_editTaxNo, u"请填写纳税人识别号"},
            {m_editAddrTel, u"请填写地址、电话"},   {m_editBankAccount, u"请填写开户行及账号"},
            {m_editPostAddr, u"请填写邮寄地址"},    {m_editLinkMan, u"请填写收件人"},
            {m_editMobileNo, u"请填写手机号码"}};
        if (m_comboBoxInvoice->currentText().trimmed().isEmpty()) throw EKvoError(u"请选择发票类别"_s);
        // Checked in the order the fields are laid out; the first empty one gets the focus and
        // stops the order, so one message appears at a time. Blanks alone count as empty.
        for (const auto& [edit, message] : required)
            if (edit->text().trimmed().isEmpty()) {
                edit->setFocus();
                throw EKvoError(QString::fromUtf16(message));
            }
        if (!IsMobile(m_editMobileNo->text().trimmed())) {
            m_editMobileNo->setFocus();
            throw EKvoError(u"错误的手机号码"_s);
        }
    }
    QString serialNo, url;
    // The order has to exist before payment starts, since serialNo and url are empty until this
    // call. The old balance sent is the one read when the dialog was built, not a fresh one.
    m_global.RIOSystemWeb()->NewPaySms(m_global.LoginId(), m_oldRemainQuantity, m_addQuantity, Note(),
                                       serialNo, url);
    TFormWeixinPayQRCode::Pay(this, m_global, u"短信充值订单"_s, serialNo, url, m_total);
    accept();
}
