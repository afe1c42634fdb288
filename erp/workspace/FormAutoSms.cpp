/*
 * Shows one check box per business event for which the server may send an SMS, and saves the
 * choices. The Events table drives it: the constructor fetches the stored settings, makes a box
 * with a sample text for each entry and remembers the pair of event and box in m_switches.
 * ButtonOkClick writes the boxes back into the same data set and sends only the delta. Execute is
 * the way in and insists on an SMS signature first.
 */
#include "erp/workspace/FormAutoSms.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// BizType is the key that finds the event's row in the server's data, so it must match the stored
// value exactly. Name becomes the check box's object name; the other texts are only shown.
struct TEvent {
    const char16_t* BizType;
    const char16_t* Name;
    const char16_t* Caption;
    const char16_t* Explanation;
    const char16_t* Sample;
};

const TEvent Events[] = {
    {u"会员生日", u"CheckBoxMemberBirthday", u" 会员生日", u"给当天生日的会员发送祝福短信。示例：",
     u"尊敬的会员，您好！今天是您的生日，在这个意义非凡的日子里，我们全体同仁衷心祝您生日快乐，身体健康，合"
     u"家如意！门店地址：xxx，门店电话：xxx。"},
    {u"零售出库单", u"CheckBoxRetail", u" 零售出库单", u"零售出库单审核后向会员发送短信。示例：",
     u"尊敬的会员，您好！感谢您光临本店并消费xxx元，您当前的奖励金余额为xxx元，会员储蓄金余额为xxx元。"},
    {u"礼品兑换出库单", u"CheckBoxGiftExchange", u" 礼品兑换出库单",
     u"礼品兑换出库单审核后向会员发送短信。示例：",
     u"尊敬的会员，您好！您本次用xxx元奖励金兑换礼品，您当前的奖励金余额为xxx元，会员储蓄金余额为xxx元。"},
    {u"批发出库单", u"CheckBoxInout", u" 批发出库单", u"批发出库单审核后向下游批发商发送短信。示例：",
     u"尊敬的合作伙伴，您好！您的订单已发货，请注意查收。商品清单：苹果iPhone7Plus黑色128G共4台，华为Mate9Pro"
     u"玫瑰金64G共3台。"},
};

} // namespace

TFormAutoSms::TFormAutoSms(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormAutoSms"_s);
    setWindowTitle(u"自动短信"_s);
    m_cdsAutoSms = new TClientDataSet(this);
    m_cdsAutoSms->setObjectName(u"CdsAutoSms"_s);
    m_cdsAutoSms->setData(UnpackVariant(m_global.RIOErpWeb()->GetAutoSms(m_global.LoginId())).toByteArray());
    const bool admin = m_global.IsSa() || m_global.IsAssistant();

    auto* layout = new QVBoxLayout(this);
    for (const TEvent& e : Events) {
        auto* box = Make<QCheckBox>(QString::fromUtf16(e.Name));
        box->setText(QString::fromUtf16(e.Caption));
        // A box is ticked only if the event has a row and its State is 启用. An event without a row
        // appears switched off.
        box->setChecked(m_cdsAutoSms->Locate(u"BizType"_s, QString::fromUtf16(e.BizType), {}) &&
                        m_cdsAutoSms->FieldByName(u"State"_s)->AsString() == u"启用");
        // Other users can read the settings but not change them.
        box->setEnabled(admin);
        m_switches.push_back({QString::fromUtf16(e.BizType), box});
        layout->addWidget(box);
        auto* sample =
            new QLabel(QString::fromUtf16(e.Explanation) + u"\n"_s + QString::fromUtf16(e.Sample), this);
        sample->setWordWrap(true);
        sample->setStyleSheet(u"color: gray; margin-left: 20px;"_s);
        layout->addWidget(sample);
    }
    auto* reminder = new QLabel(u"自动短信按条扣费，请保持短信余额充足。"_s, this);
    reminder->setStyleSheet(u"color: red;"_s);
    layout->addWidget(reminder);
    auto* ok = MakeButton(u"ButtonOk"_s, u"保存"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });
    layout->addLayout(ButtonRow({ok, cancel}));
    setFixedWidth(560);
}

void TFormAutoSms::Execute(QWidget* Parent, TDmGlobal& Global) {
    // Checked before the dialog is built, so a refusal comes before the settings are fetched.
    if (Global.RIOErpWeb()->GetSmsPreSign(Global.LoginId()).isEmpty()) throw EKvoError(u"请先设置短信签名"_s);
    TFormAutoSms dialog(Parent, Global);
    ExecModal(dialog);
}

void TFormAutoSms::ButtonOkClick() {
    for (const TSwitch& s : m_switches) {
        const QString state = s.Box->isChecked() ? u"启用"_s : u"禁用"_s;
        // An event the server has no row for is appended, even when its box is off. With no stored
        // rows and only the birthday box ticked, four rows are added: one 启用 and three 禁用.
        if (m_cdsAutoSms->Locate(u"BizType"_s, s.BizType, {})) {
            m_cdsAutoSms->Edit();
        } else {
            m_cdsAutoSms->Append();
            m_cdsAutoSms->FieldByName(u"BizType"_s)->setAsString(s.BizType);
        }
        m_cdsAutoSms->FieldByName(u"State"_s)->setAsString(state);
        m_cdsAutoSms->Post();
    }
    // The rights are tested again here, ahead of the server call, and do not rest on the disabled
    // boxes alone.
    if (!m_global.IsSa() && !m_global.IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
    // With nothing changed the server is not called, and the dialog still closes as accepted.
    if (m_cdsAutoSms->ChangeCount() > 0) {
        m_global.RIOErpWeb()->SetAutoSms(m_global.LoginId(), PackVariant(m_cdsAutoSms->Delta()));
        // Comes after the server call on purpose: if that throws, the changes stay in the log, the
        // dialog stays open and another click sends them again.
        m_cdsAutoSms->MergeChangeLog();
    }
    accept();
}

void TFormAutoSms::ButtonCancelClick() {
    reject();
}
