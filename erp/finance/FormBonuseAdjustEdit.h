#pragma once

// The member bonus adjustment dialog (奖励金调整单): a line per member with a signed amount. Only
// head-office users save, delete, approve and un-approve (their own shop's bills, as the module's
// guards say); a shop may annotate its own approved bills.

#include "erp/finance/FormMemberBillEditBase.h"

class TDmBonuseAdjust;

class TFormBonuseAdjustEdit : public TFormMemberBillEditBase {
    Q_OBJECT
public:
    explicit TFormBonuseAdjustEdit(QWidget* Parent = nullptr);

    TDmBonuseAdjust* DmBonuseAdjust() const { return m_dmBonuseAdjust; }

private:
    TDmBonuseAdjust* m_dmBonuseAdjust;
};
