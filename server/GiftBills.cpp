// The gift bills on the bill engine. A gift exchange (礼品兑换出库单) issues gifts from the shop's
// depots to a member, who pays with his bonus: approving it takes the bill's bonus off his
// ledger (refused when he has not that much) and issues every line at its bonus per unit, so the
// gift exchange report reads the issues; it may execute one open gift order of the same member.
// A gift order (礼品兑换订单) records what a member ordered; approving opens it for the exchanges
// that deliver it. The bonus per unit of every line is the gift list's, whatever a client sends,
// and the bill's bonus is the server's sum.

#include "server/GiftBills.h"

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/ColumnRules.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/SmsData.h"
#include "server/StockBook.h"

#include <QSet>

#include <mutex>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace gift_bills {

// Both unique line indexes keep a bill from holding the same line twice. In GiftExchangeDtl the
// UniqueCode is NOT NULL with '' as default, because NULLs count as different in a unique index
// and two uncoded lines of one product and depot would then both be accepted. The DROP VIEW needs
// vIndentBill to exist already, so this step has to run after the one that first creates it.
const char* SchemaStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
CREATE TABLE GiftExchange (
  {BillHead},
  MemberId GUID COLLATE NOCASE,
  IndentSerialNo VARCHAR(30) COLLATE NOCASE,
  Bonuse BCD NOT NULL DEFAULT 0,
  Handler VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX GiftExchangeByDate ON GiftExchange (CompanyCode, BillDate);

CREATE TABLE GiftExchangeDtl (
  {LineKey},
  DepotId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  Quantity INTEGER NOT NULL,
  Bonuse BCD NOT NULL DEFAULT 0,
  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX GiftExchangeDtlKey ON GiftExchangeDtl (CompanyCode, SerialNo, DepotId, ProductId, UniqueCode);

CREATE TABLE GiftExchangeIndent (
  {BillHead},
  MemberId GUID COLLATE NOCASE,
  Bonuse BCD NOT NULL DEFAULT 0,
  {OrderStamps},
  Terminated BOOLEAN NOT NULL DEFAULT 0,
  PRIMARY KEY (CompanyCode, SerialNo));

CREATE TABLE GiftExchangeIndentDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  Quantity INTEGER NOT NULL,
  ExecuteQuantity INTEGER NOT NULL DEFAULT 0 CHECK (ExecuteQuantity >= 0),
  Bonuse BCD NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX GiftExchangeIndentDtlKey ON GiftExchangeIndentDtl (CompanyCode, SerialNo, ProductId);

CREATE VIEW vGiftExchange AS
  SELECT b.CompanyCode, b.MemberId, b.IndentSerialNo, b.SerialNo, b.BillType, b.BillDate, b.NodeId, b.Bonuse,
         b.Handler, b.Note, b.State, b.ModifyTime, b.ModifyUser, b.ApproveTime, b.ApproveUser,
         n.AddressBookName AS NodeName, m.Mobile, m.MemberName
  FROM GiftExchange b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId;

CREATE VIEW vGiftExchangeDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, d.DepotName, pr.ProductCode,
         pr.ProductUnit, l.Quantity, l.Bonuse, l.UniqueCode, l.ProductId, l.DepotId, l.SerialNo, l.Remark
  FROM GiftExchangeDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  LEFT JOIN Depot d ON d.CompanyCode = l.CompanyCode AND d.DepotId = l.DepotId;

CREATE VIEW vGiftExchangeIndent AS
  SELECT b.CompanyCode, b.MemberId, b.NodeId, b.BillDate, b.SerialNo, m.MemberName, b.Bonuse, b.State,
         b.ModifyUser, b.ModifyTime, b.ApproveUser, b.ApproveTime, m.Mobile, b.Note, b.BillType, b.Handler,
         n.AddressBookName AS NodeName
  FROM GiftExchangeIndent b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId;

CREATE VIEW vGiftExchangeIndentDtl AS
  SELECT l.CompanyCode, l.LineId, l.SerialNo, l.ProductId, l.Quantity, l.ExecuteQuantity, pr.ProductType,
         pr.ShopProductName, pr.ProductCode, l.ProductUnit, l.Bonuse
  FROM GiftExchangeIndentDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

-- The open-order picker reads a member's open gift orders with the bills of orders.
DROP VIEW vIndentBill;
CREATE VIEW vIndentBill AS
  {B2BOrderLines}
  UNION ALL
  {GiftOrderLines};
)SQL");
    // The string is static, so the returned pointer stays valid after the call and the
    // placeholders are expanded just once.
    return step.c_str();
}

} // namespace gift_bills

