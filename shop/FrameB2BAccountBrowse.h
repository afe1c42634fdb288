#pragma once

// The list page "批发商城账号": one account per wholesale customer (customer, contact, mobile).
// 新建 picks customers without an account (the picker stays open for more), each pick opens its
// account in the dialog. The login codes are not listed, nor exported: the server never answers
// them. An import adds accounts by customer code, refusing codes and mobiles already held or
// repeated in the sheet.

#include "toolkit/FrameBrowseBase.h"

class TDmB2BAccount;

class TFrameB2BAccountBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameB2BAccountBrowse(QWidget* Owner);

    void Open();
    void ToolButtonNewClick() override;
    // The picker's pick: the customer's account made current (a new one appended), then 打开.
    void PartnerSelected(TClientDataSet* Row);
    TDmB2BAccount* DmB2BAccount() const { return m_dmB2BAccount; }

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmB2BAccount* m_dmB2BAccount;
};
