#pragma once

// One transfer order (调拨订单) on the bill data-module base: a shop's request for goods from the
// head office (the sending shop FromNodeId, the ordering shop ToNodeId). Quantities only: no
// prices, no codes, a product once. Open ("未执行") once approved until the shop transfers that
// execute it have delivered it or it is completed by hand. Its shop, the one every right is asked
// on, is the ordering shop for shop users and the sending shop for head-office users.

#include "erp/workspace/DmBillModule.h"

class TDmMoveIndent : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmMoveIndent(QObject* Owner);

    TClientDataSet* CdsMoveIndent() const { return CdsHead(); }
    TClientDataSet* CdsMoveIndentDtl() const { return CdsLines(); }

    void Open(const QString& MoveIndentBillType, const QString& MoveIndentSerialNo) {
        TDmBillModule::Open(MoveIndentBillType, MoveIndentSerialNo);
    }
    QString SetMoveIndent(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveMoveIndent() { Approve(); }
    void UnApproveMoveIndent() { UnApprove(); }
    void TerminateMoveIndent() { Terminate(); }
    void UpdateMoveIndentNote(const QString& Note) { UpdateNote(Note); }

    QString BillNodeId() const override;

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void SendTerminate(const QString& SerialNo) override;
    void NewHead() override;
    void NewLine() override;
    void ChecksLast(TClientDataSet* DataSet) override;
    void BeforeSend(const QString& BillNode) override;

private:
    bool SameShops() const;
};
