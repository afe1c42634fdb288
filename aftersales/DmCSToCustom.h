#pragma once

// The pick-up of a work order (its number): the date, the handler, the fee charged (RealFee) and
// how it was paid. A customer's pay lines never pass the fee and make it up to be approved (a
// cash line is made when a save has none); the fee may be split over pay types, each saved as it
// is added. A dealer's fee goes to his receivables, so his order has no pay lines. Total is what
// the order's steps make (labour and parts, or the manufacturer's fee). A WeChat payment is
// collected only against a saved pick-up, for at most what it leaves unpaid; the server then
// holds its "对公微信" line, which nobody edits by hand. Approving finishes the order.

#include "erp/workspace/DmBillModule.h"

class TDmCSToCustom : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmCSToCustom(QObject* Owner);

    TClientDataSet* CdsCSToCustom() const { return CdsHead(); }
    TClientDataSet* CdsCSToCustomPay() const { return CdsLines(); }

    void Open(const QString& NodeId, const QString& CSFromCustomBillType,
              const QString& CSFromCustomSerialNo);
    const QString& NodeId() const { return m_nodeId; }
    void SetCSToCustom(bool RestOnFail) { SetBill(RestOnFail); }
    // Saves the pick-up with the payments entered so far and no cash line for the rest, so that
    // what is left to pay is what the server holds before another payment is taken.
    void SetCSToCustomForPayment();
    void DeleteCSToCustom() { DeleteBill(); }
    void ApproveCSToCustom() { Approve(); }
    void UnApproveCSToCustom() { UnApprove(); }
    void UpdateCSToCustomNote(const QString& Note) { UpdateNote(Note); }

    // Whether the pick-up is on the server as it is shown (nothing pending, a record saved).
    bool IsSaved() const;
    bool LocatePay(const QString& PayType) const;
    Currency PayTotal() const { return PayLinesTotal(CdsLines()); }
    // What the pay lines leave of the fee (PayRestOf).
    Currency PayRest() const;
    // The collected WeChat payment as the server holds it.
    void TakeWeixinPayLine() { TakeWeixinLine(CdsLines(), u"AdsCSToCustomPay"_s); }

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
    void CheckPayEditable();

    QString m_nodeId;
    bool m_cashForTheFee = true; // a save without pay lines pays the fee in cash
};
