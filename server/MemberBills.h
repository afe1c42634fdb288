#pragma once

// The member bills: savings deposits and refunds (会员缴费单, 会员退款单), bonus adjustments
// (奖励金调整单) and mobile changes (会员手机变更单). Approval moves the members' savings and
// bonus ledgers or gives a member his new number; un-approval takes exactly that back.

namespace kvo::server {

class KvoServer;

namespace member_bills {

// The schema step: the bills' tables and views, and the member bills' list read from them.
const char* SchemaStep();

} // namespace member_bills

void RegisterMemberBills(KvoServer& server);

} // namespace kvo::server
