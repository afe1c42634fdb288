#pragma once

// One return-from-manufacturer bill (售后返回单): the factory and the work orders it sent back,
// each with the fee it charged and, where it swapped the device, the new code. Only orders of
// the bill's shop at 待返回 sent to this factory are offered; approving moves them to 待取机 and
// makes the fee and the new code the order's.

#include "aftersales/DmCSFactoryBill.h"

class TDmCSFromFactory : public TDmCSFactoryBill {
    Q_OBJECT
public:
    explicit TDmCSFromFactory(QObject* Owner);

    TClientDataSet* CdsCSFromFactory() const { return CdsHead(); }
    TClientDataSet* CdsCSFromFactoryDtl() const { return CdsLines(); }
    QString SetCSFromFactory(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveCSFromFactory() { Approve(); }
    void UnApproveCSFromFactory() { UnApprove(); }
    void UpdateCSFromFactoryNote(const QString& Note) { UpdateNote(Note); }
    QString OrderFilter() const override;

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewLine() override;
};
