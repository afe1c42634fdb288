/*
 * Takes a payment code, starts a collection for the bill and polls until the result is known.
 * ButtonOkClick validates the input, looks for an existing collection, asks for a new one if there
 * is none and then starts the checks. CheckOnce re-arms the timer itself until the bill is paid,
 * the service raises an error or MaxChecks is reached. PayTotal, BillType and SerialNo must be set
 * by the caller first, and m_collecting carries over between presses so that a later press only
 * checks.
 */
#include "erp/workspace/FormWeixinPayAuthCode.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "platform/base/Errors.h"
#include "platform/ui/ConnectGuarded.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString Unknown = u"尚未收到支付结果，请让顾客在微信中确认支付后点击“再次查询”。"_s;

} // namespace

TFormWeixinPayAuthCode::TFormWeixinPayAuthCode(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormWeixinPayAuthCode"_s);
    setWindowTitle(u"对公微信支付"_s);
    LabelPayTotal = Make<QLabel>(u"LabelPayTotal"_s);
    LabelPayTotal->setStyleSheet(u"color: red; font-size: 24pt; font-weight: bold;"_s);
    EditAuthCode = Make<QLineEdit>(u"EditAuthCode"_s);
    // Digits only; blanks around a scanned code are trimmed.
    EditAuthCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9 ]{0,40}"_s), EditAuthCode));
    auto* hint = new QLabel(u"微信向商家付款的界面，上方的18位数字就是授权码。"_s, this);
    LabelState = Make<QLabel>(u"LabelState"_s);
    LabelState->setWordWrap(true);
    LabelState->setStyleSheet(u"color: blue;"_s);
    ButtonOk = MakeButton(u"ButtonOk"_s, u"确定 Enter"_s, [this] { ButtonOkClick(); });
    ButtonOk->setDefault(true);
    ButtonCancel = MakeButton(u"ButtonCancel"_s, u"取消 Esc"_s, [this] { reject(); });
    ButtonCancel->setFocusPolicy(Qt::NoFocus);

    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(u"支付金额"_s, this));
    root->addWidget(LabelPayTotal);
    root->addWidget(new QLabel(u"授权码"_s, this));
    root->addWidget(EditAuthCode);
    root->addWidget(hint);
    for (const QString& notice :
         {u"星笺平台是微信官方授权的合作伙伴，具备安全支付服务商的接入资质。"_s,
          u"支付账款直达您的对公银行账户，不经过星笺平台以及任何第三方平台。"_s,
          u"支付过程中，星笺平台不收取任何费用（腾讯公司可能会对您收取微信支付的手续费）。"_s}) {
        auto* l = new QLabel(notice, this);
        l->setWordWrap(true);
        l->setStyleSheet(u"color: red;"_s);
        root->addWidget(l);
    }
    root->addWidget(LabelState);
    root->addLayout(ButtonRow({ButtonOk, ButtonCancel}));
    BindKey(Qt::Key_Return, ButtonOk);
    BindKey(Qt::Key_Enter, ButtonOk);
    BindKey(Qt::Key_Escape, ButtonCancel);

    m_timer = new QTimer(this);
    // Single shot, so the next check is armed only after the previous call has returned and two
    // checks cannot overlap.
    m_timer->setSingleShot(true);
    ConnectGuarded(m_timer, &QTimer::timeout, this, [this] { CheckOnce(); });
}

void TFormWeixinPayAuthCode::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // The caller sets PayTotal after construction, so the amount is read here and not in the
    // constructor.
    LabelPayTotal->setText(PayTotal.toString(2));
    EditAuthCode->setFocus();
}

bool TFormWeixinPayAuthCode::Polling() const {
    // A single-shot timer is already inactive while its handler runs; the count keeps this true
    // for a listener of Checked between two shots.
    return m_timer->isActive() || m_checks > 0;
}

void TFormWeixinPayAuthCode::ButtonOkClick() {
    if (m_timer->isActive()) return; // checks running: nothing to start
    // Both bounds are excluded: 0 and 20000 are refused, 19999.99 passes.
    if (PayTotal <= Currency() || PayTotal >= Currency::fromInt(20000))
        throw EKvoError(u"支付金额必须大于0，且小于20000"_s);
    if (BillType.isEmpty()) throw EKvoError(u"单据类别不能空白：对公微信"_s);
    if (SerialNo.isEmpty()) throw EKvoError(u"单据编号不能空白：对公微信"_s);
    TDmGlobal& g = *OwningGlobal(this);
    IKvoSystemWeb* sys = g.RIOSystemWeb();
    if (!m_collecting) {
        const QString code = EditAuthCode->text().trimmed();
        EditAuthCode->setText(code);
        // The validator lets through blanks and up to 40 characters, so the exact length is tested
        // here. Trimming removes outer blanks only; a code with a blank inside is refused.
        static const QRegularExpression digits(u"^[0-9]{18}$"_s);
        if (!digits.match(code).hasMatch()) throw EKvoError(u"请输入正确的授权码"_s);
        // A collection the server holds for this bill already (paid, or still open from an
        // earlier window) is checked, never started again.
        bool known = false;
        // True closes the dialog as paid, false means a collection is still open and sets known,
        // and an EKvoError leaves known false so that a new one is requested.
        try {
            if (sys->CheckPayO2OIndent(g.LoginId(), SerialNo)) {
                accept();
                return;
            }
            known = true;
        } catch (const EKvoError&) {
            // None open: this press asks for one.
        }
        if (!known)
            sys->NewPayO2OIndent(g.LoginId(), code, BillType, SerialNo, QString(), PayTotal, QString());
        // Reached only when the request did not throw; after an error the code stays editable and
        // the next press begins with the lookup again.
        m_collecting = true;
        EditAuthCode->setReadOnly(true);
    }
    StartChecks();
}

void TFormWeixinPayAuthCode::StartChecks() {
    m_checks = 0;
    LabelState->setText(u"正在查询支付结果…"_s);
    ButtonOk->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // The first check runs from the event loop, after the click handler has returned.
    m_timer->start(0);
}

void TFormWeixinPayAuthCode::StopChecks() {
    m_timer->stop();
    ButtonOk->setEnabled(true);
    unsetCursor();
}

void TFormWeixinPayAuthCode::CheckOnce() {
    TDmGlobal& g = *OwningGlobal(this);
    bool paid = false;
    try {
        paid = g.RIOSystemWeb()->CheckPayO2OIndent(g.LoginId(), SerialNo);
    } catch (const EKvoError& e) {
        // The provider declined the collection: a new press may collect again.
        StopChecks();
        m_collecting = false;
        EditAuthCode->setReadOnly(false);
        ButtonOk->setText(u"确定 Enter"_s);
        LabelState->setText(e.message());
        throw;
    }
    ++m_checks;
    Q_EMIT Checked(m_checks);
    if (paid) {
        StopChecks();
        accept();
        return;
    }
    // With the defaults the first check comes at once and ten more follow, each a second after the
    // last one ended: about 10 seconds plus the time of the calls.
    if (m_checks < MaxChecks) {
        m_timer->start(PollInterval);
        return;
    }
    // m_collecting stays true here, so the next press skips the code and the request and only
    // starts another round of checks.
    StopChecks();
    m_checks = 0;
    LabelState->setText(Unknown);
    ButtonOk->setText(u"再次查询"_s);
}
