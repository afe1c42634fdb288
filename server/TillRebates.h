#pragma once

// What each till sale paid its member and the member who introduced him in rebates, line by line,
// and what returns took back of it. A return takes back from those who earned it what its sale
// paid for the goods it brings back, in proportion to their quantity, never more than that sale
// paid for them less what earlier returns took, whatever today's rule, the return's price or the
// member the return names. The sale of a coded item is the one that issued the code; goods
// without codes come from the return's member's newest sale of the product at the shop that still
// has rebate to take back, whatever the days of the sale and the return (none when the return
// names no member). The buyer's sales total gives back with them what the return pays back.
//
// Every function works inside the caller's transaction; the ledgers (MemberBonuse) are the
// caller's to write.

#include "platform/base/Currency.h"

#include <QString>

#include <vector>

namespace kvo::server {

class ServerDb;

namespace till_rebates {

// The tables of the rebates paid per sale line and of what returns took back (schema step).
const char* SchemaStep();
// What returns took off their buyers' sales totals, kept with MemberTotal by triggers; the
// returns approved before stay against the member each named (schema step).
const char* SalesBackStep();

// The rebates of a sale: the member's own and the introducer's share (none without parentId).
struct SaleRebate {
    QString memberId;
    Currency own;
    QString parentId;
    Currency shared;
};

// What the approved sale serialNo to memberId earns under the rule's rates: the rates of its
// assessed gross profit (what each line sold for less the assessment price of the stock it took,
// as its issues booked it), rounded to cents, nothing at a loss; and records what each line paid:
// the bill's rebates shared out over the lines that made a profit, by their profit, in cents (the
// rounded running sums apart, so the lines add up to the bill's figures exactly). The ledger rows
// are the caller's.
SaleRebate RecordSale(ServerDb& db, const QString& company, const QString& serialNo, const QString& memberId,
                      const QString& parentId, const Currency& ownRate, const Currency& sharedRate);
// Records the lines of a sale that booked the rebates given (a sale approved before the lines
// were kept), unless it has its rows.
void RecordBookedSale(ServerDb& db, const QString& company, const QString& serialNo,
                      const SaleRebate& booked);

// One member's movement: his own rebate (subMemberId empty) or his share of the member
// subMemberId's purchase.
struct Share {
    QString memberId;
    QString subMemberId;
    Currency amount;
};
struct TakenBack {
    std::vector<Share> own;    // 消费奖励, per member
    std::vector<Share> shared; // 下级会员消费, per introducer and member
    std::vector<Share> sales;  // off the sales totals (累计消费金额), per buyer
};

// Finds the sales the lines of the approved return serialNo bring back goods of, records what it
// takes back of their rebates and answers it summed per member, in the order met, with what it
// takes off each buyer's sales total: what the return pays back for his goods, never more than
// his sale counted for them (goods without codes come first from sales with rebate left, then
// from his other sales of them).
TakenBack RecordReturn(ServerDb& db, const QString& company, const QString& serialNo);
// Writes what a return takes off the buyers' sales totals (MemberTotal follows by its triggers).
void BookSalesBack(ServerDb& db, const QString& company, const QString& serialNo, const TakenBack& taken);

// Un-approving a sale forgets its rows; refused once a return took back of them ("商品 … 已经有
// 零售退货，不能反审核").
void ForgetSale(ServerDb& db, const QString& company, const QString& serialNo);
// Un-approving a return forgets what it took back, the sales totals' share with it.
void ForgetReturn(ServerDb& db, const QString& company, const QString& serialNo);

// For till bills approved before the rebates were kept per line: each approved sale to a member
// gets its rows from what the bonus ledger booked for it, and each approved return is matched as
// a return is now and recorded as having taken back its share (its ledger rows stay as they were
// booked), so no later return takes that share again.
void RecordStoredBills(ServerDb& db);

} // namespace till_rebates

} // namespace kvo::server
