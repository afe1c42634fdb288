#pragma once

// One depot transfer bill (内部转仓单) on the bill data-module base: stock of one shop moves from
// one of its depots (FromDepotId) to another (ToDepotId), without prices. Only the shop's own
// users edit, delete and approve it; the two depots must differ.

#include "erp/workspace/DmBillModule.h"

class TDmShift : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmShift(QObject* Owner);

    TClientDataSet* CdsShift() const { return CdsHead(); }
    TClientDataSet* CdsShiftDtl() const { return CdsLines(); }

    void Open(const QString& ShiftBillType, const QString& ShiftSerialNo) {
        TDmBillModule::Open(ShiftBillType, ShiftSerialNo);
    }
    QString SetShift(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveShift() { Approve(); }
    void UnApproveShift() { UnApprove(); }
    void UpdateShiftNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksLast(TClientDataSet* DataSet) override;
    void BeforeHeadPost() override;
};
