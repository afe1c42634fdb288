// The channel bills on the bill engine. A channel out-bill (渠道出库单) issues its lines from a
// depot of the shop and places them with the wholesale customer as his channel stock, executing
// a 批发订单 of his when it names one; a channel return (渠道退货入库单) takes them out of his
// channel stock, newest first, and receives them into the depot at the cost they left with; a
// settlement (渠道结算单) takes them out as sold at the line's price, which he then owes us as a
// receivable. Un-approving reverses each exactly, and is refused when the goods have moved on
// since or a receipt settled the receivable.

#include "server/ChannelBills.h"

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/StockBook.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace channel_bills {

// The names in braces are not SQL; BillSql has to replace them before the step can run. The unique
// index on each line table lets a product appear again in a bill only under another UniqueCode,
// and NOCASE makes "a1" and "A1" the same code. UniqueCode is NOT NULL because a unique index lets
// rows with NULLs repeat. The views use left joins, so a bill still shows when its customer, shop
// or depot row is gone; AddressBook is joined twice, once for the customer and once for the shop.
const char* SchemaStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
CREATE TABLE ChannelInOut (
  {BillHead},
  PartnerId GUID NOT NULL COLLATE NOCASE,
  DepotId GUID NOT NULL COLLATE NOCASE,
  {Stamps},
  IndentSerialNo VARCHAR(30) COLLATE NOCASE,
  FreightCompanyName VARCHAR(30),
  FreightSerialNo VARCHAR(30),
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX ChannelInOutByDate ON ChannelInOut (CompanyCode, BillDate);

CREATE TABLE ChannelInOutDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  Quantity INTEGER NOT NULL,
  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX ChannelInOutDtlKey ON ChannelInOutDtl (CompanyCode, SerialNo, ProductId, UniqueCode);
CREATE INDEX ChannelInOutDtlByCode ON ChannelInOutDtl (CompanyCode, UniqueCode);

CREATE TABLE ChannelSettlement (
  {BillHead},
  PartnerId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX ChannelSettlementByDate ON ChannelSettlement (CompanyCode, BillDate);

CREATE TABLE ChannelSettlementDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  Quantity INTEGER NOT NULL,
  Price BCD NOT NULL,
  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX ChannelSettlementDtlKey ON ChannelSettlementDtl (CompanyCode, SerialNo, ProductId, UniqueCode);
CREATE INDEX ChannelSettlementDtlByCode ON ChannelSettlementDtl (CompanyCode, UniqueCode);

CREATE VIEW vChannelInOut AS
  SELECT b.CompanyCode, b.SerialNo, b.NodeId, b.BillType, b.BillDate, b.PartnerId, b.DepotId, b.Handler, b.Note,
         b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime, d.DepotName,
         p.AddressBookName AS PartnerName, n.AddressBookName AS NodeName, p.Tel AS PartnerTel, p.Fax AS PartnerFax,
         p.Addr AS PartnerAddr, p.LinkMan, p.Mobile, b.IndentSerialNo, b.FreightCompanyName, b.FreightSerialNo
  FROM ChannelInOut b
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vChannelInOutDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, pr.ProductCode, l.ProductUnit, l.Quantity,
         l.UniqueCode, l.ProductId, l.SerialNo, l.Remark
  FROM ChannelInOutDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

CREATE VIEW vChannelSettlement AS
  SELECT b.CompanyCode, b.SerialNo, b.NodeId, b.BillType, b.BillDate, b.PartnerId, b.Total, b.Handler, b.Note,
         b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime, p.AddressBookName AS PartnerName,
         n.AddressBookName AS NodeName, p.Tel AS PartnerTel, p.Fax AS PartnerFax, p.Addr AS PartnerAddr,
         p.LinkMan, p.Mobile
  FROM ChannelSettlement b
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vChannelSettlementDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, pr.ProductCode, l.ProductUnit, l.Quantity,
         l.Price, l.UniqueCode, l.ProductId, l.SerialNo, l.Remark
  FROM ChannelSettlementDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;
)SQL");
    // The pointer stays valid after the return because the string is static.
    return step.c_str();
}

} // namespace channel_bills

