#pragma once

// The one dialog through which the client submits text messages (" 发送短信"): the caller's
// recipients and text read-only with the charge per message, one test message to any mobile, the
// user's agreement, then the submission to the system service. Sending, charging and signature
// are the server's business; a modal result of OK means the server accepted the submission.

#include "platform/ui/FormBase.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDmGlobal;

// The operator's charging rules as every SMS dialog states them (three numbered lines).
QStringList SmsChargeRules();

class TFormSendSms : public TFormBase {
    Q_OBJECT
public:
    TFormSendSms(QWidget* Parent, TDmGlobal& Global);

    // Creates the dialog for one message, shows it modally; true when the server accepted it.
    static bool Send(QWidget* Parent, TDmGlobal& Global, const QString& Mobiles, const QString& Msg,
                     bool NoWait = false);

    QString Mobiles; // numbers joined by ",", no blanks
    QString Msg;
    bool NoWait = false;

    // What showing the dialog does: the recipient summary, the text and its count; 发送 enabled.
    void FormShow();
    void ButtonOkClick();
    void ButtonTestClick();
    void ButtonCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CheckInput();

    TDmGlobal& m_global;
    QLabel* m_labelMobiles;
    QPlainTextEdit* m_memoMsg;
    QLabel* m_labelWordCount;
    QLineEdit* m_editTestMobile;
    QCheckBox* m_checkBoxAgree;
    QPushButton* m_buttonOk;
};
