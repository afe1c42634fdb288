#pragma once

// One member bonus adjustment (奖励金调整单) on the member bill base: a line per member with a
// signed amount, never 0 (positive adds bonus, negative takes it away); the server books it on
// approval (never more than the member has) and takes it back on un-approval. The head office
// writes, approves and un-approves these bills, for its own shop; a shop may annotate its own.

#include "erp/finance/DmMemberBillModule.h"

class TDmBonuseAdjust : public TDmMemberBillModule {
    Q_OBJECT
public:
    explicit TDmBonuseAdjust(QObject* Owner);

    TClientDataSet* CdsBonuseAdjust() const { return CdsHead(); }
    TClientDataSet* CdsBonuseAdjustDtl() const { return CdsLines(); }

    void Open(const QString& BizBillType, const QString& BizSerialNo) {
        TDmBillModule::Open(BizBillType, BizSerialNo);
    }
    QString SetBonuseAdjust(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveBonuseAdjust() { Approve(); }
    void UnApproveBonuseAdjust() { UnApprove(); }
    void UpdateBonuseAdjustNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewLine() override;
    QString AmountRefusal(Currency Amount) const override;
};
