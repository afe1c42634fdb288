#pragma once

// The base of the bills paid at the counter (the till's TDmRetail, the value-added service sales'
// TDmVirtualSales): a bill module whose head nests, beside its lines, pay lines of one pay type
// each. It adds to the bill module:
// - the pay lines' guards: adding one needs the right "编辑" only; changing or deleting one is
//   editing the bill; the "对公微信" line is the payment provider's and never changes by hand;
// - the save's pay step: pay lines posted, the automatic "现金" line when nothing was paid, and
//   the pay lines (with the debt, where the bill has one) making up the lines' amount;
// - member money ("会员储蓄金", "会员奖励金") only with a member;
// - the head's figures: the shop's address and telephone, the member's class, purchases, bonus
//   and savings (read once per member after each load, so they are the server's latest);
// - the WeChat line taken in as the server holds it once the provider confirmed a collection.

#include "erp/workspace/DmBillModule.h"

#include "platform/base/Currency.h"

#include <QHash>

#include <optional>

class TDmPaidBillModule : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmPaidBillModule(QObject* Owner);

    TClientDataSet* CdsPay() const { return m_pay; }

    // The sum of Quantity × Price over the lines, and of the pay lines.
    Currency LinesTotal() const;
    Currency PayTotal() const { return PayLinesTotal(m_pay); }
    // What the pay lines and the debt leave of the lines' amount (PayRestOf).
    Currency PayRest() const { return PayRestOf(m_pay, LinesTotal()); }
    // Whether the bill has a pay line of the type; the pay cursor moves onto it.
    bool LocatePay(const QString& PayType) const;
    // After the provider confirmed a WeChat payment the server holds the bill's "对公微信" line;
    // it comes into the local pay lines as the server holds it, outside the change log, so the
    // user's pending changes stay and nothing of it is ever sent back.
    void TakeWeixinPayLine();
    // Saves the bill with the payments entered so far and no cash line for the rest (never more
    // than the bill), so that what is left to pay is what the server holds when a WeChat payment
    // is collected against it.
    void SetPaymentsSoFar();
    // The member money of a pay type the bill spends: what the member holds of it ("会员奖励金":
    // his bonus, "会员储蓄金": his savings) and the refusal of more; none for other pay types, a
    // bill without a member or a bill that pays back.
    struct TMemberMoney {
        Currency Held;
        QString Refusal;
    };
    std::optional<TMemberMoney> MemberMoney(const QString& PayType) const;

protected:
    // Whether the bill's member money is spent (a sale) rather than paid back.
    virtual bool SpendsMemberMoney() const { return true; }
    // After SetBillDataSets: the pay lines nested in the head's Field.
    void SetPayDataSet(TClientDataSet* Pay, const QString& Field);
    // The head's fields the figures go into (NodeAddr, NodeTel, MemberClassName, SalesTotal,
    // Bonuse, Funds), declared as calculated fields.
    static void DeclareFigures(TClientDataSet* Head);
    // The refusal when the pay lines (and debt) do not make up the bill.
    virtual QString PayMismatch() const { return u"支付金额不等于单据金额"_s; }

    QVariant FetchBill(const QString& SerialNo) override;
    virtual QVariant FetchPaidBill(const QString& SerialNo) = 0;
    void ChecksLast(TClientDataSet* DataSet) override;
    void BeforeHeadPost() override;
    void BeforeSend(const QString& BillNode) override;
    void DeleteOtherLines() override;

private:
    void CalcHead();
    void CheckPayEditable();
    struct TFigures {
        QString ClassName;
        Currency SalesTotal, Bonuse, Funds;
    };
    TClientDataSet* m_pay = nullptr;
    QString m_payField;
    QHash<QString, TFigures> m_members;
    bool m_paidInFull = true; // a save wants the bill paid, in cash when nothing was entered
};
