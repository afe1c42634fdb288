#pragma once

// "确认支付金额": the amount paid with one pay type, proposed by the bill (its unpaid rest).

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

#include <optional>

class QLineEdit;
class QPushButton;

class TFormInputPayTotal : public TFormBase {
    Q_OBJECT
public:
    explicit TFormInputPayTotal(QWidget* Parent = nullptr);

    QString PayType;
    Currency PayTotal;
    // The most that may be paid with the pay type (what a member holds of it), and the refusal
    // of more; none: up to the form's own limit.
    std::optional<Currency> MaxPayTotal;
    QString OverMax;

    void ButtonOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QLineEdit* EditPayType;
    QLineEdit* EditPayTotal;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
};
