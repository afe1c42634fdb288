#pragma once

// The member savings dialog (会员缴费单, 会员退款单): a line per member with how the money was paid
// or paid back (the "…" of 支付方式, never "会员储蓄金" itself) and a positive amount. The own shop
// writes, saves, deletes and approves; the head office also un-approves and annotates.

#include "erp/finance/FormMemberBillEditBase.h"

class TDmFundsAdjust;

class TFormFundsAdjustEdit : public TFormMemberBillEditBase {
    Q_OBJECT
public:
    explicit TFormFundsAdjustEdit(QWidget* Parent = nullptr);

    TDmFundsAdjust* DmFundsAdjust() const { return m_dmFundsAdjust; }
    // The "…" of the pay-type column.
    void SumDBGrid1EditButtonClick();
    void PayTypeSelected(TClientDataSet* Row);

protected:
    void ShapeDialog() override;

private:
    TDmFundsAdjust* m_dmFundsAdjust;
};
