#pragma once

// One price adjustment of stock batches (成本价调整单, 考核价调整单) on the bill data-module base:
// each line names one in-stock record (shop, depot, batch, code, the record's id) with its
// quantity left, its old unit price and the new one; the total is the change of stock value and
// may be negative. Its own posting checks: the new price within 0..100000, one line per record;
// no product completion, code or quantity checks (lines come from stock records). Approving is
// refused while a line's new price equals its old one, that line made current.

#include "erp/workspace/DmBillModule.h"

class TDmAlterCost : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmAlterCost(QObject* Owner);

    TClientDataSet* CdsAlterCost() const { return CdsHead(); }
    TClientDataSet* CdsAlterCostDtl() const { return CdsLines(); }

    void Open(const QString& AlterCostBillType, const QString& AlterCostSerialNo) {
        TDmBillModule::Open(AlterCostBillType, AlterCostSerialNo);
    }
    QString SetAlterCost(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveAlterCost() { Approve(); }
    void UnApproveAlterCost() { UnApprove(); }
    void UpdateAlterCostNote(const QString& Note) { UpdateNote(Note); }
    // The summary: one row per shop, depot and product with average old and new prices.
    void GetSum() override;

    void PostChecks(TClientDataSet* DataSet) override;

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewLine() override;
    void WriteTotal() override;
    void BeforeApprove() override;

private:
    TClientDataSet* m_alterSum;
};
