#pragma once

// One balance adjustment on the bill base: opening balances (应收初始化单, 应付初始化单),
// corrections (应收调账单, 应付调账单) and advances (预收单, 预付单, with an account of the bill's
// shop). One line per partner of the type's book (customers for 应收 and 预收, suppliers for
// 应付 and 预付), a signed amount never 0; advances above 0. A partner typed or imported by name
// is found in its book. The head office edits every shop's bills but deletes only its own.

#include "erp/workspace/DmBillModule.h"

class TDmBalanceAdjust : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmBalanceAdjust(QObject* Owner);

    TClientDataSet* CdsBalanceAdjust() const { return CdsHead(); }
    TClientDataSet* CdsBalanceAdjustDtl() const { return CdsLines(); }

    // The bill; the account is required on advances only.
    void Open(const QString& BizBillType, const QString& BizSerialNo);
    QString SetBalanceAdjust(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveBalanceAdjust() { Approve(); }
    void UnApproveBalanceAdjust() { UnApprove(); }
    void UpdateBalanceAdjustNote(const QString& Note) { UpdateNote(Note); }

    static bool IsAdvance(const QString& BillType);
    // "下游批发商" or "上游供货商" for the six types; another raises ErrorPrefix + the type.
    static QString PartnerBookOf(const QString& BillType, const QString& ErrorPrefix);

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewLine() override;
    void ChecksFirst(TClientDataSet* DataSet) override;
};
