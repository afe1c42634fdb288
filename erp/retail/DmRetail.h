#pragma once

// One till bill (零售出库单, 零售退货入库单) on the paid-bill base: its lines with their depots,
// its pay lines, the amount left on credit for a member (never on a return), and the depots of
// bad goods that the counter never sells from.

#include "erp/workspace/DmPaidBillModule.h"

class TDmRetail : public TDmPaidBillModule {
    Q_OBJECT
public:
    explicit TDmRetail(QObject* Owner);

    TClientDataSet* CdsRetail() const { return CdsHead(); }
    TClientDataSet* CdsRetailDtl() const { return CdsLines(); }
    TClientDataSet* CdsRetailPay() const { return CdsPay(); }

    void Open(const QString& RetailBillType, const QString& RetailSerialNo) {
        TDmBillModule::Open(RetailBillType, RetailSerialNo);
    }
    QString SetRetail(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveRetail() { Approve(); }
    void UnApproveRetail() { UnApprove(); }
    void UpdateRetailNote(const QString& Note) { UpdateNote(Note); }
    void DeleteRetail() { DeleteBill(); }
    // The express companies lately used on sales; "" for returns without asking the server.
    QString GetRecentFreightCompanyName();

    // The depot new lines take (the till's lines each name their depot).
    void SetLineDepot(const QString& DepotId, const QString& DepotName) {
        m_lineDepotId = DepotId;
        m_lineDepotName = DepotName;
    }

protected:
    QVariant FetchPaidBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewLine() override;
    void ChecksLast(TClientDataSet* DataSet) override;
    void BeforeSend(const QString& BillNode) override;
    QString PayMismatch() const override { return u"支付金额加上赊欠金额不等于单据金额"_s; }
    bool SpendsMemberMoney() const override;

private:
    QString m_lineDepotId, m_lineDepotName;
};
