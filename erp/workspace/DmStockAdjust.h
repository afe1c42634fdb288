#pragma once

// One stock-adjust bill (库存初始化单, 库存盘盈单, 库存盘亏单) on the bill data-module base: a
// depot's opening stock and the gains and losses of a stock-take. Head-office users edit every
// shop's bills (their rights on that shop decide); additional codes only on opening stock and
// gains; a user who is no administrator sends another shop's bill only when that shop is among
// his further shops ("没有查看其它门店单据的权限").

#include "erp/workspace/DmBillModule.h"

class TDmStockAdjust : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmStockAdjust(QObject* Owner);

    TClientDataSet* CdsStockAdjust() const { return CdsHead(); }
    TClientDataSet* CdsStockAdjustDtl() const { return CdsLines(); }

    void Open(const QString& AdjustBillType, const QString& AdjustSerialNo) {
        TDmBillModule::Open(AdjustBillType, AdjustSerialNo);
    }
    QString SetStockAdjust(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveStockAdjust() { Approve(); }
    void UnApproveStockAdjust() { UnApprove(); }
    void UpdateStockAdjustNote(const QString& Note) { UpdateNote(Note); }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void BeforeSend(const QString& BillNode) override;
};
