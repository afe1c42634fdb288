/*
 * Shows an order's amount and QR code and counts down while a worker thread checks for payment.
 * The first showing runs Start, and from then on each timer tick either restarts the timer or
 * starts a TCheck, whose end leads to CheckDone. CheckDone closes the dialog, stops on an error or
 * restarts the timer. The state flags are used only on the dialog's thread, and the worker gets
 * its own copies of the order's data.
 */
#include "toolkit/FormWeixinPayQRCode.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/FieldFormat.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormSendSms.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString QrMoneyFormat = u"###,###,###,##0.00"_s;

QString qrMoney(Currency value) {
    return kvo::data::formatNumber(QrMoneyFormat, value.toDouble());
}

} // namespace

// One payment check on a worker thread, with a connection of its own.
class TFormWeixinPayQRCode::TCheck : public QThread {
public:
    // Check and the order's data must be set before start(), and the results read only after the
    // thread has finished; this order makes a lock unnecessary.
    std::function<bool(const QString&, const QString&)> Check;
    QString BillType, SerialNo;
    bool Paid = false;
    QString Error;

protected:
    // An exception leaving run() would end the program, so it is turned into text for CheckDone to
    // raise on the dialog's thread.
    void run() override {
        try {
            Paid = Check(BillType, SerialNo);
        } catch (const EKvoError& e) {
            Error = e.message();
        } catch (const std::exception& e) {
            Error = QString::fromUtf8(e.what());
        }
    }
};

TFormWeixinPayQRCode::TFormWeixinPayQRCode(QWidget* Parent, TDmGlobal& Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormWeixinPayQRCode"_s);
    setWindowTitle(u"微信支付"_s);
    m_timer = new QTimer(this);
    m_timer->setObjectName(u"Timer1"_s);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { RunGuarded([this] { Tick(); }); });
    auto* hint = Make<QLabel>(u"LabelHint"_s);
    hint->setText(u"微信支付"_s);
    m_imageQRCode = Make<QLabel>(u"ImageQRCode"_s);
    m_imageQRCode->setFixedSize(240, 240);
    m_imageQRCode->setScaledContents(true);
    m_labelTimeLimit = Make<QLabel>(u"LabelTimeLimit"_s);
    m_labelTimeLimit->setText(u"请在 60 秒内完成支付"_s);
    m_labelTotal = Make<QLabel>(u"LabelTotal"_s);
    m_labelTotal->setStyleSheet(u"color: red; font-size: 24pt; font-weight: bold;"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addWidget(m_labelTotal, 0, Qt::AlignHCenter);
    layout->addWidget(m_imageQRCode, 0, Qt::AlignHCenter);
    layout->addWidget(m_labelTimeLimit, 0, Qt::AlignHCenter);
    // The address is copied so that the worker touches neither Global nor the dialog.
    const QString serverIp = Global.ServerIp();
    CheckPaid = [serverIp](const QString& billType, const QString& serialNo) {
        IKvoSystemWeb web(serverIp);
        if (billType == u"短信充值订单") return web.CheckPaySms(serialNo);
        if (billType == u"商品图片服务订单") return web.CheckPayProductPic(serialNo);
        // Thrown on the worker, caught in run() and shown through CheckDone.
        throw EKvoError(u"错误的业务类型："_s + billType);
    };
}

TFormWeixinPayQRCode::~TFormWeixinPayQRCode() {
    m_timer->stop();
    if (m_check) {
        // Destroying a running QThread is fatal, so closing may block here until the check
        // returns. The finished handler is bound to the dialog and won't run after it is gone, so
        // the thread is deleted here.
        m_check->wait();
        delete m_check;
    }
}

bool TFormWeixinPayQRCode::Pay(QWidget* Parent, TDmGlobal& Global, const QString& BillType,
                               const QString& SerialNo, const QString& Url, Currency Total) {
    TFormWeixinPayQRCode dialog(Parent, Global);
    dialog.BillType = BillType;
    dialog.SerialNo = SerialNo;
    dialog.Url = Url;
    dialog.Total = Total;
    // Only a check that finds the order paid accepts the dialog; timeout, error and closing all
    // give false.
    return ExecModal(dialog) == QDialog::Accepted;
}

void TFormWeixinPayQRCode::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    if (!m_started) RunGuarded([this] { Start(); });
}

void TFormWeixinPayQRCode::Start() {
    // Set first, so a later show event doesn't start again even if fetching the picture throws.
    m_started = true;
    m_labelTotal->setText(qrMoney(Total));
    if (!Url.isEmpty()) {
        const int size = qMin(m_imageQRCode->width(), m_imageQRCode->height());
        const QByteArray picture = UnpackVariant(m_global.RIOSystemWeb()->GetQRCode(Url, size)).toByteArray();
        QImage image;
        // A picture that can't be decoded leaves the label blank, and the countdown starts all the
        // same.
        if (image.loadFromData(picture)) m_imageQRCode->setPixmap(QPixmap::fromImage(image));
    }
    m_timer->start();
}

void TFormWeixinPayQRCode::Tick() {
    if (m_checking || m_stopped || m_remainSecond <= 0) return; // never a second check meanwhile
    m_timer->stop();
    --m_remainSecond;
    m_labelTimeLimit->setText(u"请在 %1 秒内完成支付"_s.arg(m_remainSecond));
    // From 60 the checks fall at 55, 50 and so on down to 0, twelve in all. The timer rests during
    // a check, so the wait can last longer than 60 seconds.
    if (m_remainSecond % 5 != 0) {
        m_timer->start();
        return;
    }
    m_checking = true;
    m_check = new TCheck;
    m_check->Check = CheckPaid;
    m_check->BillType = BillType;
    m_check->SerialNo = SerialNo;
    connect(m_check, &QThread::finished, this, [this] {
        TCheck* done = m_check;
        // Cleared before the object is given to deleteLater, so the destructor can't delete it a
        // second time.
        m_check = nullptr;
        const bool paid = done->Paid;
        const QString error = done->Error;
        done->deleteLater();
        RunGuarded([&] { CheckDone(paid, error); });
    });
    m_check->start();
}

void TFormWeixinPayQRCode::CheckDone(bool Paid, const QString& Error) {
    m_checking = false;
    if (m_stopped) return; // closed meanwhile
    if (!Error.isEmpty()) {
        // The countdown stops; the dialog stays until it is closed (not paid).
        m_stopped = true;
        throw EKvoError(Error);
    }
    // Tested before the time limit, so a payment found by the last check, at 0 seconds, still
    // counts.
    if (Paid) {
        ShowMessage(u"支付成功。"_s);
        accept();
        return;
    }
    if (m_remainSecond <= 0) {
        ShowMessage(u"支付超时。"_s);
        QDialog::reject();
        return;
    }
    m_timer->start();
}

void TFormWeixinPayQRCode::reject() {
    m_timer->stop();
    // A check under way isn't cancelled; this flag makes CheckDone ignore its result.
    m_stopped = true;
    QDialog::reject();
}
