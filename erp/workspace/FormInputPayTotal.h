#pragma once

// "确认支付金额": the amount paid with one pay type, proposed by the bill (its unpaid rest).

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

class QLineEdit;
class QPushButton;

class TFormInputPayTotal : public TFormBase {
    Q_OBJECT
public:
    explicit TFormInputPayTotal(QWidget* Parent = nullptr);

    QString PayType;
    Currency PayTotal;

    void ButtonOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QLineEdit* EditPayType;
    QLineEdit* EditPayTotal;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
};
