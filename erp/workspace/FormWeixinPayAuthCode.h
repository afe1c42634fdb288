#pragma once

// "对公微信支付": collects a payment through the customer's WeChat payment code for a saved
// bill, through the platform's system service only. The collection is asked for once per bill:
// a bill the server reports paid or still pending is never collected again, only checked. The
// checks run on a timer, so the window stays responsive; a payment not confirmed after the
// checks is unknown (never a failure) and "再次查询" checks again. OK means the platform
// confirmed the payment.

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TFormWeixinPayAuthCode : public TFormBase {
    Q_OBJECT
public:
    explicit TFormWeixinPayAuthCode(QWidget* Parent = nullptr);

    Currency PayTotal;
    QString BillType;
    QString SerialNo;
    // The wait between two checks and how many checks one press makes.
    int PollInterval = 1000;
    int MaxChecks = 11;

    void ButtonOkClick();
    // A collection of this dialog is open on the server (asked for or found there).
    bool Collecting() const { return m_collecting; }
    bool Polling() const;

Q_SIGNALS:
    // After every check of the payment (1, 2, …), paid or not.
    void Checked(int Attempt);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void StartChecks();
    void CheckOnce();
    void StopChecks();

    QLabel* LabelPayTotal;
    QLineEdit* EditAuthCode;
    QLabel* LabelState;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QTimer* m_timer;
    int m_checks = 0;
    bool m_collecting = false;
};
