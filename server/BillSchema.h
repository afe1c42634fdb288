#pragma once

// The tables of bills and stock, and the views the stock and bill queries read.
//
// Bills: one head table and its line tables per family (InOut/InOutDtl for the in/out bills,
// B2BIndent/B2BIndentDtl for purchase and wholesale orders, Retail/RetailDtl/RetailPay for the
// till, Move/MoveDtl for shop transfers). Numbers: BillSerial. Stock: StockIn (one record per
// unique code, or per receipt line of a product without codes, with what is left of it),
// StockOut (each issue tied to the StockIn record it consumed), StockOnWay (goods between
// shops), ChannelStockIn/ChannelStockOut (goods placed with wholesale customers). server/README.md
// describes them.

namespace kvo::server::bill_schema {

// The schema step that creates them (an upgrade step of DemoCompany).
const char* SchemaStep();

// The step that keeps a unique code in one place whatever a writer does: in one depot's stock,
// one customer's channel stock, or in transit.
const char* CodeInOnePlaceStep();

// The step that keeps an order completed by hand (强制完成) apart from one its bills completed.
const char* TerminatedOrderStep();

// The stock-adjust bills: StockAdjust/StockAdjustDtl and their views.
const char* StockAdjustStep();
// The bill list's view with the stock-adjust bills.
const char* StockBillAdjustStep();
// A scanned code's stock looked up by the code, whatever else the till's filter names.
const char* CodeLookupStep();

// The transfers within a shop (Shift/ShiftDtl) and the unique-code adjustments
// (AlterUniqueCode/AlterUniqueCodeDtl), the packets of the shop transfers (vMove, vMoveDtl), and
// the bill lines of every stock bill with them.
const char* TransferStep();

// Gives the views' computed columns (ages, totals) their declared types; once per process.
void DeclareViewTypes();

} // namespace kvo::server::bill_schema