namespace {

// Registration and the branches below share this constant. Approving and un-approving treat any
// bill type that differs from it as a return.
const QString ChannelOut = u"渠道出库单"_s;
const QString ChannelReturn = u"渠道退货入库单"_s;

// A 渠道出库单 may execute a wholesale order of its shop and customer; the others none.
OrderLink channelOrderLink(const QString& billType) {
    // The same link has to be used for checking, executing and taking back an order, which is why
    // all three callers get it from here.
    if (billType == ChannelOut) return {.orderType = u"批发订单"_s};
    return {};
}

// What every channel bill's head must hold: a handler and a wholesale customer of the company.
void checkCustomerHead(BillContext& c, const BillRow& h) {
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    // The company, the id and the type are tested in one query, so an unknown id, one of another
    // company and an address book entry of another type get the same refusal. NOCASE accepts the
    // id in either letter case.
    if (!c.db()
             .scalar(u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                     "AND AddressBookType = '下游批发商'"_s,
                     {c.company, h.text(u"PartnerId"_s)})
             .isValid())
        throw EKvoError(u"往来单位必须是下游批发商"_s);
}

void checkChannelInOut(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    checkCustomerHead(c, h);
    // The bill's own NodeId is part of the condition: a depot that exists but belongs to another
    // shop yields no row, hence an empty name, and is refused like an unknown one.
    const QString depotName =
        c.db()
            .scalar(u"SELECT DepotName FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                    "AND NodeId = ? COLLATE NOCASE"_s,
                    {c.company, h.text(u"DepotId"_s), h.text(u"NodeId"_s)})
            .toString();
    if (depotName.isEmpty()) throw EKvoError(u"仓库必须是单据所属门店的仓库"_s);
    // These two depots are closed to both bill types, so goods can neither be issued from them nor
    // returned into them by a channel bill.
    if (depotName == u"保修坏品仓" || depotName == u"非保坏品仓")
        throw EKvoError(u"不能选择该仓库的商品: "_s + depotName);
    CheckOrderLink(c, h, channelOrderLink(h.text(u"BillType"_s)));
    CheckStockLines(c, bill.linesOf(), false);
}

void approveChannelInOut(BillContext& c, const Bill& bill) {
    // The lines are checked here as well as in checkChannelInOut, before the first of them moves
    // any stock.
    CheckStockLines(c, bill.linesOf(), false);
    // One document stands for the whole bill. Its serial number is what un-approving later hands
    // to the book to find these movements again.
    const StockDocument doc = StockDocumentOf(bill);
    StockBook book(c.db(), c.company, c.now);
    for (const BillRow& line : bill.linesOf()) {
        const StockItem item = StockItemOf(c, bill.head, line);
        if (doc.billType == ChannelOut)
            book.placeWithCustomer(doc, item);
        else
            book.returnFromCustomer(doc, item);
    }
    // Runs once for the whole bill, after its last line has been placed. The 1 has its counterpart
    // in the -1 of unapproveChannelInOut, so the two calls must keep the same bill and link.
    if (doc.billType == ChannelOut) ExecuteOrder(c, bill, 1, channelOrderLink(doc.billType));
}

void unapproveChannelInOut(BillContext& c, const Bill& bill) {
    const StockDocument doc = StockDocumentOf(bill);
    StockBook book(c.db(), c.company, c.now);
    if (doc.billType == ChannelOut) {
        // Reversal goes by serial number and not by the bill's lines: the book undoes what it
        // recorded at approval, so nothing is worked out again from the lines here.
        book.reversePlacements(doc.serialNo);
        ExecuteOrder(c, bill, -1, channelOrderLink(doc.billType));
    } else {
        // A return made two kinds of movement, so it takes two reversals. The goods leave the
        // depot first and only then go back to the customer's stock, the opposite of the way they
        // came.
        book.reverseReceipts(doc.serialNo);
        book.reverseCustomerTakes(doc.serialNo);
    }
}

// There is no depot or order to check, as the settlement's table has neither column: the goods are
// already with the customer.
void checkChannelSettlement(BillContext& c, Bill& bill) {
    checkCustomerHead(c, bill.head);
    CheckStockLines(c, bill.linesOf(), false);
}

void approveChannelSettlement(BillContext& c, const Bill& bill) {
    CheckStockLines(c, bill.linesOf(), false);
    const StockDocument doc = StockDocumentOf(bill);
    StockBook book(c.db(), c.company, c.now);
    // Stock comes before money: if the book raises an error on some line, BookStockBill is not
    // reached and no receivable is booked for the bill.
    for (const BillRow& line : bill.linesOf())
        book.takeFromCustomer(doc, StockItemOf(c, bill.head, line));
    BookStockBill(c, bill);
}

void unapproveChannelSettlement(BillContext& c, const Bill& bill) {
    // Undone in the opposite order to approval. The ledger can refuse, so it is asked before the
    // customer's stock is touched.
    TakeBackStockBill(c, bill); // refused once a receipt settled any of it
    StockBook book(c.db(), c.company, c.now);
    book.reverseCustomerTakes(bill.head.text(u"SerialNo"_s));
}

} // namespace

