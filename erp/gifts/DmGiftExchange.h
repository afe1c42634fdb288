#pragma once

// One gift exchange (礼品兑换出库单) on the bill data-module base: gifts out of the shop's depots to
// a member, paid with his bonus. Each line's bonus per unit is the gift list's (GetGiftBonuse),
// never typed; the bill's bonus is their sum. The member is looked up again by his mobile when
// the head is posted; the shop's telephone and address are shown beside the head.

#include "erp/workspace/DmBillModule.h"

#include <QSet>

class TDmGlobal;

class TDmGiftExchange : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmGiftExchange(QObject* Owner);

    TClientDataSet* CdsGiftExchange() const { return CdsHead(); }
    TClientDataSet* CdsGiftExchangeDtl() const { return CdsLines(); }

    void Open(const QString& GiftExchangeBillType, const QString& GiftExchangeSerialNo) {
        TDmBillModule::Open(GiftExchangeBillType, GiftExchangeSerialNo);
    }
    QString SetGiftExchange(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveGiftExchange() { Approve(); }
    void UnApproveGiftExchange() { UnApprove(); }
    void UpdateGiftExchangeNote(const QString& Note) { UpdateNote(Note); }

    // The member with that mobile: "会员手机号不存在：" + mobile, "该会员已被禁用".
    void FindMemberByMobile(const QString& Mobile, QString& MemberId, QString& MemberName);
    // Every line's bonus per unit from the gift list again (after an import).
    void RefreshGiftBonuse();

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void ChecksLast(TClientDataSet* DataSet) override;
};

// The gift list's bonus per unit of a product ("没有找到礼品的定义信息" when it is no gift), and the
// whole list's product ids; one query each.
Currency GetGiftBonuse(TDmGlobal& Global, const QString& ProductId);
QSet<QString> GiftProductIds(TDmGlobal& Global);
