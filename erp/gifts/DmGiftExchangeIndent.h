#pragma once

// One gift order (礼品兑换订单) on the bill data-module base: a member's order of gifts against his
// bonus, open ("未执行") once approved until gift exchanges deliver it or it is completed by hand.
// No shop test, no depot, no codes; a gift once per order. Every line's bonus per unit is the
// gift list's, set whenever the line is posted (typed, picked or imported alike), never the
// sheet's nor 0.

#include "erp/workspace/DmBillModule.h"

#include <QHash>

class TDmGiftExchangeIndent : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmGiftExchangeIndent(QObject* Owner);

    TClientDataSet* CdsGiftExchangeIndent() const { return CdsHead(); }
    TClientDataSet* CdsGiftExchangeIndentDtl() const { return CdsLines(); }

    void Open(const QString& GiftExchangeIndentBillType, const QString& GiftExchangeIndentSerialNo);
    QString SetGiftExchangeIndent(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveGiftExchangeIndent() { Approve(); }
    void UnApproveGiftExchangeIndent() { UnApprove(); }
    void TerminateGiftExchangeIndent() { Terminate(); }
    void UpdateGiftExchangeIndentNote(const QString& Note) { UpdateNote(Note); }

    // The gift list's bonus per unit ("没有找到礼品的定义信息"); the list is read once and again
    // only when a product is missing from it.
    Currency GiftBonuse(const QString& ProductId);

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void SendTerminate(const QString& SerialNo) override;
    void NewLine() override;
    void ChecksLast(TClientDataSet* DataSet) override;

private:
    void ReadGifts();
    QHash<QString, Currency> m_gifts; // upper-case product id → bonus per unit
};
