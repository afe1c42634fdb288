#pragma once

// The member mobile change dialog (会员手机变更单): the member (F7, the member picker), his present
// number, the new number typed by hand and his card (会员信息 F8). The shop writes, saves and
// deletes its own bills; only the head office approves and un-approves them.

#include "erp/workspace/FormBillEditBase.h"

class TDmAlterMemberMobile;

class TFormAlterMemberMobileEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormAlterMemberMobileEdit(QWidget* Parent = nullptr);

    TDmAlterMemberMobile* DmAlterMemberMobile() const { return m_dmAlterMemberMobile; }
    void ButtonSelectMemberIdClick();
    void ButtonMemberBizListClick();

protected:
    void ShapeDialog() override;

private:
    TDmAlterMemberMobile* m_dmAlterMemberMobile;
};
