#pragma once

// One retail order (零售订单) on the bill data-module base: what a member ordered from a shop, to
// be picked up there ("到店取货") or sent by express ("快递发货"). Open ("未执行") once approved
// until the till's sales of that member deliver it or it is completed by hand. It starts unpaid
// ("未支付"); only the online payment changes that, never this module.

#include "erp/workspace/DmBillModule.h"

class TDmO2OIndent : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmO2OIndent(QObject* Owner);

    TClientDataSet* CdsO2OIndent() const { return CdsHead(); }
    TClientDataSet* CdsO2OIndentDtl() const { return CdsLines(); }

    void Open(const QString& O2OIndentBillType, const QString& O2OIndentSerialNo) {
        TDmBillModule::Open(O2OIndentBillType, O2OIndentSerialNo);
    }
    QString SetO2OIndent(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveO2OIndent() { Approve(); }
    void UnApproveO2OIndent() { UnApprove(); }
    void TerminateO2OIndent() { Terminate(); }
    void UpdateO2OIndentNote(const QString& Note) { UpdateNote(Note); }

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
};
