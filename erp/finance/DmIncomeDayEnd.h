#pragma once

// One daily takings bill (营业款日结单) on the bill base: a shop's takings of one day, a line per
// bill type and pay type as the server's pay records sum them ("刷新明细 F5"), member savings and
// bonus left out. Lines are keyed by the bill, the income bill type and the pay type, so the
// 现金 of the till and the 现金 of the services are two lines. Amounts may be negative (a day
// with more refunds than sales in a pay type). The own shop edits and approves; the head office
// also un-approves and annotates. Approved, the lines are takings in transit until a takings
// arrival bill books them into a bank.

#include "erp/workspace/DmBillModule.h"

class TDmIncomeDayEnd : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmIncomeDayEnd(QObject* Owner);

    TClientDataSet* CdsIncomeDayEnd() const { return CdsHead(); }
    TClientDataSet* CdsIncomeDayEndDtl() const { return CdsLines(); }

    void Open(const QString& IncomeDayEndBillType, const QString& IncomeDayEndSerialNo) {
        TDmBillModule::Open(IncomeDayEndBillType, IncomeDayEndSerialNo);
    }
    QString SetIncomeDayEnd(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveIncomeDayEnd() { Approve(); }
    void UnApproveIncomeDayEnd() { UnApprove(); }
    void UpdateIncomeDayEndNote(const QString& Note) { UpdateNote(Note); }

    // "刷新明细 F5": every line deleted (the line guards refuse an approved or foreign bill before
    // anything changes), then one line per bill type and pay type whose takings of the bill's
    // shop and day do not sum to 0.
    void RefreshDtl();
    // The filter and select list the refresh asks GetPay with.
    static QString PayFilter(const QDate& BillDate, const QString& NodeId);
    static QString PaySelectFields() { return u"BillType;PayType;Sum(PayTotal)"_s; }

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksFirst(TClientDataSet* DataSet) override;
};
