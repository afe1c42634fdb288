#pragma once

// The "取机" tab of the work-order dialog: the hand-over with the fee charged and how it was
// paid. Money is never collected before the pick-up is saved: "添加支付方式 F9" saves it first
// (its automatic cash line then makes room), and a WeChat payment is collected against the saved
// pick-up, whose "对公微信" line the server then holds. The pay buttons stay off for a dealer's
// order (his fee goes to his receivables) and wherever a save could not go through.

#include "aftersales/FrameCSStepBase.h"

class QLabel;
class QLineEdit;
class QWidget;
class TDataSource;
class TDmCSToCustom;
class TSumDBGrid;
class TDBEdit;

class TFrameCSToCustomEdit : public TFrameCSStepBase {
    Q_OBJECT
public:
    explicit TFrameCSToCustomEdit(TFormCSEdit* Dialog);

    TDmCSToCustom* DmCSToCustom() const { return m_dmCSToCustom; }
    void Open(const QString& NodeId, const QString& BillType, const QString& SerialNo);

    void SpeedButtonSaveClick() override;
    void SpeedButtonPrintClick() override;
    void ButtonSelectHandlerClick();
    void ButtonAddPayTypeClick();
    void ButtonDeletePayTypeClick();
    void ButtonCashCalcClick();
    void InnerSetButtonState() override;

private:
    void Reopen() override;
    void PayTypeSelected(const QString& PayType);
    // Saves the pick-up as it stands, before F9 adds a payment.
    void SaveForPayment();
    bool Dealer() const;

    TDmCSToCustom* m_dmCSToCustom;
    TDataSource* m_dsPay;
    TSumDBGrid* m_payGrid;
    TDBEdit* m_dbEditToCustomDate;
    QLineEdit* m_editNewUniqueCode;
    QLabel* m_labelNewUniqueCode;
    QWidget* m_panelFix;
    QWidget* m_panelFactory;
    QWidget* m_panelPay;
    QWidget* m_panelSeller;
    QLineEdit* m_editSellerName;
};
