#pragma once

// One takings arrival bill (营业款入账单) on the bill base: the head office books takings in transit
// of any shop into one of its bank accounts, a line per daily takings bill and pay type with the
// amount booked, which follows the sign of what is left and never goes beyond it. The bill is the
// head office's own (the guards refuse other shops' bills to every user); the server books the
// account and lowers the takings in transit on approval.

#include "erp/workspace/DmBillModule.h"

class TDmIncomeArrive : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmIncomeArrive(QObject* Owner);

    TClientDataSet* CdsIncomeArrive() const { return CdsHead(); }
    TClientDataSet* CdsIncomeArriveDtl() const { return CdsLines(); }

    void Open(const QString& IncomeArriveBillType, const QString& IncomeArriveSerialNo) {
        TDmBillModule::Open(IncomeArriveBillType, IncomeArriveSerialNo);
    }
    QString SetIncomeArrive(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveIncomeArrive() { Approve(); }
    void UnApproveIncomeArrive() { UnApprove(); }
    void UpdateIncomeArriveNote(const QString& Note) { UpdateNote(Note); }
    // A picked row of takings in transit as a new line booking the whole of what is left.
    void AppendOnway(TClientDataSet* Row);

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksFirst(TClientDataSet* DataSet) override;
};
