#pragma once

// One unique-code adjustment bill (唯一码调整单) on the bill data-module base: items in one depot
// of the user's shop get a new code. Each line pairs the code an item carries now with the one
// it is to carry; no code may occur twice in a bill, as an old or as a new code. Only the shop's
// own users edit it; the head office may also withdraw and annotate it.

#include "erp/workspace/DmBillModule.h"

class TDmAlterUniqueCode : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmAlterUniqueCode(QObject* Owner);

    TClientDataSet* CdsAlterUniqueCode() const { return CdsHead(); }
    TClientDataSet* CdsAlterUniqueCodeDtl() const { return CdsLines(); }

    void Open(const QString& AlterUniqueBillType, const QString& AlterUniqueCodeSerialNo) {
        TDmBillModule::Open(AlterUniqueBillType, AlterUniqueCodeSerialNo);
    }
    QString SetAlterUniqueCode(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveAlterUniqueCode() { Approve(); }
    void UnApproveAlterUniqueCode() { UnApprove(); }
    void UpdateAlterUniqueCodeNote(const QString& Note) { UpdateNote(Note); }

    // A line of the bill already has this old code (exact comparison).
    bool HasOldCode(const QString& Code) const;

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksLast(TClientDataSet* DataSet) override;
    QString SumCodeText() const override;
};
