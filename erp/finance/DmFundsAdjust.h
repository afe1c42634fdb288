#pragma once

// One member savings bill (会员缴费单: money paid in, 会员退款单: money paid back) on the member
// bill base: a line per member with the pay type and a positive amount; the server books the
// savings on approval (a refund never beyond what the member holds) and takes them back on
// un-approval. The own shop edits, saves and approves; the head office also un-approves and
// annotates.

#include "erp/finance/DmMemberBillModule.h"

class TDmFundsAdjust : public TDmMemberBillModule {
    Q_OBJECT
public:
    explicit TDmFundsAdjust(QObject* Owner);

    TClientDataSet* CdsFundsAdjust() const { return CdsHead(); }
    TClientDataSet* CdsFundsAdjustDtl() const { return CdsLines(); }

    void Open(const QString& BizBillType, const QString& BizSerialNo) {
        TDmBillModule::Open(BizBillType, BizSerialNo);
    }
    QString SetFundsAdjust(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveFundsAdjust() { Approve(); }
    void UnApproveFundsAdjust() { UnApprove(); }
    void UpdateFundsAdjustNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewLine() override;
    QString AmountRefusal(Currency Amount) const override;
};
