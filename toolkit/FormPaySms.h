/*
 * Keeps one order as three values: the balance read at opening, the quantity being chosen and the
 * cost of that quantity. The accessors let a caller read them.
 */
#pragma once

// 短信充值: buys SMS credit, paid through 微信支付.

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

#include <QString>

class QComboBox;
class QFrame;
class QLineEdit;
class TDmGlobal;

class TFormPaySms : public TFormBase {
    Q_OBJECT
public:
    TFormPaySms(QWidget* Parent, TDmGlobal& Global);

    int OldRemainQuantity() const { return m_oldRemainQuantity; }
    int AddQuantity() const { return m_addQuantity; }
    Currency Total() const { return m_total; }
    // The order's note as the order carries it.
    QString Note() const;

    void ButtonDecClick();
    void ButtonIncClick();
    void ButtonOkClick();

private:
    void Refresh();

    TDmGlobal& m_global;
    int m_oldRemainQuantity = 0;
    // Moves in steps of 1000 and stays between 1000 and 10000.
    int m_addQuantity = 1000;
    // Written by Refresh alone; code that changes m_addQuantity must call it afterwards.
    Currency m_total;
    QLineEdit* m_editOldRemainQuantity;
    QLineEdit* m_editAddQuantity;
    QLineEdit* m_editAddTotal;
    QComboBox* m_comboBoxInvoice;
    QFrame* m_panelVoiceInfo;
    QLineEdit* m_editCompanyName;
    QLineEdit* m_editTaxNo;
    QLineEdit* m_editAddrTel;
    QLineEdit* m_editBankAccount;
    QLineEdit* m_editPostAddr;
    QLineEdit* m_editLinkMan;
    QLineEdit* m_editMobileNo;
};