// Describes the two bill families to the engine, which is given the check, approve and unapprove
// functions above as callbacks. Approve and unapprove have to stay exact opposites, so a step
// added to one needs its reversal in the other.
void RegisterChannelBills(KvoServer& server) {
    // These columns come from the AddressBook joins of both head views and do not exist in the
    // bill tables, so they can be shown but not saved. A column joined into the views later
    // belongs here too.
    const QStringList partnerNames{u"PartnerName"_s, u"NodeName"_s, u"PartnerTel"_s, u"PartnerFax"_s,
                                   u"PartnerAddr"_s, u"LinkMan"_s,  u"Mobile"_s};
    // The two spellings differ in one letter's case; the second is that of the table and its view.
    // The settlement below needs only one name.
    BillFamily inOut = BillFamilyOf(u"ChannelInout"_s, u"ChannelInOut"_s);
    inOut.billTypes = {{ChannelOut, u"QDCK"_s}, {ChannelReturn, u"QDTH"_s}};
    inOut.headReadOnlyFields = partnerNames;
    // Only this family's view joins Depot, so the name is added here and not to the shared list.
    inOut.headReadOnlyFields << u"DepotName"_s;
    // The views spell this column with a small t, unlike ModifyTime.
    inOut.approveTimeField = u"Approvetime"_s;
    // Together with the company and the serial number, these two fields are the columns of the
    // unique index ChannelInOutDtlKey. Change both together, or the line key and the table would
    // disagree on what a duplicate is.
    inOut.lines = {ProductLinesOf(u"ChannelInOutDtl"_s, {u"ProductId"_s, u"UniqueCode"_s})};
    ApprovedByOwnShop(inOut);
    // Quantities only: the bill carries no amount.
    inOut.totalField = QString();
    inOut.checkBill = checkChannelInOut;
    inOut.approve = approveChannelInOut;
    inOut.unapprove = unapproveChannelInOut;
    inOut.sample = BillFamily::Sample{};
    // The family is moved away here and must not be used afterwards. partnerNames was copied into
    // it, so the settlement can still take the list.
    AddBillFamily(server, std::move(inOut));

    // totalField is not cleared for this family, as its table has a Total column and its lines
    // carry a Price.
    BillFamily settlement = BillFamilyOf(u"ChannelSettlement"_s);
    settlement.billTypes = {{u"渠道结算单"_s, u"QDJS"_s}};
    settlement.headReadOnlyFields = partnerNames;
    settlement.approveTimeField = u"Approvetime"_s;
    settlement.lines = {ProductLinesOf(u"ChannelSettlementDtl"_s, {u"ProductId"_s, u"UniqueCode"_s})};
    ApprovedByOwnShop(settlement);
    settlement.checkBill = checkChannelSettlement;
    settlement.approve = approveChannelSettlement;
    settlement.unapprove = unapproveChannelSettlement;
    settlement.sample = BillFamily::Sample{};
    AddBillFamily(server, std::move(settlement));
}

} // namespace kvo::server
