// The after-sales work orders. A device a customer brings in is accepted on a work order
// (售后工单, its number the order's); approving the acceptance sends it to repair in the shop
// (待维修) or to the manufacturer (待返厂). A repair record (same number) names the parts taken
// from the shop's stock: approving it issues them and books the bad parts taken out into the
// shop's faulty-goods depot, and the order waits for its customer (待取机). A send bill
// (售后返厂单) takes orders to a manufacturer (待返回), a return bill (售后返回单) brings them back
// with the manufacturer's fee and, where the device was swapped, its new code (待取机). The
// pick-up record (same number) states the fee charged and how it was paid; approving it
// finishes the order (已完成), a dealer's fee going to his receivables. Every un-approval takes
// back exactly what its approval did and is refused once the order has moved on.

#include "server/AfterSalesBills.h"

#include "platform/base/Errors.h"
#include "platform/base/UniqueCode.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/CompanyData.h"
#include "server/FinanceLedger.h"
#include "server/IncomeBills.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/StockBook.h"
#include "server/TableMethods.h"

#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace after_sales {

// Builds the tables, indexes, trigger and views of the after-sales bills as one SQL script. The
// text sits in a function-local static, so BillSql fills in the {BillKey} and {LineKey} marks
// once, on the first call, and later calls get the same text.
const char* SchemaStep() {
    // The views count on rules kept in code. vCSBill joins an order to its send and return lines
    // by order number alone, so it gives one row per order just as long as checkFactoryBill keeps
    // an order off a second bill of the same kind. The unique indexes on the line tables stop a
    // repeat within one bill but not across two bills.
    static const std::string step = bill_schema::BillSql(R"SQL(
CREATE TABLE CSFromCustom (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  BillDate DATETIME NOT NULL,
  CustomName VARCHAR(30),
  CustomTel VARCHAR(60),
  ProductType VARCHAR(30) NOT NULL,
  ProductBrand VARCHAR(30) NOT NULL,
  ProductName VARCHAR(60) NOT NULL,
  FaultDiscribe VARCHAR(300),
  UniqueCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  BuyDate DATETIME,
  Note VARCHAR(300),
  SellerId GUID COLLATE NOCASE,
  Guarantee VARCHAR(10) NOT NULL,
  TestEngineer VARCHAR(30),
  ProcessMode VARCHAR(10) NOT NULL,
  Progress VARCHAR(10) NOT NULL DEFAULT '待检测',
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME,
  NewUniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  FactoryFee BCD NOT NULL DEFAULT 0,
  MemberId GUID COLLATE NOCASE,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX CSFromCustomByDate ON CSFromCustom (CompanyCode, BillDate);
CREATE INDEX CSFromCustomByCode ON CSFromCustom (CompanyCode, UniqueCode);
CREATE INDEX CSFromCustomByNewCode ON CSFromCustom (CompanyCode, NewUniqueCode);
CREATE INDEX CSFromCustomByProgress ON CSFromCustom (CompanyCode, Progress);

-- The repair of an order (its number), with the parts it took from the shop's depots.
CREATE TABLE CSFix (
  {BillKey},
  BillType VARCHAR(30) NOT NULL DEFAULT '售后工单',
  NodeId GUID NOT NULL COLLATE NOCASE,
  FixDate DATETIME NOT NULL,
  FixEngineer VARCHAR(30) NOT NULL,
  FixDiscribe VARCHAR(300),
  Note VARCHAR(300),
  LaborFee BCD NOT NULL DEFAULT 0,
  UsePartFee BCD NOT NULL DEFAULT 0,
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE TABLE CSFixDtl (
  {LineKey},
  DepotId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  Quantity INTEGER NOT NULL,
  Price BCD NOT NULL DEFAULT 0,
  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX CSFixDtlKey ON CSFixDtl (CompanyCode, SerialNo, ProductId, UniqueCode, DepotId);

-- The hand-over of an order (its number) with how it was paid.
CREATE TABLE CSToCustom (
  {BillKey},
  BillType VARCHAR(30) NOT NULL DEFAULT '售后工单',
  NodeId GUID NOT NULL COLLATE NOCASE,
  ToCustomDate DATETIME,
  Total BCD NOT NULL DEFAULT 0,
  RealFee BCD NOT NULL DEFAULT 0,
  Handler VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE TABLE CSToCustomPay (
  {LineKey},
  PayType VARCHAR(30) NOT NULL,
  PayTotal BCD NOT NULL);
CREATE UNIQUE INDEX CSToCustomPayKey ON CSToCustomPay (CompanyCode, SerialNo, PayType);
-- Collected money stays with its order whoever writes the tables; its pay line is checked
-- against what was collected on every save and approval.
CREATE TRIGGER CSToCustomKeepsItsCollection BEFORE DELETE ON CSToCustom
  WHEN EXISTS (SELECT 1 FROM PayO2OIndent o WHERE o.CompanyCode = OLD.CompanyCode
               AND o.SerialNo = OLD.SerialNo AND o.State <> '已关闭')
BEGIN SELECT RAISE(ABORT, '单据已经使用对公微信收款，不能删除'); END;

-- Orders sent to a manufacturer and brought back; an order is on one bill of each kind at most.
CREATE TABLE CSToFactory (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  FactoryId GUID NOT NULL COLLATE NOCASE,
  Note VARCHAR(300),
  FreightCompanyName VARCHAR(30),
  FreightSerialNo VARCHAR(30),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE TABLE CSToFactoryDtl (
  {LineKey},
  CSFromCustomSerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX CSToFactoryDtlKey ON CSToFactoryDtl (CompanyCode, SerialNo, CSFromCustomSerialNo);
CREATE INDEX CSToFactoryDtlByOrder ON CSToFactoryDtl (CompanyCode, CSFromCustomSerialNo);
CREATE TABLE CSFromFactory (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  FactoryId GUID NOT NULL COLLATE NOCASE,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE TABLE CSFromFactoryDtl (
  {LineKey},
  CSFromCustomSerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  Remark VARCHAR(300),
  NewUniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  FactoryFee BCD NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX CSFromFactoryDtlKey ON CSFromFactoryDtl (CompanyCode, SerialNo, CSFromCustomSerialNo);
CREATE INDEX CSFromFactoryDtlByOrder ON CSFromFactoryDtl (CompanyCode, CSFromCustomSerialNo);

CREATE VIEW vCSFromCustom AS
  SELECT w.CompanyCode, w.BillType, w.SerialNo, w.NodeId, w.BillDate, w.CustomName, w.CustomTel, w.ProductType,
         w.ProductBrand, w.ProductName, w.FaultDiscribe, w.UniqueCode, w.BuyDate, w.Note, w.SellerId, w.Guarantee,
         w.TestEngineer, w.ProcessMode, w.Progress, w.State, w.ModifyUser, w.ModifyTime, w.ApproveUser,
         w.ApproveTime, n.AddressBookName AS NodeName, s.AddressBookName AS SellerName, s.Tel AS SellerTel,
         s.Addr AS SellerAddr, s.LinkMan AS SellerLinkMan, w.NewUniqueCode, m.Mobile, w.MemberId
  FROM CSFromCustom w
  LEFT JOIN AddressBook n ON n.CompanyCode = w.CompanyCode AND n.AddressBookId = w.NodeId
  LEFT JOIN AddressBook s ON s.CompanyCode = w.CompanyCode AND s.AddressBookId = w.SellerId
  LEFT JOIN Member m ON m.CompanyCode = w.CompanyCode AND m.MemberId = w.MemberId;

CREATE VIEW vCSFix AS
  SELECT CompanyCode, NodeId, SerialNo, FixDate, FixEngineer, FixDiscribe, Note, LaborFee, UsePartFee, State,
         ModifyUser, ModifyTime, ApproveUser, ApproveTime
  FROM CSFix;
CREATE VIEW vCSFixDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, pr.ProductCode, l.ProductUnit, l.Quantity,
         l.Price, l.UniqueCode, l.ProductId, l.SerialNo, pr.ProductEquip, pr.ProductName, pr.ProductBrand,
         l.DepotId, d.DepotName, l.Remark
  FROM CSFixDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  LEFT JOIN Depot d ON d.CompanyCode = l.CompanyCode AND d.DepotId = l.DepotId;

CREATE VIEW vCSToCustom AS
  SELECT CompanyCode, NodeId, SerialNo, ToCustomDate, Total, RealFee, Handler, Note, State, ModifyUser,
         ModifyTime, ApproveUser, ApproveTime
  FROM CSToCustom;
CREATE VIEW vCSToCustomPay AS
  SELECT CompanyCode, LineId, SerialNo, PayType, PayTotal FROM CSToCustomPay;

CREATE VIEW vCSToFactory AS
  SELECT b.CompanyCode, b.BillType, b.SerialNo, b.BillDate, b.NodeId, b.FactoryId, b.Note, b.FreightCompanyName,
         b.FreightSerialNo, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.ApproveTime,
         n.AddressBookName AS NodeName, f.AddressBookName AS FactoryName, f.Tel AS FactoryTel,
         f.Addr AS FactoryAddr, f.Fax AS FactoryFax, f.LinkMan, f.Mobile
  FROM CSToFactory b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN AddressBook f ON f.CompanyCode = b.CompanyCode AND f.AddressBookId = b.FactoryId;
CREATE VIEW vCSToFactoryDtl AS
  SELECT l.CompanyCode, l.LineId, l.SerialNo, l.CSFromCustomSerialNo, l.Remark, w.ProductType, w.ProductBrand,
         w.ProductName, w.UniqueCode, w.FaultDiscribe, w.Guarantee, w.CustomName, w.CustomTel,
         w.Note AS FromCustomNote
  FROM CSToFactoryDtl l
  LEFT JOIN CSFromCustom w ON w.CompanyCode = l.CompanyCode AND w.SerialNo = l.CSFromCustomSerialNo;

CREATE VIEW vCSFromFactory AS
  SELECT b.CompanyCode, b.BillType, b.SerialNo, b.BillDate, b.NodeId, b.FactoryId, b.Note, b.State,
         b.ModifyUser, b.ModifyTime, b.ApproveUser, b.ApproveTime, n.AddressBookName AS NodeName,
         f.AddressBookName AS FactoryName, f.Tel AS FactoryTel, f.Addr AS FactoryAddr, f.Fax AS FactoryFax,
         f.LinkMan, f.Mobile
  FROM CSFromFactory b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN AddressBook f ON f.CompanyCode = b.CompanyCode AND f.AddressBookId = b.FactoryId;
CREATE VIEW vCSFromFactoryDtl AS
  SELECT l.CompanyCode, l.LineId, l.SerialNo, l.CSFromCustomSerialNo, l.Remark, w.ProductType, w.ProductBrand,
         w.ProductName, w.UniqueCode, w.FaultDiscribe, w.Guarantee, w.CustomName, w.CustomTel,
         w.Note AS FromCustomNote, l.NewUniqueCode, l.FactoryFee
  FROM CSFromFactoryDtl l
  LEFT JOIN CSFromCustom w ON w.CompanyCode = l.CompanyCode AND w.SerialNo = l.CSFromCustomSerialNo;

-- The products of the orders accepted lately, for the acceptance's combo boxes.
CREATE VIEW vCSRecentProduct AS
  SELECT CompanyCode, ProductType, ProductBrand, ProductName, MAX(ModifyTime) AS LastTime
  FROM CSFromCustom GROUP BY CompanyCode, ProductType, ProductBrand, ProductName;

-- One row per work order with the facts of its steps.
DROP VIEW IF EXISTS vCSBill;
CREATE VIEW vCSBill AS
  SELECT w.CompanyCode, w.SerialNo, w.BillDate, m.Mobile, w.CustomName, w.CustomTel, w.ProductType,
         w.ProductBrand, w.ProductName, w.UniqueCode, w.NewUniqueCode, w.Guarantee, w.TestEngineer, w.ProcessMode,
         w.Progress, w.NodeId, w.SellerId, w.FaultDiscribe, w.BuyDate, w.Note AS FromCustomNote, f.FixDate,
         f.FixEngineer, f.LaborFee, f.UsePartFee, f.FixDiscribe, f.Note AS FixNote, tl.SerialNo AS ToFactorySerialNo,
         tl.Remark AS ToFactoryRemark, tb.BillDate AS ToFactoryDate, tb.FactoryId, tb.Note AS ToFactoryNote,
         tb.FreightCompanyName, tb.FreightSerialNo, fl.SerialNo AS FromFactorySerialNo,
         fl.Remark AS FromFactoryRemark, fb.BillDate AS FromFactoryDate, fb.Note AS FromFactoryNote,
         w.FactoryFee, t.ToCustomDate, t.Total, t.RealFee, t.Handler, t.Note AS ToCustomNote,
         n.AddressBookName AS NodeName, s.AddressBookName AS SellerName, fa.AddressBookName AS FactoryName,
         tb.State AS ToFactoryState, fb.State AS FromFactoryState, w.ModifyUser AS FromCustomModifyUser,
         t.ModifyUser AS ToCustomModifyUser, w.MemberId, w.State, w.BillType
  FROM CSFromCustom w
  LEFT JOIN AddressBook n ON n.CompanyCode = w.CompanyCode AND n.AddressBookId = w.NodeId
  LEFT JOIN AddressBook s ON s.CompanyCode = w.CompanyCode AND s.AddressBookId = w.SellerId
  LEFT JOIN Member m ON m.CompanyCode = w.CompanyCode AND m.MemberId = w.MemberId
  LEFT JOIN CSFix f ON f.CompanyCode = w.CompanyCode AND f.SerialNo = w.SerialNo
  LEFT JOIN CSToCustom t ON t.CompanyCode = w.CompanyCode AND t.SerialNo = w.SerialNo
  LEFT JOIN CSToFactoryDtl tl ON tl.CompanyCode = w.CompanyCode AND tl.CSFromCustomSerialNo = w.SerialNo
  LEFT JOIN CSToFactory tb ON tb.CompanyCode = tl.CompanyCode AND tb.SerialNo = tl.SerialNo
  LEFT JOIN AddressBook fa ON fa.CompanyCode = tb.CompanyCode AND fa.AddressBookId = tb.FactoryId
  LEFT JOIN CSFromFactoryDtl fl ON fl.CompanyCode = w.CompanyCode AND fl.CSFromCustomSerialNo = w.SerialNo
  LEFT JOIN CSFromFactory fb ON fb.CompanyCode = fl.CompanyCode AND fb.SerialNo = fl.SerialNo;

)SQL");
    // The pointer is into the static string and stays valid for the life of the program; with a
    // plain local string it would dangle on return.
    return step.c_str();
}

} // namespace after_sales

namespace {

// Also the bill type that the stock movements and the receivable of an order are booked under, so
// both carry the order's type and number.
const QString WorkOrder = u"售后工单"_s;
const QString ToFactory = u"售后返厂单"_s;
const QString FromFactory = u"售后返回单"_s;
// Progress values start here. This one equals the default of the Progress column, which is how a
// new order gets it: Progress is a server column and checkFromCustom does not write it. Changing
// one text without the other would leave new orders that approveFromCustom refuses.
const QString Testing = u"待检测"_s;
const QString Repairing = u"待维修"_s;
const QString Sending = u"待返厂"_s;
const QString AtFactory = u"待返回"_s;
const QString PickUp = u"待取机"_s;
// The same text serves two columns. In Progress it means the order was handed over; in State it
// marks an approved bill, which is what factoryOfOrder looks for. An order can therefore have
// State 已完成 while its Progress is still 待维修.
const QString Finished = u"已完成"_s;
// The two faulty-goods depots are known by name alone: faultyDepot looks them up by it and
// checkFix refuses parts from them by it. If a shop renames such a depot, the next approved repair
// with parts makes a new one, and the renamed one counts as an ordinary depot.
const QString WarrantyDepot = u"保修坏品仓"_s;
const QString NonWarrantyDepot = u"非保坏品仓"_s;
// The largest amount accepted, itself included, for a single fee or payment.
const Currency MaxMoney = Currency::fromInt(10000000);

// A work order as its steps' rules read it.
struct Order {
    // A snapshot taken when it is read: setProgress changes the table and not this copy. The order
    // of the fields must match the column list in findOrder, which fills them by position. An
    // empty sellerId means that a customer, not a dealer, brought the device.
    QString serialNo, nodeId, progress, processMode, guarantee, sellerId, state, uniqueCode;
};

// Returns nothing when the number is unknown, and leaves it to the caller whether that is an
// error. The number is trimmed first, so one typed with spaces around it still matches.
std::optional<Order> findOrder(BillContext& c, const QString& serialNo) {
    Statement st(c.db(),
                 u"SELECT SerialNo, NodeId, Progress, ProcessMode, Guarantee, COALESCE(SellerId, ''), "
                 "State, UniqueCode FROM CSFromCustom WHERE CompanyCode = ? AND SerialNo = ?"_s);
    st.bindAll({c.company, serialNo.trimmed()});
    if (!st.next()) return std::nullopt;
    // Filled by position: a column added to the SELECT in the middle would shift every later field
    // without a compile error, since they are all strings.
    return Order{st.text(0), st.text(1), st.text(2), st.text(3),
                 st.text(4), st.text(5), st.text(6), st.text(7)};
}

// The form used by the bill steps: an unknown order ends the step with a message. The number in
// that message is cut to 40 characters, so overlong input cannot swell it. Callers go on with the
// returned serialNo, which is the stored spelling and not the typed one.
Order requireOrder(BillContext& c, const QString& serialNo) {
    const auto order = findOrder(c, serialNo);
    if (!order) throw EKvoError(u"没有找到售后工单：%1"_s.arg(serialNo.trimmed().left(40)));
    return *order;
}

// Moves an order to its next or previous step without looking at the present one. The caller must
// have checked that the move is allowed, and that the order exists: an unknown number updates no
// row and raises no error.
void setProgress(BillContext& c, const QString& serialNo, const QString& progress) {
    c.db().exec(u"UPDATE CSFromCustom SET Progress = ? WHERE CompanyCode = ? AND SerialNo = ?"_s,
                {progress, c.company, serialNo});
}

// The statements passed in select the constant 1, so a valid value means that a row was found.
// Selecting a column that may be NULL could make a row that exists look absent.
bool exists(BillContext& c, const QString& sql, const std::vector<QVariant>& params) {
    return c.db().scalar(sql, params).isValid();
}

// Works for the records that share the order's number, CSFix and CSToCustom. It finds them whether
// or not they are approved. The table name is put into the SQL text and cannot be bound, so it
// must be a constant from the code and not input.
bool hasRecord(BillContext& c, const QString& table, const QString& serialNo) {
    return exists(c, u"SELECT 1 FROM %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(table),
                  {c.company, serialNo});
}

// The bill of a kind an order is on (its number), or empty.
QString billOfOrder(BillContext& c, const QString& lineTable, const QString& orderSerial) {
    // Finds the bill through its line, approved or not, so an order counts as being on a bill from
    // the moment that bill is saved. The line table name goes into the SQL text and must be a
    // constant.
    return c.db()
        .scalar(
            u"SELECT SerialNo FROM %1 WHERE CompanyCode = ? AND CSFromCustomSerialNo = ?"_s.arg(lineTable),
            {c.company, orderSerial})
        .toString();
}

// Zero and MaxMoney both pass. The label opens the message, so the user sees which amount was
// refused.
void checkMoney(const Currency& value, const QString& label) {
    if (value < Currency()) throw EKvoError(label + u" 不能小于零"_s);
    if (value > MaxMoney) throw EKvoError(label + u" 数值太大"_s);
}

// --- the acceptance --------------------------------------------------------------------------

void checkFromCustom(BillContext& c, Bill& bill) {
    // Runs on saving and again from approveFromCustom. It works on the order's stored row as well
    // as on the bill, as it corrects the code with an UPDATE, so that row must be in the table by
    // now.
    const BillRow& h = bill.head;
    const QString serial = h.text(u"SerialNo"_s);
    for (const auto& [field, label] : {std::pair{u"ProductType"_s, u"商品类别"_s},
                                       {u"ProductBrand"_s, u"商品品牌"_s},
                                       {u"ProductName"_s, u"商品名称"_s},
                                       {u"UniqueCode"_s, u"唯一码"_s}})
        if (h.text(field).trimmed().isEmpty()) throw EKvoError(label + u" 不能空白"_s);
    // Later steps rely on these two fields having just these values. faultyDepot takes whatever is
    // not 保修 as out of warranty, and approveFromCustom takes whatever is not 返厂 as a repair in the
    // shop, so a third value would go the wrong way without an error.
    if (h.text(u"Guarantee"_s) != u"保修" && h.text(u"Guarantee"_s) != u"非保")
        throw EKvoError(u"是否保修的值只能是 保修 或者 非保"_s);
    if (h.text(u"ProcessMode"_s) != u"自修" && h.text(u"ProcessMode"_s) != u"返厂")
        throw EKvoError(u"处理方式的值只能是 自修 或者 返厂"_s);
    // Codes are kept in one form, so an order is found by its code however it was typed.
    const QString code = NormalizedCode(h.text(u"UniqueCode"_s));
    if (!IsValidCode(code)) throw EKvoError(u"唯一码中有不能使用的字符"_s);
    // The correction goes to the table and not to the bill in memory: h still holds the code as
    // typed, which is why the query below uses the local code.
    if (code != h.text(u"UniqueCode"_s))
        c.db().exec(u"UPDATE CSFromCustom SET UniqueCode = ? WHERE CompanyCode = ? AND SerialNo = ?"_s,
                    {code, c.company, serial});
    // A code may have one unfinished order per shop. Finished orders do not count, so a device can
    // come back for another repair. The order's own number is left out, or saving it a second time
    // would collide with itself.
    if (exists(c,
               u"SELECT 1 FROM CSFromCustom WHERE CompanyCode = ? AND UniqueCode = ? AND Progress <> ? "
               "AND SerialNo <> ? AND NodeId = ? COLLATE NOCASE"_s,
               {c.company, code, Finished, serial, h.text(u"NodeId"_s)}))
        throw EKvoError(u"已经存在相同唯一码的未完成的售后工单"_s);
    // Whether a dealer is named decides how the order is paid in the end: with a dealer,
    // checkPayLines allows no payment lines and approveToCustom books the fee as his receivable. A
    // blank seller is allowed and means a customer.
    const QString seller = h.text(u"SellerId"_s).trimmed();
    if (!seller.isEmpty() &&
        !exists(c,
                u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                "AND AddressBookType = '下游批发商'"_s,
                {c.company, seller}))
        throw EKvoError(u"经销商必须是下游批发商"_s);
    // A disabled member takes no new work order, as no other bill.
    CheckBillMember(c, h.text(u"MemberId"_s), MemberNamed::Optional);
}

// What was done on an order goes first, in the order it would be taken back.
void checkDeleteFromCustom(BillContext& c, const BillRow& head) {
    // Each test counts a record that is saved but not yet approved too. Without them, repair,
    // factory or pick-up rows would stay behind under an order number that no longer exists.
    const QString serial = head.text(u"SerialNo"_s);
    if (hasRecord(c, u"CSToCustom"_s, serial)) throw EKvoError(u"不能删除受理信息，除非先删除取机信息"_s);
    if (!billOfOrder(c, u"CSFromFactoryDtl"_s, serial).isEmpty())
        throw EKvoError(u"不能删除受理信息，除非先删除返回信息"_s);
    if (!billOfOrder(c, u"CSToFactoryDtl"_s, serial).isEmpty())
        throw EKvoError(u"不能删除受理信息，除非先删除返厂信息"_s);
    if (hasRecord(c, u"CSFix"_s, serial)) throw EKvoError(u"不能删除受理信息，除非先删除维修信息"_s);
}

// Checks the bill again on a copy, because the check takes a bill it may change and because the
// facts may have changed since saving: another order for the same code may have been opened, or
// the dealer's type altered. The processing mode then picks the branch: 返厂 leads to 待返厂, 自修 to
// 待维修.
void approveFromCustom(BillContext& c, const Bill& bill) {
    Bill stored = bill;
    checkFromCustom(c, stored);
    const Order o = requireOrder(c, bill.head.text(u"SerialNo"_s));
    if (o.progress != Testing) throw EKvoError(u"售后工单的进度必须是待检测，才能审核"_s);
    setProgress(c, o.serialNo, o.processMode == u"返厂" ? Sending : Repairing);
}

// Works while the order stands at the first step after its acceptance, 待维修 or 待返厂. From 待返回, 待取机
// or 已完成 the later steps have to be un-approved first, last one first.
void unapproveFromCustom(BillContext& c, const Bill& bill) {
    const Order o = requireOrder(c, bill.head.text(u"SerialNo"_s));
    if (o.progress != Repairing && o.progress != Sending)
        throw EKvoError(u"售后工单的进度是%1，不能反审核受理信息"_s.arg(o.progress));
    // A repair's fees belong to a repaired order: the order may not become another one under them.
    if (hasRecord(c, u"CSFix"_s, o.serialNo))
        throw EKvoError(u"售后工单已经有维修信息，不能反审核受理信息"_s);
    // A send bill that is saved but not approved leaves its orders at 待返厂, so the progress alone
    // does not show it. Going back to 待检测 here would let the order be changed to 自修 while that
    // bill still lists it.
    if (o.progress == Sending) {
        const QString sent = billOfOrder(c, u"CSToFactoryDtl"_s, o.serialNo);
        if (!sent.isEmpty()) throw EKvoError(u"售后工单已经在售后返厂单 %1 中，不能反审核"_s.arg(sent));
    }
    setProgress(c, o.serialNo, Testing);
}

// --- the repair ------------------------------------------------------------------------------

QString depotName(BillContext& c, const QString& depotId, const QString& nodeId) {
    // Doubles as the test that the depot belongs to the shop: an unknown depot and one of another
    // shop both give an empty name, which checkFix refuses.
    return c.db()
        .scalar(u"SELECT DepotName FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                "AND NodeId = ? COLLATE NOCASE"_s,
                {c.company, depotId, nodeId})
        .toString();
}

// A repair can be saved only while its order is at 待维修, so an order on the manufacturer's route
// cannot get one. The shop of the depots is taken from the order, not from the repair record.
void checkFix(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    const Order o = requireOrder(c, h.text(u"SerialNo"_s));
    if (o.progress != Repairing) throw EKvoError(u"售后工单的进度必须是待维修，才能填写维修信息"_s);
    if (h.text(u"FixEngineer"_s).trimmed().isEmpty()) throw EKvoError(u"维修工程师 不能空白"_s);
    checkMoney(h.money(u"LaborFee"_s), u"人工费用"_s);
    int coded = 0;
    for (const BillRow& line : bill.linesOf()) {
        const QString depot = depotName(c, line.text(u"DepotId"_s), o.nodeId);
        if (depot.isEmpty()) throw EKvoError(u"仓库必须是售后工单所属门店的仓库"_s);
        // These depots hold the bad parts that approveFix books in. Taking a part from them would
        // put a faulty one into a customer's device.
        if (depot == WarrantyDepot || depot == NonWarrantyDepot)
            throw EKvoError(u"不能选择该仓库的商品: "_s + depot);
        // Counts lines with a code, not pieces. Two coded lines pass and a third is refused; lines
        // without a code are not limited here.
        if (!line.text(u"UniqueCode"_s).isEmpty()) ++coded;
    }
    if (coded > 2) throw EKvoError(u"有唯一码的商品不能超过2条"_s);
    CheckStockLines(c, bill.linesOf(), false);
}

// The order's own number is also the repair's, so the pick-up record is found by it directly. A
// pick-up saved on top of the repair has taken its Total from the repair's fees, and so has to go
// first.
void checkDeleteFix(BillContext& c, const BillRow& head) {
    if (hasRecord(c, u"CSToCustom"_s, head.text(u"SerialNo"_s)))
        throw EKvoError(u"不能删除维修信息，除非先删除取机信息"_s);
}

// The shop's faulty-goods depot of the order's warranty, made when the shop has none yet.
QString faultyDepot(BillContext& c, const Order& o) {
    // Finds the depot by shop and name, so a shop has up to two, one for each kind of warranty.
    // One made here stays when the repair is un-approved, and the next repair finds it again.
    const QString name = o.guarantee == u"保修" ? WarrantyDepot : NonWarrantyDepot;
    const QVariant id = c.db().scalar(
        u"SELECT DepotId FROM Depot WHERE CompanyCode = ? AND NodeId = ? COLLATE NOCASE AND DepotName = ?"_s,
        {c.company, o.nodeId, name});
    if (id.isValid()) return id.toString();
    // The new depot gets a GUID in braces and capitals. The insert belongs to the approval that
    // needs it, and names the approving employee and the time of the step as its last change.
    const QString depot = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    c.db().exec(u"INSERT INTO Depot (CompanyCode, DepotId, NodeId, DepotName, State, ModifyUser, ModifyTime) "
                "VALUES (?, ?, ?, ?, '启用', ?, ?)"_s,
                {c.company, depot, o.nodeId, name, c.employee, c.now});
    return depot;
}

// The heading the stock movements of a repair are booked under. The number is the order's, and
// unapproveFix takes the movements back by that number alone, so parts and bad parts must both be
// booked with this same document.
StockDocument fixDocument(const BillRow& h) {
    StockDocument d;
    d.billType = WorkOrder;
    d.serialNo = h.text(u"SerialNo"_s);
    d.billDate = h.dateTime(u"FixDate"_s);
    d.nodeId = h.text(u"NodeId"_s);
    d.handler = h.text(u"FixEngineer"_s);
    d.note = h.text(u"Note"_s);
    return d;
}

// The parts leave their depots; the bad part each one replaces goes into the faulty-goods depot of
// the order's warranty, at no cost. A coded part taken out of the device (the device itself, its
// main board) carries the device's code, the one the order names, and goes in under it. A code is
// in one place only, though: when the company holds the device's code already (the device is its
// own goods, or an earlier repair booked its bad part) or another coded line of this repair took
// it out, the bad part goes in under the code of the part that replaced it, which this repair has
// just taken out of stock. So every code stays in one place and its trail leads to this order.
void approveFix(BillContext& c, const Bill& bill) {
    // The check takes a bill it may change, so it gets a copy. Running it again here catches an
    // order whose progress has moved, or a depot that has changed, since the repair was saved.
    Bill stored = bill;
    checkFix(c, stored);
    const Order o = requireOrder(c, bill.head.text(u"SerialNo"_s));
    const StockDocument doc = fixDocument(bill.head);
    StockBook book(c.db(), c.company, c.now);
    // All parts are issued before the first bad part is received. A bad part may go in under the
    // code of the part that replaced it, and that code must have left the stock by then, or it
    // would be in two places at once.
    for (const BillRow& line : bill.linesOf())
        book.issue(doc, StockItemOf(c, bill.head, line));
    QString faulty;
    // Asked after the issues, so the answer takes account of the parts that have just left. Say
    // the device is D and the coded parts are A and B. If the stock does not hold D, the first bad
    // part goes in as D and the second as B. If it does hold D, they go in as A and B.
    bool deviceCodeFree = !book.holds(o.uniqueCode);
    for (const BillRow& line : bill.linesOf()) {
        // Looked up at the first line and kept for the rest, so a repair without parts makes no
        // depot.
        if (faulty.isEmpty()) faulty = faultyDepot(c, o);
        StockItem bad = StockItemOf(c, bill.head, line);
        // The bad part starts as a copy of the line, with its product and its own code; depot,
        // price and auxiliary code are then replaced. The price of the new part must not stay on
        // it, or the faulty goods would add value to the stock.
        bad.depotId = faulty;
        bad.price = Currency();
        bad.auxCode.clear();
        if (!bad.uniqueCode.isEmpty() && deviceCodeFree) {
            bad.uniqueCode = o.uniqueCode;
            // From here on the device's code is used up, and further coded lines keep the code of
            // their own part.
            deviceCodeFree = false;
        }
        book.receive(doc, bad);
    }
    // Set for a repair without parts as well: the loops above then do nothing and the order still
    // goes on to its pick-up.
    setProgress(c, o.serialNo, PickUp);
}

// An order also reaches 待取机 by a manufacturer's return, but checkFix gives a repair only to an
// order at 待维修. A pick-up record blocks the step even when it is not approved, since its Total was
// worked out from this repair.
void unapproveFix(BillContext& c, const Bill& bill) {
    const Order o = requireOrder(c, bill.head.text(u"SerialNo"_s));
    if (o.progress != PickUp) throw EKvoError(u"售后工单的进度是%1，不能反审核维修信息"_s.arg(o.progress));
    if (hasRecord(c, u"CSToCustom"_s, o.serialNo))
        throw EKvoError(u"售后工单已经有取机信息，不能反审核维修信息"_s);
    StockBook book(c.db(), c.company, c.now);
    // The reverse of the order in approveFix. A bad part booked under code B must leave the
    // faulty-goods depot before the good part B returns to its own depot; the other way round, B
    // would be in stock twice for a moment.
    book.reverseReceipts(o.serialNo);
    book.reverseIssues(o.serialNo);
    setProgress(c, o.serialNo, Repairing);
}

// --- the pick-up -----------------------------------------------------------------------------

// The fee the order's steps make: labour and parts of a repair, the manufacturer's fee of a
// return.
Currency orderTotal(BillContext& c, const Order& o) {
    // Amounts are stored as raw integers, so they are summed in SQL and turned back with fromRaw.
    // Labour 300 and parts 120 give 420. The SUM covers one row at most, as the number is the key
    // of CSFix, and COALESCE makes the result zero when there is no repair record.
    if (o.processMode == u"自修")
        return Currency::fromRaw(c.db()
                                     .scalar(u"SELECT COALESCE(SUM(LaborFee + UsePartFee), 0) FROM CSFix "
                                             "WHERE CompanyCode = ? AND SerialNo = ?"_s,
                                             {c.company, o.serialNo})
                                     .toLongLong());
    // The fee was copied to the order by approveFromFactory and is set back to zero when the
    // return is un-approved, so the return bill itself need not be read here.
    if (o.processMode == u"返厂")
        return Currency::fromRaw(
            c.db()
                .scalar(u"SELECT FactoryFee FROM CSFromCustom WHERE CompanyCode = ? AND SerialNo = ?"_s,
                        {c.company, o.serialNo})
                .toLongLong());
    return Currency();
}

// A saved pick-up may still wait for part of the fee (a payment being split over pay types, a
// WeChat payment collected against what is left); an approved one is paid in full.
enum class FeePaid { AtMost, Exactly };

// Compares the payment lines with the fee charged. With a fee of 100 and lines of 60, saving
// passes under AtMost and approval fails under Exactly. The fee is the RealFee entered by the
// shop; it is not compared with the Total made by the order's steps.
void checkPayLines(BillContext& c, const Bill& bill, const Order& o, FeePaid rule) {
    const BillRow& h = bill.head;
    const Currency fee = h.money(u"RealFee"_s);
    Currency paid, weixin;
    for (const BillRow& pay : bill.linesOf()) {
        const QString type = pay.text(u"PayType"_s).trimmed();
        const Currency amount = pay.money(u"PayTotal"_s);
        // Refuses zero as well as negative amounts, so checkMoney below matters here for its upper
        // limit.
        if (amount <= Currency()) throw EKvoError(u"支付金额必须大于0"_s);
        checkMoney(amount, u"支付金额"_s);
        if (!exists(c, u"SELECT 1 FROM PayType WHERE CompanyCode = ? AND PayType = ?"_s, {c.company, type}))
            throw EKvoError(u"没有找到支付方式：%1"_s.arg(type.left(30)));
        // These two types draw on a member's balance, and no step of a work order books such a
        // movement, so a line with one would count as paid without anything being deducted.
        if (type == u"会员储蓄金" || type == u"会员奖励金")
            throw EKvoError(u"售后工单不能使用支付方式：%1"_s.arg(type));
        // WeChat amounts are added up separately and also count towards the whole sum, as they pay
        // the fee like the other types.
        if (type == Weixin) weixin += amount;
        paid += amount;
    }
    // Works in both directions. A line of 20 typed in with nothing collected is refused, and so is
    // a bill whose line was removed after 30 had been collected.
    if (weixin != paidWeixin(c, o.serialNo))
        throw EKvoError(u"支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑"_s);
    // A dealer pays through his receivables; a customer pays the fee exactly.
    if (!o.sellerId.isEmpty()) {
        // The dealer's branch comes first and ends the choice, so the rule of exact payment does
        // not reach his orders: they have a fee and no payment lines.
        if (!bill.linesOf().empty())
            throw EKvoError(u"经销商送修的售后工单，实收费用计入应收账款，不能有支付方式"_s);
    } else if (const Currency open = openWeixin(c, o.serialNo); open > Currency() && paid + open > fee) {
        // A collection still open brings its line with the provider's notice: room is kept for it.
        throw EKvoError(u"支付金额加上正在处理的微信支付 %1 不能超过实收费用"_s.arg(open.toString(2)));
    } else if (paid > fee) {
        // Reached when no open collection overfills the fee. With a fee of 100, lines of 60 and an
        // open collection of 50 are stopped above, as 110 is over 100; with 40 still open they
        // pass when saving.
        throw EKvoError(u"支付金额不能超过实收费用"_s);
    } else if (rule == FeePaid::Exactly && paid != fee) {
        // An open collection does not count as paid here: 60 paid and 40 open is still short of
        // 100 on approval.
        throw EKvoError(u"支付金额不等于实收费用"_s);
    }
}

// The shared check of saving and approval, which differ only in the rule for the payment. The
// order must be at 待取机, and both the repair and the manufacturer's return lead there.
void checkToCustomRecord(BillContext& c, Bill& bill, FeePaid rule) {
    const BillRow& h = bill.head;
    const Order o = requireOrder(c, h.text(u"SerialNo"_s));
    if (o.progress != PickUp) throw EKvoError(u"售后工单的进度必须是待取机，才能填写取机信息"_s);
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    checkMoney(h.money(u"RealFee"_s), u"实收费用"_s);
    const QDateTime accepted = dbParseDateTime(
        c.db()
            .scalar(u"SELECT BillDate FROM CSFromCustom WHERE CompanyCode = ? AND SerialNo = ?"_s,
                    {c.company, o.serialNo})
            .toString());
    // A missing date counts as invalid and is refused. Only the days are compared, so a pick-up on
    // the day of acceptance passes whatever the times are.
    const QDateTime handed = h.dateTime(u"ToCustomDate"_s);
    if (!handed.isValid() || handed.date() < accepted.date()) throw EKvoError(u"取机日期不能早于受理日期"_s);
    checkPayLines(c, bill, o, rule);
    // The total is what the order's steps make, never the client's figure.
    c.db().exec(u"UPDATE CSToCustom SET Total = ? WHERE CompanyCode = ? AND SerialNo = ?"_s,
                {qlonglong(orderTotal(c, o).raw()), c.company, o.serialNo});
}

// The engine's check takes no payment rule, so this passes the looser one used for saving.
// approveToCustom calls the record check itself with the strict one.
void checkToCustom(BillContext& c, Bill& bill) {
    checkToCustomRecord(c, bill, FeePaid::AtMost);
}

void checkDeleteToCustom(BillContext& c, const BillRow& head) {
    // The trigger on CSToCustom refuses the same deletion by the same condition. Asking first
    // gives the user the message as an ordinary error of the bill; the two conditions should be
    // changed together.
    if (exists(c,
               u"SELECT 1 FROM PayO2OIndent WHERE CompanyCode = ? AND SerialNo = ? AND State <> '已关闭'"_s,
               {c.company, head.text(u"SerialNo"_s)}))
        throw EKvoError(u"单据已经使用对公微信收款，不能删除"_s);
}

// The receivable a dealer's order books: its own type and number, dated its hand-over.
BillRow ledgerHead(const BillRow& h) {
    // The pick-up record has no BillDate, so its hand-over date is put under that name. Names and
    // values are matched by position: adding one to the first list calls for its value at the same
    // place in the second.
    auto names = std::make_shared<const QStringList>(
        QStringList{u"NodeId"_s, u"BillType"_s, u"SerialNo"_s, u"BillDate"_s, u"Handler"_s, u"Note"_s});
    return BillRow(names, {h.value(u"NodeId"_s), WorkOrder, h.value(u"SerialNo"_s),
                           h.value(u"ToCustomDate"_s), h.value(u"Handler"_s), h.value(u"Note"_s)});
}

// The fee paid at the pick-up is the shop's takings of the pick-up day.
income_bills::TakingsSpec pickUpTakings() {
    // Line set 0 is the payment lines, the one set of the pick-up record. Approval and un-approval
    // both take the spec from here, so they work on the same day and the same lines.
    return {.dateField = u"ToCustomDate"_s, .lineSet = 0};
}

// Moves the order to its last step. The checks come first, then the receivable, the progress and
// the day's takings. Unlike the check on saving, this demands the payment in full.
void approveToCustom(BillContext& c, const Bill& bill) {
    Bill stored = bill;
    // A collection still open says why the money is short.
    if (exists(c, u"SELECT 1 FROM PayO2OIndent WHERE CompanyCode = ? AND SerialNo = ? AND State = '待支付'"_s,
               {c.company, bill.head.text(u"SerialNo"_s)}))
        throw EKvoError(u"单据的微信支付尚未完成，请先查询支付结果"_s);
    // Runs on a copy, as it takes a bill it may change. It also renews the Total in the table
    // before the order is finished.
    checkToCustomRecord(c, stored, FeePaid::Exactly);
    const Order o = requireOrder(c, bill.head.text(u"SerialNo"_s));
    const Currency fee = bill.head.money(u"RealFee"_s);
    // A dealer's order with a fee of zero, such as a free repair, books no receivable. A
    // customer's order books none either, as its payment lines have covered the fee.
    if (!o.sellerId.isEmpty() && fee > Currency())
        BookOpenLines(c, ledgerHead(bill.head), Receivable, o.sellerId,
                      {{NoProduct, 0, fee, u"售后维修费用"_s}});
    setProgress(c, o.serialNo, Finished);
    income_bills::JoinClosedDay(c, bill, pickUpTakings());
}

void unapproveToCustom(BillContext& c, const Bill& bill) {
    const Order o = requireOrder(c, bill.head.text(u"SerialNo"_s));
    if (o.progress != Finished) throw EKvoError(u"售后工单的进度是%1，不能反审核取机信息"_s.arg(o.progress));
    // Comes before anything is taken back, so a refusal for the day leaves the receivable and the
    // progress as they were.
    income_bills::RequireDayOpen(c, bill, pickUpTakings());
    // Called for customers' orders too, although approval books a receivable for dealers only. The
    // receivable is found by the order's number, which is the number ledgerHead gave it.
    TakeBackOpenLines(c, o.serialNo);
    setProgress(c, o.serialNo, PickUp);
}

// --- the manufacturer's bills ----------------------------------------------------------------

bool isFactory(BillContext& c, const QString& id) {
    return exists(c,
                  u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                  "AND AddressBookType = '上游供货商'"_s,
                  {c.company, id});
}

// The approved send bill an order is on, with its manufacturer.
QString factoryOfOrder(BillContext& c, const QString& orderSerial) {
    // An order on a send bill that is not approved gives an empty result. That cannot equal the
    // manufacturer of a return bill, so checkFactoryBill then refuses the order.
    return c.db()
        .scalar(
            u"SELECT b.FactoryId FROM CSToFactoryDtl l JOIN CSToFactory b ON b.CompanyCode = l.CompanyCode "
            "AND b.SerialNo = l.SerialNo WHERE l.CompanyCode = ? AND l.CSFromCustomSerialNo = ? "
            "AND b.State = '已完成'"_s,
            {c.company, orderSerial})
        .toString();
}

// The orders of a manufacturer's bill: of its shop, at the progress the bill takes them from,
// on no other bill of its kind, and (returns) sent to this manufacturer.
void checkFactoryBill(BillContext& c, Bill& bill, const QString& lineTable, const QString& progress) {
    // Shared by both bills; the caller passes the line table and the progress its orders must be
    // at, 待返厂 for sending and 待返回 for returning. As approval repeats it, an order that has moved
    // on since the bill was saved stops the approval.
    const BillRow& h = bill.head;
    const QString serial = h.text(u"SerialNo"_s);
    const QString factory = h.text(u"FactoryId"_s);
    if (!isFactory(c, factory)) throw EKvoError(u"厂家必须是上游供货商"_s);
    for (const BillRow& line : bill.lines.front().rows) {
        const Order o = requireOrder(c, line.text(u"CSFromCustomSerialNo"_s));
        if (o.nodeId.compare(h.text(u"NodeId"_s), Qt::CaseInsensitive) != 0)
            throw EKvoError(u"售后工单 %1 不是本门店的售后工单"_s.arg(o.serialNo));
        if (o.progress != progress) throw EKvoError(u"售后工单 %1 的进度不是%2"_s.arg(o.serialNo, progress));
        // Looks at other bills whether approved or not, so a saved bill already reserves its
        // orders. The bill's own number is left out so that it can be saved again, which means
        // that an order listed twice in this bill is not noticed here; orderLines has the unique
        // field for that.
        const QString other =
            c.db()
                .scalar(u"SELECT SerialNo FROM %1 WHERE CompanyCode = ? AND CSFromCustomSerialNo = ? "
                        "AND SerialNo <> ?"_s.arg(lineTable),
                        {c.company, o.serialNo, serial})
                .toString();
        if (!other.isEmpty()) throw EKvoError(u"售后工单 %1 已经在单据 %2 中"_s.arg(o.serialNo, other));
        // Only a return has a manufacturer to compare and a fee to check. An order sent to factory
        // F1 cannot come back on a bill of F2, even if both are valid suppliers.
        if (lineTable == u"CSFromFactoryDtl") {
            if (factoryOfOrder(c, o.serialNo).compare(factory, Qt::CaseInsensitive) != 0)
                throw EKvoError(u"售后工单 %1 不是返厂到该厂家的售后工单"_s.arg(o.serialNo));
            checkMoney(line.money(u"FactoryFee"_s), u"厂家收费"_s);
        }
    }
}

void checkToFactory(BillContext& c, Bill& bill) {
    checkFactoryBill(c, bill, u"CSToFactoryDtl"_s, Sending);
}

void checkFromFactory(BillContext& c, Bill& bill) {
    checkFactoryBill(c, bill, u"CSFromFactoryDtl"_s, AtFactory);
}

// The check covers every line before the first order is moved, so one unfit order stops the
// approval with no progress changed.
void approveToFactory(BillContext& c, const Bill& bill) {
    Bill stored = bill;
    checkToFactory(c, stored);
    for (const BillRow& line : bill.linesOf())
        setProgress(c, line.text(u"CSFromCustomSerialNo"_s), AtFactory);
}

void unapproveToFactory(BillContext& c, const Bill& bill) {
    // Each order is checked and set back in turn, so a refusal at the third line comes after the
    // first two have been changed. The step depends on being undone as a whole when it throws.
    for (const BillRow& line : bill.linesOf()) {
        const Order o = requireOrder(c, line.text(u"CSFromCustomSerialNo"_s));
        const QString back = billOfOrder(c, u"CSFromFactoryDtl"_s, o.serialNo);
        // Both tests are needed: a return bill that is saved but not approved leaves the order at
        // 待返回, and only its line shows that it exists.
        if (o.progress != AtFactory || !back.isEmpty())
            throw EKvoError(u"售后工单 %1 已经有返回信息，不能反审核"_s.arg(o.serialNo));
        setProgress(c, o.serialNo, Sending);
    }
}

// The manufacturer's fee and a swapped device's code become the order's.
void approveFromFactory(BillContext& c, const Bill& bill) {
    Bill stored = bill;
    checkFromFactory(c, stored);
    // The three columns are set in one UPDATE, so an order at 待取机 has its fee with it. The fee is
    // written as the raw integer that orderTotal later reads with fromRaw. A device that was not
    // swapped has an empty new code.
    for (const BillRow& line : stored.linesOf())
        c.db().exec(u"UPDATE CSFromCustom SET Progress = ?, NewUniqueCode = ?, FactoryFee = ? "
                    "WHERE CompanyCode = ? AND SerialNo = ?"_s,
                    {PickUp, line.text(u"NewUniqueCode"_s), line.integer(u"FactoryFee"_s), c.company,
                     line.text(u"CSFromCustomSerialNo"_s)});
}

void unapproveFromFactory(BillContext& c, const Bill& bill) {
    for (const BillRow& line : bill.linesOf()) {
        const Order o = requireOrder(c, line.text(u"CSFromCustomSerialNo"_s));
        // A pick-up record blocks the step even when not approved, because its Total was taken
        // from the fee that is about to be cleared.
        if (o.progress != PickUp || hasRecord(c, u"CSToCustom"_s, o.serialNo))
            throw EKvoError(u"售后工单 %1 已经有取机信息，不能反审核"_s.arg(o.serialNo));
        // Puts back the column defaults, an empty code and a fee of zero, which is what the order
        // had before the return: both are server columns that the acceptance form does not fill.
        c.db().exec(u"UPDATE CSFromCustom SET Progress = ?, NewUniqueCode = '', FactoryFee = 0 "
                    "WHERE CompanyCode = ? AND SerialNo = ?"_s,
                    {AtFactory, c.company, o.serialNo});
    }
}

// The line spec of both manufacturer's bills. The read-only fields are columns their views join in
// from the work order; the line tables do not have them, so they are shown and not stored.
BillLineSpec orderLines(const QString& table) {
    BillLineSpec lines = BillLinesOf(table, {u"CSFromCustomSerialNo"_s});
    lines.readOnlyFields = {u"ProductType"_s, u"ProductBrand"_s,  u"ProductName"_s,
                            u"UniqueCode"_s,  u"FaultDiscribe"_s, u"Guarantee"_s,
                            u"CustomName"_s,  u"CustomTel"_s,     u"FromCustomNote"_s};
    // Stops one order from being listed twice in a bill, which the query in checkFactoryBill
    // cannot see as it skips the bill's own number.
    lines.uniqueFields = {u"CSFromCustomSerialNo"_s};
    lines.duplicateMessage = u"商品不能重复"_s;
    return lines;
}

// Every after-sales bill is its shop's: its users edit and approve, the head office may also
// un-approve.
BillFamily afterSalesFamily(const QString& name) {
    BillFamily f = BillFamilyOf(name);
    ApprovedByOwnShop(f);
    return f;
}

// The repair and pick-up records of a work order: numbered by it, of its type, and saved without
// lines where there are none (a repair without parts, a pick-up without payment).
BillFamily workOrderRecord(const QString& name) {
    BillFamily f = afterSalesFamily(name);
    // The second value, the letters that start a number, is empty because these records draw no
    // number of their own: they use that of their row in the owner table, CSFromCustom.
    f.billTypes = {{WorkOrder, QString()}};
    f.ownerTable = u"CSFromCustom"_s;
    f.linesOptional = true;
    return f;
}

// The product triples of the company's orders, newest first.
void getRecentCSProduct(CallContext& c) {
    QuerySpec spec;
    spec.source = u"vCSRecentProduct"_s;
    spec.filterParam.clear();
    spec.selectParam.clear();
    spec.hiddenColumns = {u"LastTime"_s};
    spec.orderBy = u"ProductType,ProductBrand,ProductName"_s;
    ResultSet rows = QueryRows(c, spec, QString(), QString());
    if (rows.rows.size() > 500) rows.rows.resize(500);
    c.setResult(soap::toSoap(PackBytes(BuildPacket(rows))));
}

} // namespace

// Describes the five bills to the engine and gives each its check and its approval steps. A family
// is moved into AddBillFamily, so everything about it has to be set before that call.
void RegisterAfterSalesBills(KvoServer& server) {
    BillFamily accept = afterSalesFamily(u"CSFromCustom"_s);
    accept.billTypes = {{WorkOrder, u"SHGD"_s}};
    accept.headReadOnlyFields = {u"NodeName"_s,      u"SellerName"_s,    u"SellerTel"_s, u"SellerAddr"_s,
                                 u"SellerLinkMan"_s, u"NewUniqueCode"_s, u"Mobile"_s};
    accept.totalField.clear();
    // Columns that the approval steps write. A client that saves an old copy of the order must not
    // set its progress, new code or manufacturer's fee.
    accept.serverColumns = {u"Progress"_s, u"NewUniqueCode"_s, u"FactoryFee"_s};
    accept.checkBill = checkFromCustom;
    accept.checkDelete = checkDeleteFromCustom;
    accept.approve = approveFromCustom;
    accept.unapprove = unapproveFromCustom;
    AddBillFamily(server, std::move(accept));

    BillFamily fix = workOrderRecord(u"CSFix"_s);
    // The key fields are the ones the unique index on CSFixDtl uses besides the order's number, so
    // the same product may appear again with another code or from another depot.
    BillLineSpec parts = BillLinesOf(u"CSFixDtl"_s, {u"UniqueCode"_s, u"ProductId"_s, u"DepotId"_s});
    parts.readOnlyFields = {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s, u"ProductBrand"_s,
                            u"DepotName"_s};
    parts.whereOnlyFields = {u"ProductUnit"_s, u"ProductEquip"_s, u"ProductName"_s};
    fix.lines = {parts};
    // The parts' total is kept as UsePartFee, the amount orderTotal adds to the labour. The other
    // after-sales families clear their total field.
    fix.totalField = u"UsePartFee"_s;
    fix.dateField = u"FixDate"_s;
    fix.dateLabel = u"维修日期"_s;
    fix.checkBill = checkFix;
    fix.checkDelete = checkDeleteFix;
    fix.approve = approveFix;
    fix.unapprove = unapproveFix;
    AddBillFamily(server, std::move(fix));

    BillFamily toCustom = workOrderRecord(u"CSToCustom"_s);
    toCustom.lines = {PayLinesOf(u"CSToCustomPay"_s)};
    toCustom.totalField.clear();
    // The Total belongs to the server, as checkToCustomRecord works it out on every save and
    // approval. The fee charged, RealFee, stays with the client.
    toCustom.serverColumns = {u"Total"_s};
    toCustom.dateField = u"ToCustomDate"_s;
    toCustom.dateLabel = u"取机日期"_s;
    toCustom.checkBill = checkToCustom;
    toCustom.checkDelete = checkDeleteToCustom;
    toCustom.approve = approveToCustom;
    toCustom.unapprove = unapproveToCustom;
    AddBillFamily(server, std::move(toCustom));

    // Names and contact data that both manufacturer's views join in from the address book; the
    // bills store just the ids, so these cannot be saved through them.
    const QStringList factoryNames{u"NodeName"_s,   u"FactoryName"_s, u"FactoryTel"_s, u"FactoryAddr"_s,
                                   u"FactoryFax"_s, u"LinkMan"_s,     u"Mobile"_s};
    BillFamily send = afterSalesFamily(u"CSToFactory"_s);
    send.billTypes = {{ToFactory, u"SHFC"_s}};
    send.headReadOnlyFields = factoryNames;
    send.lines = {orderLines(u"CSToFactoryDtl"_s)};
    send.totalField.clear();
    send.checkBill = checkToFactory;
    send.approve = approveToFactory;
    send.unapprove = unapproveToFactory;
    AddBillFamily(server, std::move(send));

    BillFamily back = afterSalesFamily(u"CSFromFactory"_s);
    back.billTypes = {{FromFactory, u"SHFH"_s}};
    back.headReadOnlyFields = factoryNames;
    back.lines = {orderLines(u"CSFromFactoryDtl"_s)};
    back.totalField.clear();
    back.checkBill = checkFromFactory;
    back.approve = approveFromFactory;
    back.unapprove = unapproveFromFactory;
    AddBillFamily(server, std::move(back));

    server.addDeclaredMethod(soap::ErpWebService, u"GetRecentCSProduct"_s, getRecentCSProduct,
                             MethodAccess::Read);
}

// --- demo ------------------------------------------------------------------------------------

namespace after_sales {

// Fills a company with one sample order or more for every progress, along with the bills such an
// order would have by then. The rows go straight into the tables, without the checks and
// approvals, so they must agree with each other by themselves; no stock is moved and no receivable
// booked.
void SeedDemo(ServerDb& db, const QString& companyCode, const QDateTime& now) {
    const QString key = u"DemoWorkOrders."_s + companyCode;
    // The mark is kept per company, so demo orders that a user has deleted do not come back on the
    // next call.
    if (!ServerSetting(db, key).isEmpty()) return;
    const QString shop = db.scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? "
                                   "AND AddressBookType = '下属门店' AND State = '启用' "
                                   "AND AddressBookId <> '{88888888-8888-8888-8888-888888888888}' LIMIT 1"_s,
                                   {companyCode})
                             .toString();
    const QString factory = db.scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? "
                                      "AND AddressBookType = '上游供货商' AND State = '启用' LIMIT 1"_s,
                                      {companyCode})
                                .toString();
    // Returns without setting the mark, so a company that gets its shop and supplier later is
    // still filled by a later call.
    if (shop.isEmpty() || factory.isEmpty()) return;
    const QDate today = now.date();
    const QString user = u"admin"_s;
    const QString code = db.scalar(u"SELECT AddressBookCode FROM AddressBook WHERE CompanyCode = ? "
                                   "AND AddressBookId = ?"_s,
                                   {companyCode, shop})
                             .toString();
    int running = 0;
    // The counter is shared by all kinds of bills, so no two numbers end alike. The first three
    // orders end in 9001 to 9003, the fourth in 9004, and its send bill in 9005. The date part is
    // the given number of days before today.
    auto number = [&](const char* letters, int day) {
        return QString::fromLatin1(letters) + code + u'-' + today.addDays(-day).toString(u"yyMMdd"_s) + u'-' +
               u"%1"_s.arg(9000 + ++running, 4, 10, QLatin1Char('0'));
    };
    struct Demo {
        const char* progress;
        const char* mode;
        const char* guarantee;
        const char* brand;
        const char* name;
        const char* code;
        const char* newCode;
        const char* customer;
        const char* fault;
        // How many days ago the device was accepted. The later dates are counted from it, up to
        // five days on for a return, so a row that has come back from the manufacturer needs at
        // least 5 to stay out of the future.
        int day;
    };
    static const Demo demos[] = {
        {"待检测", "自修", "非保", "华为", "Mate 60", "DEMOCS0000000001", "", "王芳", "屏幕碎裂", 1},
        {"待维修", "自修", "保修", "小米", "14 Pro", "DEMOCS0000000002", "", "陈军", "无法充电", 3},
        {"待返厂", "返厂", "保修", "苹果", "iPhone 15", "DEMOCS0000000003", "", "刘洋", "主板故障", 5},
        {"待返回", "返厂", "保修", "OPPO", "Find X7", "DEMOCS0000000004", "", "赵丽", "不开机", 9},
        {"待取机", "自修", "非保", "vivo", "X100", "DEMOCS0000000005", "", "孙强", "听筒无声", 4},
        {"待取机", "返厂", "保修", "荣耀", "Magic6", "DEMOCS0000000006", "DEMOCS0000000016", "周敏",
         "反复重启", 12},
        {"已完成", "自修", "非保", "华为", "nova 12", "DEMOCS0000000007", "", "吴刚", "摄像头模糊", 10},
    };
    // Covers the samples and the mark together. If an insert fails, neither stays, and the next
    // call can start again.
    ServerDb::Transaction tx(db);
    for (const Demo& d : demos) {
        const QString progress = QString::fromUtf8(d.progress);
        // An order past 待检测 must have been accepted, so it gets the approved State and an
        // approver. The one still at 待检测 is 未审核, with NULL for both approval columns.
        const bool approved = progress != Testing;
        const QString serial = number("SHGD", d.day);
        const QDateTime accepted(today.addDays(-d.day), QTime(0, 0));
        db.exec(
            u"INSERT INTO CSFromCustom (CompanyCode, SerialNo, BillType, NodeId, BillDate, CustomName, "
            "CustomTel, ProductType, ProductBrand, ProductName, FaultDiscribe, UniqueCode, Guarantee, "
            "TestEngineer, ProcessMode, Progress, State, ModifyUser, ModifyTime, ApproveUser, ApproveTime, "
            "NewUniqueCode) VALUES (?, ?, '售后工单', ?, ?, ?, '13912345678', '手机', ?, ?, ?, ?, ?, ?, ?, "
            "?, "
            "?, ?, ?, ?, ?, ?)"_s,
            {companyCode, serial, shop, accepted, QString::fromUtf8(d.customer), QString::fromUtf8(d.brand),
             QString::fromUtf8(d.name), QString::fromUtf8(d.fault), QString::fromLatin1(d.code),
             QString::fromUtf8(d.guarantee), user, QString::fromUtf8(d.mode), progress,
             approved ? Finished : u"未审核"_s, user, now, approved ? QVariant(user) : QVariant(),
             approved ? QVariant(now) : QVariant(), QString::fromLatin1(d.newCode)});
        // A shop repair exists once its order is at 待取机 or 已完成. The samples use no parts, so there
        // are no repair lines and no stock movements to match.
        const bool repaired =
            QString::fromUtf8(d.mode) == u"自修" && (progress == PickUp || progress == Finished);
        if (repaired)
            db.exec(u"INSERT INTO CSFix (CompanyCode, SerialNo, NodeId, FixDate, FixEngineer, FixDiscribe, "
                    "LaborFee, UsePartFee, State, ModifyUser, ModifyTime, ApproveUser, ApproveTime) "
                    "VALUES (?, ?, ?, ?, ?, '更换配件后测试正常', 800000, 0, '已完成', ?, ?, ?, ?)"_s,
                    {companyCode, serial, shop, accepted.addDays(1), user, user, now, user, now});
        // Being at 待返回 implies the manufacturer's route; 待取机 can follow from either route, so
        // there the mode is asked too. A finished 返厂 row would get no manufacturer's bills from
        // these conditions, and the list has none.
        const bool sent =
            progress == AtFactory || (QString::fromUtf8(d.mode) == u"返厂" && progress == PickUp);
        if (sent) {
            // The number's date must match the bill's. An order accepted 9 days ago is sent one
            // day later, 8 days ago, hence day - 1 here and addDays(1) below.
            const QString bill = number("SHFC", d.day - 1);
            db.exec(
                u"INSERT INTO CSToFactory (CompanyCode, SerialNo, BillType, BillDate, NodeId, FactoryId, "
                "FreightCompanyName, FreightSerialNo, State, ModifyUser, ModifyTime, ApproveUser, "
                "ApproveTime) "
                "VALUES (?, ?, '售后返厂单', ?, ?, ?, '顺丰速运', 'SF1000000001', '已完成', ?, ?, ?, ?)"_s,
                {companyCode, bill, accepted.addDays(1), shop, factory, user, now, user, now});
            db.exec(u"INSERT INTO CSToFactoryDtl (CompanyCode, SerialNo, CSFromCustomSerialNo, Remark) "
                    "VALUES (?, ?, ?, '')"_s,
                    {companyCode, bill, serial});
        }
        if (sent && progress == PickUp) {
            // The same match for the return: accepted 12 days ago and back 5 days later gives 7
            // days ago in both the number and the date.
            const QString bill = number("SHFH", d.day - 5);
            db.exec(
                u"INSERT INTO CSFromFactory (CompanyCode, SerialNo, BillType, BillDate, NodeId, FactoryId, "
                "State, ModifyUser, ModifyTime, ApproveUser, ApproveTime) "
                "VALUES (?, ?, '售后返回单', ?, ?, ?, '已完成', ?, ?, ?, ?)"_s,
                {companyCode, bill, accepted.addDays(5), shop, factory, user, now, user, now});
            db.exec(u"INSERT INTO CSFromFactoryDtl (CompanyCode, SerialNo, CSFromCustomSerialNo, Remark, "
                    "NewUniqueCode, FactoryFee) VALUES (?, ?, ?, '厂家换机', ?, 350000)"_s,
                    {companyCode, bill, serial, QString::fromLatin1(d.newCode)});
            // Does by hand what approveFromFactory would do: the order carries the same fee as its
            // return line. The new code needs no update, as it was inserted with the order.
            db.exec(u"UPDATE CSFromCustom SET FactoryFee = 350000 WHERE CompanyCode = ? AND SerialNo = ?"_s,
                    {companyCode, serial});
        }
        // Total, RealFee and the cash line are all 800000, the labour fee of the repair with no
        // parts added, so the sample keeps the rule that an approved pick-up is paid exactly.
        if (progress == Finished)
            db.exec(u"INSERT INTO CSToCustom (CompanyCode, SerialNo, NodeId, ToCustomDate, Total, RealFee, "
                    "Handler, State, ModifyUser, ModifyTime, ApproveUser, ApproveTime) "
                    "VALUES (?, ?, ?, ?, 800000, 800000, ?, '已完成', ?, ?, ?, ?)"_s,
                    {companyCode, serial, shop, accepted.addDays(2), user, user, now, user, now});
        if (progress == Finished)
            db.exec(u"INSERT INTO CSToCustomPay (CompanyCode, SerialNo, PayType, PayTotal) "
                    "VALUES (?, ?, '现金', 800000)"_s,
                    {companyCode, serial});
    }
    // Set inside the transaction and after the last sample, so the mark stands for a complete set.
    SetServerSetting(db, key, u"1"_s);
    tx.commit();
}

} // namespace after_sales

} // namespace kvo::server
