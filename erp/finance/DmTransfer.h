#pragma once

// One bank transfer (银行转账单) on the bill base: a head without lines that moves an amount from
// an account of the writing shop (FromNodeId, fixed when the bill is made) to an account of a
// receiving shop (ToNodeId). Only the writing shop's users edit or delete it, head office
// included; the rights are asked for the receiving shop.

#include "erp/workspace/DmBillModule.h"

class TDmTransfer : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmTransfer(QObject* Owner);

    TClientDataSet* CdsTransfer() const { return CdsHead(); }

    void Open(const QString& TransferBillType, const QString& TransferSerialNo) {
        TDmBillModule::Open(TransferBillType, TransferSerialNo);
    }
    QString SetTransfer(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveTransfer() { Approve(); }
    void UnApproveTransfer() { UnApprove(); }
    void UpdateTransferNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    QString BillNodeId() const override;
    QString OwnShopNodeId() const override;
    void ChecksLast(TClientDataSet* DataSet) override;
};
