#pragma once

// One receipt (收款单) or payment (付款单) on the bill base: a partner, an account of the bill's
// shop and lines that each settle all or part of one of the partner's open lines (IncSerialNo,
// ProductId) with a signed amount (DecTotal). The head office edits every shop's bills but
// deletes only its own; amounts follow the sign of the open line's quantity.

#include "erp/workspace/DmBillModule.h"

class TDmPayment : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmPayment(QObject* Owner);

    TClientDataSet* CdsPayment() const { return CdsHead(); }
    TClientDataSet* CdsPaymentDtl() const { return CdsLines(); }

    void Open(const QString& PaymentBillType, const QString& PaymentSerialNo) {
        TDmBillModule::Open(PaymentBillType, PaymentSerialNo);
    }
    QString SetPayment(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApprovePayment() { Approve(); }
    void UnApprovePayment() { UnApprove(); }
    void UpdatePaymentNote(const QString& Note) { UpdateNote(Note); }
    // CdsSum: one row per source bill, its remainders and settled amounts added.
    void GetSum() override;

    // "应收账款" for receipts, "应付账款" for payments.
    static QString BalanceTypeOf(const QString& BillType);

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksFirst(TClientDataSet* DataSet) override;
};
