#pragma once

// One in/out bill (采购入库单, 采购退货出库单, 批发出库单, 批发退货入库单, 保修坏品返厂单) on the bill
// data-module base: its head and line fields, the fixed depot of 保修坏品返厂单, the order number
// only where an order is executed, the partner change that drops an order's lines, the shop's
// telephone and address beside the head, and the recent express companies.

#include "erp/workspace/DmBillModule.h"

class TDmInOut : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmInOut(QObject* Owner);

    TClientDataSet* CdsInOut() const { return CdsHead(); }
    TClientDataSet* CdsInOutDtl() const { return CdsLines(); }

    void Open(const QString& InoutBillType, const QString& InoutSerialNo) {
        TDmBillModule::Open(InoutBillType, InoutSerialNo);
    }
    QString SetInOut(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveInOut() { Approve(); }
    void UnApproveInOut() { UnApprove(); }
    void UpdateInoutNote(const QString& Note) { UpdateNote(Note); }
    // The express companies lately used on 批发出库单, comma-separated; "" for the other types
    // without asking the server.
    QString GetRecentFreightCompanyName();

    // The faulty-goods depot of the user's shop, "" when it has none.
    QString FaultyDepotId();

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewHead() override;
    void ChecksFirst(TClientDataSet* DataSet) override;
    void ChecksLast(TClientDataSet* DataSet) override;

private:
    QString m_faultyDepotOf; // the shop FaultyDepotId answered for
    QString m_faultyDepot;
};
