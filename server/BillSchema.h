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

#include <string>
#include <string_view>

namespace kvo::server::bill_schema {

// A schema step's text with the parts bill tables and views share written in where it names them
// between braces, so that a family's tables name only what is their own (the text comes out as if
// written in full). The column parts end without a comma:
//   {BillKey}         CompanyCode, SerialNo (the key of a head and of its lines)
//   {BillHead}        {BillKey}, then the bill's shop, type and date: NodeId, BillType, BillDate
//   {LineKey}         LineId INTEGER PRIMARY KEY, then {BillKey}
//   {Stamps}          Handler, Note (300), State, ModifyUser, ModifyTime, ApproveUser, Approvetime
//   {OrderStamps}     the same for orders: Note (1000) and ApproveTime
//   {Codes}           UniqueCode, AuxCode (normalised codes, '' for none)
//   {StockLine}       a stock bill's line: ProductId, ProductUnit, Quantity, Price, the codes, Remark
//   {Received}        a stock record's receipt: InBillType, InSerialNo, InBillDate, FirstInBillDate
//   {InQuantities}    InQuantity, InRemainQuantity, FirstInPrice, InPrice
//   {Issued}          an issue record's bill: OutBillType, OutSerialNo, OutBillDate
//   {RecordNotes}     a stock record's Note, Remark and AppendTime
// the conditions of the triggers that keep a code in one place (the continuation lines indented
// for the first condition, or for one after OR):
//   {CodeInDepotStock}    EXISTS: the code in a depot's stock
//   {CodeInChannelStock}  EXISTS: the code in a customer's channel stock
//   {OrCodeOnWay}         OR EXISTS: the code in transit
// and the parts of views a later step re-creates with more:
//   {B2BOrderLines}   vIndentBill's select of the purchase and wholesale order lines
//   {GiftOrderLines}  vIndentBill's select of the gift order lines
//   {InStockFigures}  the ages, amounts and names vInStock and vChannelInStock select of a stock
//                     record, {InStockJoins} vInStock's FROM and joins
//   {OnWayColumns}    vOnWayStock's select list, {OnWayJoins} its FROM and joins
//   {MoveStockColumns} vMoveStock's first columns up to ProductCode, {MoveStockJoins} its FROM
//                      and joins
// Anything else between braces (a GUID in a literal) is left as it stands; a name of letters only
// that names no part raises std::invalid_argument.
std::string BillSql(std::string_view sql);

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

// The selects of the stock bill list's view as it stands since TransferStep (a later step
// re-creates the view with more).
std::string StockBillListSelects();

// Gives the views' computed columns (ages, totals) their declared types; once per process.
void DeclareViewTypes();

} // namespace kvo::server::bill_schema
