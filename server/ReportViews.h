#pragma once

// What the report centres, the bill query centre and the unique-code query read: the sales lines
// (vSalesStock: every issue of a wholesale or retail sale and every receipt of a return, with its
// costs), the pay lines of the till bills (vPay), the state of a code (vUniqueCodeState), and the
// bill lists of the families still to come (empty until their tables exist). server/README.md,
// "Reports", describes them.

namespace kvo::server {

class KvoServer;
class ServerDb;

namespace report_views {

// The schema step that creates the views and the indexes the reports read through.
const char* SchemaStep();

// The stock views with the age ceilings and the first supplier of goods in transit; the indexes
// of the stock reports.
const char* StockStep();

// The after-sales work orders' list, empty until their family comes.
const char* CSBillStep();

// What the analyses read: stock and open receivables as movements, read as they stood at a day
// (GetIOHistory, GetBalanceHistory); the service lines with quantity and price.
const char* AnalysesStep();

// The gift exchange lines (issues of the gift exchange bills).
const char* GiftExchangeStep();

// The bill lists with the kinds whose families came after them: channel bills, gift exchanges
// and price adjustments among the stock bills, daily takings and their arrivals among the finance
// bills.
const char* BillListStep();

// The members' bonus movements with the goods they came from (vBonuseLines), and the movements'
// index by date.
const char* BonuseLinesStep();
// A settlement booked to the shop of the line it settles (vBalanceHistory, vDecBalance), and the
// savings movements with their goods (vFundsLines).
const char* LedgerShopsStep();
// The bonus and savings movements shared out over a bill's lines in whole cents (vBonuseLines,
// vFundsLines).
const char* MemberLinesInCentsStep();
// The same with a share on half a cent rounded to the even cent (schema step).
const char* MemberLinesHalfEvenStep();
// The channel stock with the products' age ceilings, as the depot stock has them (vChannelInStock).
const char* ChannelStockCeilingStep();
// Re-priced batches keeping their records, what they came in at, and the adjustments' changes
// of value as records of their own (schema step).
const char* RepricedBatchesStep();
// A transfer line's totals as they left: the sum over the records it took (schema step).
const char* TransitTotalsStep();

// The pay lines beside the goods of their bills (vPayGoods), for the receipts' goods conditions.
const char* PayGoodsStep();

// Gives the views' columns their declared types; once per process.
void DeclareViewTypes();

// Samples the stock tables' statistics, so that a filter on one code is read through the code's
// index whatever order the answer is grouped in (on every start and after seeding bills).
void RefreshStatistics(ServerDb& db);

} // namespace report_views

// GetSalesStock, GetPay, GetUniqueCodeState and the bill lists of the families still to come,
// the after-sales work orders among them (ERP).
void RegisterReportMethods(KvoServer& server);

} // namespace kvo::server
