#pragma once

// The edit dialog of the bills paid at the counter (the till, the value-added service sales) on
// the bill-dialog base: the member (F7 picks, Delete or Backspace clears, F8 shows his card) and
// the pay panel under the lines: the pay grid, "添加支付方式 F9" (a new bill saved first, its
// automatic cash line taken off, the pay type picked among those not on the bill, the amount
// confirmed, a WeChat payment code collected against the saved bill; the bill saved once its pay
// lines make it up, and what is left to pay said beside them while they do not), "删除支付方式"
// and "现金找零计算器 F10". The print of the lines fills the band "支付" with the pay lines too. The
// handler may be several employees (F6 adds each one picked); the footer shows the shop's address
// and telephone; 取消 on a saved bill leaves it on show as last saved.

#include "erp/workspace/FormBillEditBase.h"

#include "platform/base/Currency.h"

class TDmPaidBillModule;

class TFormPaidBillEditBase : public TFormBillEditBase {
    Q_OBJECT
public:
    TFormPaidBillEditBase(QWidget* Parent, TBillDialogSpec Spec);

    void ButtonSelectMemberClick();  // F7
    void ButtonMemberInfoClick();    // 会员信息 F8
    void ToolButtonAddPayClick();    // F9
    void ToolButtonDeletePayClick(); // 删除支付方式
    void ToolButtonCashCalcClick();  // F10
    // "F6": the handler cleared, then every employee picked added to it, names joined by ",".
    void ButtonSelectHandlerClick() override;
    // Delete or Backspace in the member box; true when consumed.
    bool DBEditMobileKeyDown(int Key);

    void InnerSetButtonState() override;

protected:
    // A pay line being edited is the bill being edited (a 支付金额 typed makes it changed).
    bool Editing() const override;
    bool Untouched() const override;
    void DropChanges() override;
    // "添加明细 F5" needs a handler first.
    void CheckHandler() const;
    // Binds the module (BindModule too) and puts the pay panel under the lines; Beside goes to
    // the panel's right (the till's debt).
    void BindPaidModule(TDmPaidBillModule* Module, QWidget* Beside = nullptr);
    TDmPaidBillModule* PaidBill() const { return m_paid; }
    // The member's head fields: 会员手机号 with F7 and 会员信息 F8, then the figures.
    void AddMemberFields(int Row);
    // After the member changed (an order of another member goes, for instance).
    virtual void MemberChanged() {}
    TSumDBGrid* PayGrid() const { return m_payGrid; }

private:
    void AddPayLine(const QString& PayType);

    TDmPaidBillModule* m_paid = nullptr;
    TDataSource* m_dsPay = nullptr;
    TSumDBGrid* m_payGrid = nullptr;
    QToolButton* m_toolButtonAddPay = nullptr;
    QToolButton* m_toolButtonDeletePay = nullptr;
    QToolButton* m_toolButtonCashCalc = nullptr;
    QLabel* m_labelPayRest = nullptr;
    QPushButton* m_buttonSelectMember = nullptr;
    QPushButton* m_buttonMemberInfo = nullptr;
};
