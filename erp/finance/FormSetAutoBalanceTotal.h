#pragma once

// "输入结算总金额": the total that automatic matching settles over the open lines.

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

class QLineEdit;
class QPushButton;

class TFormSetAutoBalanceTotal : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSetAutoBalanceTotal(QWidget* Parent = nullptr);

    Currency Total() const { return m_total; }
    QLineEdit* EditTotal() const { return m_editTotal; }
    // A total above zero closes with OK; else "请输入正确的结算总金额" and the dialog stays.
    void ButtonOkClick();

private:
    Currency m_total;
    QLineEdit* m_editTotal;
};
