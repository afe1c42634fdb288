#pragma once

// One channel bill of goods placed with a wholesale customer (渠道出库单) or handed back by him
// (渠道退货入库单) on the bill data-module base: quantities only (no price, no total), the order
// number only on an out-bill, the customer change that drops an order's lines, the shop's
// telephone and address beside the head, and the recent express companies.

#include "erp/workspace/DmBillModule.h"

class TDmChannelInOut : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmChannelInOut(QObject* Owner);

    TClientDataSet* CdsChannelInOut() const { return CdsHead(); }
    TClientDataSet* CdsChannelInOutDtl() const { return CdsLines(); }

    void Open(const QString& ChannelInoutBillType, const QString& ChannelInoutSerialNo) {
        TDmBillModule::Open(ChannelInoutBillType, ChannelInoutSerialNo);
    }
    QString SetChannelInOut(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveChannelInOut() { Approve(); }
    void UnApproveChannelInOut() { UnApprove(); }
    void UpdateChannelInoutNote(const QString& Note) { UpdateNote(Note); }
    // The express companies lately used on 渠道出库单, comma-separated; "" for a return without
    // asking the server.
    QString GetRecentFreightCompanyName();

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksLast(TClientDataSet* DataSet) override;
};
