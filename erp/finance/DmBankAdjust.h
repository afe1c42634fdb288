#pragma once

// One bank adjustment on the bill base: a shop's opening balances (银行初始化单, amounts above 0)
// or its entries (银行记账单, signed, never 0), each line an account, a finance category and the
// employee it belongs to, once per account, category and employee. An account typed or imported
// by name is found among the accounts (exactly, case and all). A shop writes its own bills, the
// head office any shop's; deleting is for the bill's own shop.

#include "erp/workspace/DmBillModule.h"

class TDmBank;

class TDmBankAdjust : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmBankAdjust(QObject* Owner);

    TClientDataSet* CdsBankAdjust() const { return CdsHead(); }
    TClientDataSet* CdsBankAdjustDtl() const { return CdsLines(); }

    void Open(const QString& BizBillType, const QString& BizSerialNo) {
        TDmBillModule::Open(BizBillType, BizSerialNo);
    }
    QString SetBankAdjust(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveBankAdjust() { Approve(); }
    void UnApproveBankAdjust() { UnApprove(); }
    void UpdateBankAdjustNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewLine() override;
    void ChecksFirst(TClientDataSet* DataSet) override;

private:
    TDmBank* m_dmBank;
};
