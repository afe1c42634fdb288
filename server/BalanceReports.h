#pragma once

// What the purchase, receivable/payable history, adjustment and WeChat payment reports read
// besides the ledgers: the purchase lines (vPurchaseStock), the settlements of open lines
// (vDecBalance), the lines of the approved price and unique-code adjustment bills, and the
// company's WeChat payment orders. server/README.md, "Reports", describes them.

namespace kvo::server {

class KvoServer;

namespace balance_reports {
// The views and the indexes their reports read through.
const char* SchemaStep();
} // namespace balance_reports

// GetPurchaseStock, GetDecBalance, GetAlterCostHistory, GetAlterUniqueCodeHistory (ERP) and
// GetPayO2OIndent (system).
void RegisterBalanceReports(KvoServer& server);

} // namespace kvo::server
