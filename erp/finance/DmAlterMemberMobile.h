#pragma once

// One member mobile change (会员手机变更单) on the bill base: a head alone naming the member, his
// number when the bill was made (OldMobile, the server's) and the number he gets (NewMobile, 11
// digits beginning with 1, not his present one). A shop writes it for itself; only the head
// office approves it, and the server then gives the member the new number everywhere he is
// looked up by it (un-approval takes it back).

#include "erp/workspace/DmBillModule.h"

class TDmAlterMemberMobile : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmAlterMemberMobile(QObject* Owner);

    TClientDataSet* CdsAlterMemberMobile() const { return CdsHead(); }

    void Open(const QString& AlterMemberMobileBillType, const QString& AlterMemberMobileSerialNo) {
        TDmBillModule::Open(AlterMemberMobileBillType, AlterMemberMobileSerialNo);
    }
    QString SetAlterMemberMobile(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveAlterMemberMobile() { Approve(); }
    void UnApproveAlterMemberMobile() { UnApprove(); }
    void UpdateAlterMemberMobileNote(const QString& Note) { UpdateNote(Note); }
    // A picked member (MemberId, Mobile, MemberName) becomes the bill's; the typed new number stays.
    void MemberSelected(TClientDataSet* Member);

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksLast(TClientDataSet* DataSet) override;
};
