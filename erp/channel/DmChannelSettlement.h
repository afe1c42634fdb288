#pragma once

// One channel settlement (渠道结算单) on the bill data-module base: a wholesale customer pays for
// goods he holds on consignment, line by line at a price; the total is the lines' amounts. A
// change of customer keeps the lines.

#include "erp/workspace/DmBillModule.h"

class TDmChannelSettlement : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmChannelSettlement(QObject* Owner);

    TClientDataSet* CdsChannelSettlement() const { return CdsHead(); }
    TClientDataSet* CdsChannelSettlementDtl() const { return CdsLines(); }

    void Open(const QString& ChannelSettlementBillType, const QString& ChannelSettlementSerialNo) {
        TDmBillModule::Open(ChannelSettlementBillType, ChannelSettlementSerialNo);
    }
    QString SetChannelSettlement(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveChannelSettlement() { Approve(); }
    void UnApproveChannelSettlement() { UnApprove(); }
    void UpdateChannelSettlementNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
};