namespace {

// These two names are stored in the rows as bill types, and un-approving an exchange finds its
// bonus row by this text. Changing one would cut existing rows off from the code.
const QString Exchange = u"礼品兑换出库单"_s;
const QString GiftOrder = u"礼品兑换订单"_s;
// An exchange executes a gift order of its shop and member.
const OrderLink GiftOrders{.orderType = GiftOrder,
                           .tables = {u"GiftExchangeIndent"_s, u"GiftExchangeIndentDtl"_s},
                           .same = {{u"NodeId"_s, u"NodeId"_s}, {u"MemberId"_s, u"MemberId"_s}}};

// The member of a gift bill: one of the company's, not disabled.
void checkGiftMember(BillContext& c, const BillRow& h) {
    // Runs when a bill is checked and again when an exchange is approved, since the member may
    // have been disabled in between.
    CheckBillMember(c, h.text(u"MemberId"_s), MemberNamed::Required);
}

// Every line's bonus per unit from the gift list (a product that is no gift is refused) and the
// head's bonus their sum: what the client sent is never taken.
Currency priceFromGiftList(BillContext& c, const Bill& bill, const QString& headTable,
                           const QString& lineTable) {
    // Works on the stored rows, not on the bill in memory: bill is const and its lines keep their
    // old Bonuse, so a caller that needs the new price must read it back. A later line can throw
    // after earlier ones were updated, so the caller has to run this inside a transaction. Two
    // lines of 3 × 120 and 2 × 50 give a head bonus of 460.
    Currency total;
    for (const BillRow& line : bill.linesOf()) {
        const ProductFacts p = FindProduct(c, line.text(u"ProductId"_s));
        const QVariant bonuse =
            c.db().scalar(u"SELECT Bonuse FROM Gift WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s,
                          {c.company, p.productId});
        // An invalid value means the gift list has no row for the product. A gift listed at 0 is
        // still valid and goes out for no bonus.
        if (!bonuse.isValid()) throw EKvoError(u"没有找到礼品的定义信息：%1"_s.arg(p.productCode));
        // Bonus columns hold Currency's raw integer, so they are read with fromRaw and written
        // with raw(); fromInt is for plain numbers such as the quantity.
        const Currency unit = Currency::fromRaw(bonuse.toLongLong());
        const qint64 quantity = line.integer(u"Quantity"_s);
        if (quantity < 1) throw EKvoError(u"数量必须大于0：%1"_s.arg(p.productCode));
        if (quantity > 10000) throw EKvoError(u"数量 数值太大：%1"_s.arg(p.productCode));
        total += unit * Currency::fromInt(quantity);
        // A table name cannot be a bound parameter, so it is put into the text; it comes from the
        // constants the callers pass, never from a client.
        c.db().exec(u"UPDATE %1 SET Bonuse = ? WHERE LineId = ?"_s.arg(lineTable),
                    {qlonglong(unit.raw()), line.integer(u"LineId"_s)});
    }
    // The limit is on the whole bill and includes its end: exactly 10000000 passes. The quantity
    // limit above applies per line.
    if (total > Currency::fromInt(10000000)) throw EKvoError(u"抵扣奖励金 数值太大"_s);
    c.db().exec(u"UPDATE %1 SET Bonuse = ? WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(headTable),
                {qlonglong(total.raw()), c.company, bill.head.text(u"SerialNo"_s)});
    return total;
}

// Everything that can refuse the bill on its own data comes first, and pricing, the step here that
// writes, comes last. The member's balance is not looked at yet; that waits for approval, when the
// bonus is really taken.
void checkExchange(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    checkGiftMember(c, h);
    for (const BillRow& line : bill.linesOf()) {
        // The shop is part of the condition, so a depot of another shop is not found and gets the
        // same refusal as an unknown one.
        const QString depot =
            c.db()
                .scalar(u"SELECT DepotName FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                        "AND NodeId = ? COLLATE NOCASE"_s,
                        {c.company, line.text(u"DepotId"_s), h.text(u"NodeId"_s)})
                .toString();
        if (depot.isEmpty()) throw EKvoError(u"仓库必须是单据所属门店的仓库"_s);
        // The two depots for defective goods are recognised by name, as gifts must not be issued
        // from them.
        if (depot == u"保修坏品仓" || depot == u"非保坏品仓")
            throw EKvoError(u"不能选择该仓库的商品: "_s + depot);
    }
    CheckOrderLink(c, h, GiftOrders);
    CheckStockLines(c, bill.linesOf(), false);
    priceFromGiftList(c, bill, u"GiftExchange"_s, u"GiftExchangeDtl"_s);
}

// The order of steps matters. The lines are priced before the balance is compared, because the
// total may differ from the one saved with the bill, and the balance is compared before the ledger
// row is written, because that row would itself lower the sum. Stock and the linked order follow
// once the bonus is taken.
void approveExchange(BillContext& c, const Bill& bill) {
    const BillRow& h = bill.head;
    checkGiftMember(c, h);
    CheckStockLines(c, bill.linesOf(), false);
    // The gift list of the day of approval prices the bill.
    const Currency total = priceFromGiftList(c, bill, u"GiftExchange"_s, u"GiftExchangeDtl"_s);
    const QString member = h.text(u"MemberId"_s);
    // The balance is the sum of the member's ledger rows, and a member with no rows has 0 through
    // COALESCE. With 500 earned and 120 spent he has 380: a bill of 380 is approved, one of 381 is
    // refused.
    const Currency balance = Currency::fromRaw(
        c.db()
            .scalar(u"SELECT COALESCE(SUM(Bonuse), 0) FROM MemberBonuse WHERE CompanyCode = ? "
                    "AND MemberId = ? COLLATE NOCASE"_s,
                    {c.company, member})
            .toLongLong());
    if (balance < total)
        throw EKvoError(u"会员奖励金不足：可用 %1，需要 %2"_s.arg(balance.toString(2), total.toString(2)));
    const StockDocument doc = StockDocumentOf(bill);
    // The bonus is booked as a negative row under the bill's type and number. Un-approving looks
    // for exactly these two values, so they must be written as they are here.
    c.db().exec(
        u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Bonuse, "
        "Source, Note) VALUES (?, ?, ?, ?, ?, ?, ?, '礼品兑换', ?)"_s,
        {c.company, member, doc.billType, doc.serialNo, h.value(u"BillDate"_s), doc.nodeId,
         qlonglong((-total).raw()), doc.note});
    StockBook book(c.db(), c.company, c.now);
    for (const BillRow& line : bill.linesOf()) {
        StockItem item = StockItemOf(c, h, line);
        // Read from the table because the line in memory still carries the bonus from before the
        // repricing above. The issue is thereby booked in bonus per unit, not in money.
        item.price = Currency::fromRaw(
            c.db()
                .scalar(u"SELECT Bonuse FROM GiftExchangeDtl WHERE LineId = ?"_s, {line.integer(u"LineId"_s)})
                .toLongLong());
        book.issue(doc, item);
    }
    // The sign 1 books this bill's quantities as delivered on the linked gift order; un-approving
    // makes the same call with -1.
    ExecuteOrder(c, bill, 1, GiftOrders);
    // Comes last, when the bonus, stock and order steps have all gone through without refusing the
    // bill.
    sms::AfterApproval(c, bill);
}

// Mirrors approveExchange: stock, bonus and order are each taken back by the bill's number. The
// member is not checked again, so an exchange can be undone even if he has been disabled since.
void unapproveExchange(BillContext& c, const Bill& bill) {
    StockBook book(c.db(), c.company, c.now);
    const QString serial = bill.head.text(u"SerialNo"_s);
    book.reverseIssues(serial);
    // Deleting the row restores the balance, since that is a plain sum; no counter-entry is
    // written. The bill type in the condition leaves rows of other bill types with the same number
    // alone.
    c.db().exec(u"DELETE FROM MemberBonuse WHERE CompanyCode = ? AND SerialNo = ? AND BillType = ?"_s,
                {c.company, serial, Exchange});
    ExecuteOrder(c, bill, -1, GiftOrders);
}

// An order names no depot and moves neither stock nor bonus, so none of these is checked and it
// may exceed what the member has. Its prices are a record only: the exchange that delivers it is
// priced from the gift list again.
void checkGiftOrder(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    checkGiftMember(c, h);
    priceFromGiftList(c, bill, u"GiftExchangeIndent"_s, u"GiftExchangeIndentDtl"_s);
}

// A delivered quantity belongs to an approved exchange. That exchange has to be un-approved first,
// otherwise it would point to an order that is no longer approved.
void unapproveGiftOrder(BillContext&, const Bill& bill) {
    for (const BillRow& line : bill.linesOf())
        if (line.integer(u"ExecuteQuantity"_s) > 0) throw EKvoError(u"订单已经有发货的单据，不能反审核"_s);
}

} // namespace

