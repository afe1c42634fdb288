#pragma once

// "应收账款及信用额度": a wholesale customer's receivable balance and credit limit, each shown only
// to users with the right to see it ("*" otherwise).
//
//   TFormPartnerBalanceAndLimit balance(this);
//   balance.PartnerId = partnerId;
//   ExecModal(balance); // read when the form shows

#include "platform/ui/FormBase.h"

class QLineEdit;

class TFormPartnerBalanceAndLimit : public TFormBase {
    Q_OBJECT
public:
    explicit TFormPartnerBalanceAndLimit(QWidget* Parent = nullptr);

    QString PartnerId;

    // Reads the partner's name, balance and limit (what showing the form does).
    void FormShow();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QLineEdit* m_editPartner;
    QLineEdit* m_editBalance;
    QLineEdit* m_editLimit;
    bool m_shown = false;
};
