#pragma once

// "现金找零计算器": the change to hand back on a cash payment.

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFormCashCalc : public TFormBase {
    Q_OBJECT
public:
    explicit TFormCashCalc(QWidget* Parent = nullptr);

    Currency Total;

    void EditReceivedChange();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QLabel* LabelTotal;
    QLineEdit* EditReceived;
    QLabel* LabelChange;
    QPushButton* ButtonOk;
};
