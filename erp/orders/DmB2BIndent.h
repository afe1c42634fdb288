#pragma once

// One purchase order (采购订单) or wholesale order (批发订单) on the bill data-module base: what a
// vendor is to deliver to a depot of a shop, or a shop to a wholesale customer. Open ("未执行")
// once approved until the in/out bills that execute it have delivered it or it is completed by
// hand. No shop test, no codes; a product once per order. The executed quantity of a line is a
// key the server keeps: shown, never sent as a change.

#include "erp/workspace/DmBillModule.h"

class TDmB2BIndent : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmB2BIndent(QObject* Owner);

    TClientDataSet* CdsB2BIndent() const { return CdsHead(); }
    TClientDataSet* CdsB2BIndentDtl() const { return CdsLines(); }

    void Open(const QString& B2BIndentBillType, const QString& B2BIndentSerialNo) {
        TDmBillModule::Open(B2BIndentBillType, B2BIndentSerialNo);
    }
    QString SetB2BIndent(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveB2BIndent() { Approve(); }
    void UnApproveB2BIndent() { UnApprove(); }
    void TerminateB2BIndent() { Terminate(); }
    void UpdateB2BIndentNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void SendTerminate(const QString& SerialNo) override;
    void NewLine() override;
    void ChecksLast(TClientDataSet* DataSet) override;
};
