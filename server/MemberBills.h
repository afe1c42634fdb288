#pragma once

// The member bills: savings deposits and refunds (会员缴费单, 会员退款单), bonus adjustments
// (奖励金调整单) and mobile changes (会员手机变更单). Approval moves the members' savings and
// bonus ledgers or gives a member his new number; un-approval takes exactly that back.

#include <QString>

namespace kvo::server {

class KvoServer;
class BillRow;
struct BillContext;

namespace member_bills {

// The schema step: the bills' tables and views, and the member bills' list read from them.
const char* SchemaStep();
// The member bills' list with each bill's own amount on every row of it.
const char* BillAmountStep();

} // namespace member_bills

void RegisterMemberBills(KvoServer& server);

// Takes back the rows a bill wrote into a member ledger ("MemberFunds" or "MemberBonuse"),
// refused while a member no longer holds what the bill gave him: he has spent it since.
void TakeBackMemberLedger(BillContext& c, const BillRow& head, const QString& table);

} // namespace kvo::server
