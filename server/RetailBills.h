#pragma once

// The till bills (零售出库单, 零售退货入库单), the value-added service sales (增值服务销售单,
// 增值服务退货单) and the WeChat payment codes collected against them.
//
// Both families nest their pay lines beside their lines. Approval moves the stock of a till
// bill code by code, and for a member: the savings and bonus money paid with, the amount left
// on credit (a negative savings entry a deposit settles) and the bonus the company's rebate
// rules give on the bill's assessed gross profit, kept per line (TillRebates.h: a return takes
// back what its sale paid for the goods, never below what the member holds); un-approval deletes
// exactly those entries. A WeChat payment ("对公微信") is
// collected through a simulated payment provider: one collection per bill while it is open or
// paid, confirmed by the provider's notice (the loopback admin route `POST /admin/pay-o2o`),
// which attaches the bill's "对公微信" line on the server so collected money is never left off it.

namespace kvo::server {

class KvoServer;

namespace retail_bills {

// The schema step: the pay lines with line ids, the bills' views, the service sales tables, the
// collections and the triggers that keep a collected payment on its bill.
const char* SchemaStep();

} // namespace retail_bills

// Registers the two families, NewPayO2OIndent/CheckPayO2OIndent and the provider's admin route.
void RegisterRetailBills(KvoServer& server);

} // namespace kvo::server