void RegisterGiftBills(KvoServer& server) {
    // The declared types are shared by the whole process, so a second server registered in it must
    // not declare them again.
    static std::once_flag once;
    // The open orders' view is a union: its columns keep no declared type.
    std::call_once(once, [] {
        // These names have to follow the columns of vIndentBill; a change to that view in the
        // schema needs the same change here.
        DeclareViewColumnTypes(u"vIndentBill"_s, {{u"BillDate"_s, u"DATETIME"_s},
                                                  {u"BillType"_s, u"VARCHAR(30)"_s},
                                                  {u"SerialNo"_s, u"VARCHAR(30)"_s},
                                                  {u"NodeId"_s, u"GUID"_s},
                                                  {u"NodeName"_s, u"VARCHAR(60)"_s},
                                                  {u"PartnerId"_s, u"GUID"_s},
                                                  {u"PartnerName"_s, u"VARCHAR(60)"_s},
                                                  {u"DepotId"_s, u"GUID"_s},
                                                  {u"DepotName"_s, u"VARCHAR(30)"_s},
                                                  {u"Handler"_s, u"VARCHAR(30)"_s},
                                                  {u"Note"_s, u"VARCHAR(1000)"_s},
                                                  {u"State"_s, u"VARCHAR(10)"_s},
                                                  {u"Total"_s, u"BCD"_s},
                                                  {u"ModifyUser"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductId"_s, u"GUID"_s},
                                                  {u"ProductType"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductBrand"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductName"_s, u"VARCHAR(60)"_s},
                                                  {u"ProductEquip"_s, u"VARCHAR(60)"_s},
                                                  {u"ShopProductName"_s, u"VARCHAR(100)"_s},
                                                  {u"ProductCode"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductUnit"_s, u"VARCHAR(10)"_s},
                                                  {u"Price"_s, u"BCD"_s},
                                                  {u"Quantity"_s, u"INTEGER"_s},
                                                  {u"ExecuteQuantity"_s, u"INTEGER"_s}});
    });
    BillFamily exchange = BillFamilyOf(u"GiftExchange"_s);
    exchange.billTypes = {{Exchange, u"LPCK"_s}};
    exchange.headReadOnlyFields = {u"NodeName"_s, u"Mobile"_s, u"MemberName"_s};
    // The bill is settled in bonus and has no money total, so the engine is given no total field;
    // Bonuse takes that place as a column only the server fills.
    exchange.totalField = QString();
    exchange.serverColumns = {u"Bonuse"_s};
    // The key fields are those of the unique index GiftExchangeDtlKey after company and number, so
    // one product may stand on several lines if depot or unique code differs.
    BillLineSpec lines = ProductLinesOf(u"GiftExchangeDtl"_s, {u"DepotId"_s, u"ProductId"_s, u"UniqueCode"_s},
                                        UnitColumn::ReadOnly);
    lines.readOnlyFields << u"DepotName"_s;
    exchange.lines = {lines};
    ApprovedByOwnShop(exchange);
    exchange.checkBill = checkExchange;
    exchange.approve = approveExchange;
    exchange.unapprove = unapproveExchange;
    exchange.sample = BillFamily::Sample{.titles = {{u"Bonuse"_s, QString()}}};
    AddBillFamily(server, std::move(exchange));

    BillFamily order = OrderFamilyOf(u"GiftExchangeIndent"_s);
    order.billTypes = {{GiftOrder, u"LPDD"_s}};
    // The note is written with the order while it is unapproved, later with Update…Note.
    order.headReadOnlyFields = {u"NodeName"_s, u"Mobile"_s, u"MemberName"_s};
    order.totalField = QString();
    // Added to the list that OrderFamilyOf already filled; an assignment, as used for the
    // exchange, would drop the order's own server columns.
    order.serverColumns << u"Bonuse"_s;
    order.checkBill = checkGiftOrder;
    // No approve function is set here: approving an order has no gift-specific step, and just its
    // un-approval needs a guard.
    order.unapprove = unapproveGiftOrder;
    order.sample = BillFamily::Sample{.titles = {{u"Bonuse"_s, QString()}}};
    AddBillFamily(server, std::move(order));
}

} // namespace kvo::server
