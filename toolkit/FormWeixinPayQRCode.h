#pragma once

// Paying by WeChat QR code: the shared dialog 微信支付 shows an order's QR code, counts down 60
// seconds and asks every fifth second whether the order is paid. The check runs beside the dialog,
// so it stays responsive, and never twice at once.

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

#include <QString>

#include <functional>

class QLabel;
class QTimer;
class TDmGlobal;

class TFormWeixinPayQRCode : public TFormBase {
    Q_OBJECT
public:
    TFormWeixinPayQRCode(QWidget* Parent, TDmGlobal& Global);
    ~TFormWeixinPayQRCode() override;

    // Shows the order modally; true when it was paid in time. BillType "短信充值订单" or
    // "商品图片服务订单".
    static bool Pay(QWidget* Parent, TDmGlobal& Global, const QString& BillType, const QString& SerialNo,
                    const QString& Url, Currency Total);

    QString BillType;
    QString SerialNo;
    QString Url;
    Currency Total;
    int RemainSecond() const { return m_remainSecond; }
    bool Checking() const { return m_checking; }
    QTimer* Timer() const { return m_timer; }

    // The QR code and the amount; the countdown starts (called when the dialog is shown).
    void Start();
    // One second of the countdown (the timer's tick; tests call it instead of waiting).
    void Tick();

    // The order's payment check, by default asked of the system service on a connection of its
    // own; it runs on a worker thread.
    std::function<bool(const QString& BillType, const QString& SerialNo)> CheckPaid;

protected:
    void showEvent(QShowEvent* Event) override;
    void reject() override;

private:
    void CheckDone(bool Paid, const QString& Error);

    TDmGlobal& m_global;
    QTimer* m_timer;
    int m_remainSecond = 60;
    bool m_started = false;
    bool m_checking = false;
    bool m_stopped = false;
    QLabel* m_imageQRCode;
    QLabel* m_labelTimeLimit;
    QLabel* m_labelTotal;
    class TCheck;
    TCheck* m_check = nullptr;
};
