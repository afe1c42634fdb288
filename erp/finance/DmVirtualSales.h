#pragma once

// One value-added service sale (增值服务销售单, 增值服务退货单) on the paid-bill base: lines name
// services instead of products (no depot, no code, one line per service), there is no debt, and
// the pay lines must make up the bill exactly.

#include "erp/workspace/DmPaidBillModule.h"

class TDmVirtualSales : public TDmPaidBillModule {
    Q_OBJECT
public:
    explicit TDmVirtualSales(QObject* Owner);

    TClientDataSet* CdsVirtualSales() const { return CdsHead(); }
    TClientDataSet* CdsVirtualSalesDtl() const { return CdsLines(); }
    TClientDataSet* CdsVirtualSalesPay() const { return CdsPay(); }

    void Open(const QString& VirtualSalesBillType, const QString& VirtualSalesSerialNo) {
        TDmBillModule::Open(VirtualSalesBillType, VirtualSalesSerialNo);
    }
    QString SetVirtualSales(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveVirtualSales() { Approve(); }
    void UnApproveVirtualSales() { UnApprove(); }
    void UpdateVirtualSalesNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchPaidBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksFirst(TClientDataSet* DataSet) override;
    void ChecksLast(TClientDataSet* DataSet) override;
};
