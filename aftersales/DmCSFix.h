#pragma once

// The repair of a work order in the shop (自修): at most one record per order, carrying the order's
// number, with the engineer, the labour fee and the parts taken from the shop's depots (never
// from its faulty-goods depots; at most two coded parts). The parts' fee (UsePartFee) is
// Σ quantity × price, written on save; approving issues the parts on the server and moves the
// order to 待取机.

#include "erp/workspace/DmBillModule.h"

class TDmCSFix : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmCSFix(QObject* Owner);

    TClientDataSet* CdsCSFix() const { return CdsHead(); }
    TClientDataSet* CdsCSFixDtl() const { return CdsLines(); }

    // The order's shop and number; the record structure without rows when none exists yet.
    void Open(const QString& NodeId, const QString& CSFromCustomSerialNo);
    const QString& NodeId() const { return m_nodeId; }
    void SetCSFix(bool RestOnFail) { SetBill(RestOnFail); }
    void DeleteCSFix() { DeleteBill(); }
    void ApproveCSFix();
    void UnApproveCSFix() { UnApprove(); }
    void UpdateCSFixNote(const QString& Note) { UpdateNote(Note); }

    // The shop's faulty-goods depots: parts never come from them.
    static bool IsFaultyDepot(const QString& DepotName);

    void PostChecks(TClientDataSet* DataSet) override;

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    bool NewUnderItsNumber() const override { return true; }
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewHead() override;
    void ChecksLast(TClientDataSet* DataSet) override;
    void BeforeHeadPost() override;
    QString OwnShopNodeId() const override { return m_nodeId; }

private:
    QString m_nodeId;
};
