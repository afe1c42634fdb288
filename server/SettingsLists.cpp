// Credit limits, payment terms, assessment-price markups, stock-age ceilings and safety stock
// (ERP service), the figures beside them (sales and receivables of a customer, the last
// purchases, the stock behind a retail price), the picture links of products and the platform's
// picture catalogue (system service). Saving re-checks what protects the company's data: the
// right on the list, a partner that is a wholesale customer of the company, a product and a
// depot of the company, the depot's shop, and values above zero.

#include "server/SettingsLists.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "server/AccountData.h"
#include "server/BillEngine.h"
#include "server/ChangeRow.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <mutex>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace settings_lists {

// One schema step as a single SQL script. It has to run once, and before RetailAveragesStep and
// BalanceLimitStep: SQLite refuses a second CREATE TABLE or ADD COLUMN of the same name, and the
// two later steps drop views that are created here. PayOrder must exist already, since this step
// only adds columns to it.
const char* SchemaStep() {
    // Each settings table has its primary key on the company and the thing set, so there is one
    // value per partner or product, and one per shop, depot and product for StockAlert. The views
    // join the partner or product with an inner join, so a setting whose partner or product row is
    // gone is not listed; vStockAlert takes the shop and depot names by LEFT JOIN and keeps the
    // line with empty names. The two PayOrder columns carry the product and the catalogue product
    // of a picture order until LinkPaidPicture reads them.
    return R"SQL(
CREATE TABLE BalanceLimit (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  MaxBalance CURRENCY NOT NULL DEFAULT 0,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, PartnerId));

CREATE TABLE PartnerPayDays (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  PayDays INTEGER NOT NULL DEFAULT 7,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, PartnerId));

CREATE TABLE ProductInPrice (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  DiffPrice CURRENCY NOT NULL DEFAULT 0,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));

CREATE TABLE PeriodAlert (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  HighPeriod INTEGER NOT NULL DEFAULT 30,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));

CREATE TABLE StockAlert (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  DepotId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  LowQuantity INTEGER NOT NULL DEFAULT 1,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, NodeId, DepotId, ProductId));

CREATE TABLE ProductPicLink (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  CloudProductId GUID NOT NULL COLLATE NOCASE,
  SerialNo VARCHAR(40),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));

CREATE TABLE CloudProduct (
  ProductId GUID NOT NULL PRIMARY KEY COLLATE NOCASE,
  ProductType VARCHAR(30) NOT NULL,
  ProductBrand VARCHAR(30) NOT NULL,
  ProductName VARCHAR(60) NOT NULL,
  ShopProductName VARCHAR(100) NOT NULL,
  FuncParam TEXT);

CREATE TABLE CloudProductPic (
  ProductId GUID NOT NULL COLLATE NOCASE,
  Sequence INTEGER NOT NULL,
  Pic BLOB,
  PRIMARY KEY (ProductId, Sequence));

ALTER TABLE PayOrder ADD COLUMN ProductId GUID;
ALTER TABLE PayOrder ADD COLUMN CloudProductId GUID;

CREATE VIEW vBalanceLimit AS
  SELECT b.CompanyCode, b.PartnerId, p.AddressBookName AS PartnerName, b.MaxBalance, b.ModifyUser, b.ModifyTime,
         p.State
  FROM BalanceLimit b
  JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId;

CREATE VIEW vPartnerPayDays AS
  SELECT d.CompanyCode, d.PartnerId, p.AddressBookName AS PartnerName, d.PayDays, d.ModifyUser, d.ModifyTime,
         p.State
  FROM PartnerPayDays d
  JOIN AddressBook p ON p.CompanyCode = d.CompanyCode AND p.AddressBookId = d.PartnerId;

-- Per customer with a limit: wholesale deliveries less returns of the last 30 days, and all
-- deliveries less returns as the open receivable (no receipts are booked against them here).
CREATE VIEW vBalanceLimitHistory AS
  SELECT h.CompanyCode, h.PartnerId, h.PartnerName, h.Area, h.MaxBalance, h.SumSales,
         CAST(h.SumSales / 30 AS INTEGER) AS AvgSales, h.SumBalance,
         CASE WHEN h.SumSales > 0 THEN h.SumBalance * 30.0 / h.SumSales ELSE 0 END AS DSO, h.State
  FROM (SELECT b.CompanyCode, b.PartnerId, p.AddressBookName AS PartnerName, p.Area, b.MaxBalance, p.State,
               COALESCE((SELECT SUM(CASE io.BillType WHEN '批发出库单' THEN io.Total ELSE -io.Total END)
                         FROM InOut io
                         WHERE io.CompanyCode = b.CompanyCode AND io.PartnerId = b.PartnerId
                           AND io.State = '已完成' AND io.BillType IN ('批发出库单', '批发退货入库单')
                           AND io.BillDate >= date('now', 'localtime', '-30 days')), 0) AS SumSales,
               COALESCE((SELECT SUM(CASE io.BillType WHEN '批发出库单' THEN io.Total ELSE -io.Total END)
                         FROM InOut io
                         WHERE io.CompanyCode = b.CompanyCode AND io.PartnerId = b.PartnerId
                           AND io.State = '已完成' AND io.BillType IN ('批发出库单', '批发退货入库单')), 0)
                 AS SumBalance
        FROM BalanceLimit b
        JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId) h;

CREATE VIEW vProductInPrice AS
  SELECT x.CompanyCode, x.ProductId, p.ProductType, p.ProductBrand, p.ShopProductName, p.ProductCode,
         p.ProductUnit, p.ProductSubType, x.DiffPrice, x.ModifyUser, x.ModifyTime, p.State
  FROM ProductInPrice x
  JOIN Product p ON p.CompanyCode = x.CompanyCode AND p.ProductId = x.ProductId;

CREATE VIEW vPeriodAlert AS
  SELECT x.CompanyCode, x.ProductId, p.ProductType, p.ProductBrand, p.ShopProductName, p.ProductCode,
         p.ProductUnit, p.ProductSubType, x.HighPeriod, x.ModifyUser, x.ModifyTime, p.State
  FROM PeriodAlert x
  JOIN Product p ON p.CompanyCode = x.CompanyCode AND p.ProductId = x.ProductId;

CREATE VIEW vStockAlert AS
  SELECT a.CompanyCode, a.NodeId, n.AddressBookName AS NodeName, a.DepotId, d.DepotName, a.ProductId,
         p.ProductType, p.ProductBrand, p.ShopProductName, p.ProductCode, a.LowQuantity, a.ModifyTime,
         a.ModifyUser, p.State
  FROM StockAlert a
  JOIN Product p ON p.CompanyCode = a.CompanyCode AND p.ProductId = a.ProductId
  LEFT JOIN AddressBook n ON n.CompanyCode = a.CompanyCode AND n.AddressBookId = a.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = a.CompanyCode AND d.DepotId = a.DepotId;

-- The newest line of an approved purchase per product (ties: the later bill number).
CREATE VIEW vLastPurchase AS
  SELECT l.CompanyCode, l.ProductId, l.BillDate AS LastPurchaseDate, l.Price AS LastPurchasePrice
  FROM (SELECT io.CompanyCode, d.ProductId, io.BillDate, d.Price,
               ROW_NUMBER() OVER (PARTITION BY io.CompanyCode, d.ProductId
                                  ORDER BY io.BillDate DESC, io.SerialNo DESC, d.LineId DESC) AS Rank
        FROM InOut io
        JOIN InOutDtl d ON d.CompanyCode = io.CompanyCode AND d.SerialNo = io.SerialNo
        WHERE io.BillType = '采购入库单' AND io.State = '已完成') l
  WHERE l.Rank = 1;

-- A retail price with the stock behind it: quantity, average age, average cost and assessment
-- price, and the last purchase.
CREATE VIEW vProductRetailPriceHistory AS
  SELECT r.CompanyCode, r.ProductId, p.ProductType, p.ProductSubType, p.ProductBrand, p.ShopProductName,
         p.ProductCode, p.ProductUnit, r.HotLabel, r.SalePoint, r.ClickCount, r.O2OVisible, r.RetailPrice,
         r.MinRetailPrice,
         CASE WHEN s.Quantity > 0 THEN ROUND(s.Period * 1.0 / s.Quantity, 1) END AS AvgFirstInPeriod,
         s.Quantity AS InRemainQuantity, lp.LastPurchaseDate, lp.LastPurchasePrice,
         CASE WHEN s.Quantity > 0 THEN CAST(ROUND(s.FirstInTotal * 1.0 / s.Quantity / 100) * 100 AS INTEGER)
         END AS AvgFirstInPrice,
         CASE WHEN s.Quantity > 0 THEN CAST(ROUND(s.InTotal * 1.0 / s.Quantity / 100) * 100 AS INTEGER)
         END AS AvgInPrice,
         p.State
  FROM ProductRetailPrice r
  JOIN Product p ON p.CompanyCode = r.CompanyCode AND p.ProductId = r.ProductId
  LEFT JOIN (SELECT CompanyCode, ProductId, SUM(InRemainQuantity) AS Quantity,
                    SUM(FirstInPrice * InRemainQuantity) AS FirstInTotal, SUM(InPrice * InRemainQuantity) AS InTotal,
                    SUM(InRemainQuantity * CAST(julianday(date('now', 'localtime'))
                                                - julianday(date(FirstInBillDate)) AS INTEGER)) AS Period
             FROM StockIn WHERE InRemainQuantity > 0
             GROUP BY CompanyCode, ProductId) s
    ON s.CompanyCode = r.CompanyCode AND s.ProductId = r.ProductId
  LEFT JOIN vLastPurchase lp ON lp.CompanyCode = r.CompanyCode AND lp.ProductId = r.ProductId;
)SQL";
}

// The averages beside a retail price rounded half to even once from the exact quotient, as the
// client rounds the wholesale list's (SQLite's ROUND goes away from zero on halves).
const char* RetailAveragesStep() {
    // The view is dropped and created anew because SQLite cannot alter a view in place. Prices are
    // rounded to whole hundreds of the raw unit: a total of 1000 over 4 pieces is 1000 / 400 =
    // 2.5, which half to even makes 2, so 200, where ROUND made it 3, so 300. A product without
    // stock has no row in s, and its averages stay NULL.
    return R"SQL(
DROP VIEW vProductRetailPriceHistory;
CREATE VIEW vProductRetailPriceHistory AS
  SELECT r.CompanyCode, r.ProductId, p.ProductType, p.ProductSubType, p.ProductBrand, p.ShopProductName,
         p.ProductCode, p.ProductUnit, r.HotLabel, r.SalePoint, r.ClickCount, r.O2OVisible, r.RetailPrice,
         r.MinRetailPrice,
         CASE WHEN s.Quantity > 0 THEN MulDivHalfEven(s.Period, 10, s.Quantity) / 10.0 END AS AvgFirstInPeriod,
         s.Quantity AS InRemainQuantity, lp.LastPurchaseDate, lp.LastPurchasePrice,
         CASE WHEN s.Quantity > 0 THEN MulDivHalfEven(s.FirstInTotal, 1, s.Quantity * 100) * 100
         END AS AvgFirstInPrice,
         CASE WHEN s.Quantity > 0 THEN MulDivHalfEven(s.InTotal, 1, s.Quantity * 100) * 100
         END AS AvgInPrice,
         p.State
  FROM ProductRetailPrice r
  JOIN Product p ON p.CompanyCode = r.CompanyCode AND p.ProductId = r.ProductId
  LEFT JOIN (SELECT CompanyCode, ProductId, SUM(InRemainQuantity) AS Quantity,
                    SUM(FirstInPrice * InRemainQuantity) AS FirstInTotal, SUM(InPrice * InRemainQuantity) AS InTotal,
                    SUM(InRemainQuantity * CAST(julianday(date('now', 'localtime'))
                                                - julianday(date(FirstInBillDate)) AS INTEGER)) AS Period
             FROM StockIn WHERE InRemainQuantity > 0
             GROUP BY CompanyCode, ProductId) s
    ON s.CompanyCode = r.CompanyCode AND s.ProductId = r.ProductId
  LEFT JOIN vLastPurchase lp ON lp.CompanyCode = r.CompanyCode AND lp.ProductId = r.ProductId;
)SQL";
}

// Per customer with a limit: wholesale deliveries less returns of the last 30 days, and what he
// owes as the receivable ledger holds it (every open line, receipts and advances taken off).
const char* BalanceLimitStep() {
    // Only SumBalance differs from the view this replaces; it is now summed from the IncBalance
    // lines of the partner. DSO is the days of sales the debt stands for: 20000 owed against 30000
    // sold in the period gives 20000 * 30 / 30000 = 20. Returns can bring SumSales to zero or
    // below, and DSO is then 0 instead of a division by zero or a negative number of days.
    return R"SQL(
DROP VIEW vBalanceLimitHistory;
CREATE VIEW vBalanceLimitHistory AS
  SELECT h.CompanyCode, h.PartnerId, h.PartnerName, h.Area, h.MaxBalance, h.SumSales,
         CAST(h.SumSales / 30 AS INTEGER) AS AvgSales, h.SumBalance,
         CASE WHEN h.SumSales > 0 THEN h.SumBalance * 30.0 / h.SumSales ELSE 0 END AS DSO, h.State
  FROM (SELECT b.CompanyCode, b.PartnerId, p.AddressBookName AS PartnerName, p.Area, b.MaxBalance, p.State,
               COALESCE((SELECT SUM(CASE io.BillType WHEN '批发出库单' THEN io.Total ELSE -io.Total END)
                         FROM InOut io
                         WHERE io.CompanyCode = b.CompanyCode AND io.PartnerId = b.PartnerId
                           AND io.State = '已完成' AND io.BillType IN ('批发出库单', '批发退货入库单')
                           AND io.BillDate >= date('now', 'localtime', '-30 days')), 0) AS SumSales,
               COALESCE((SELECT SUM(i.IncRemainTotal) FROM IncBalance i
                         WHERE i.CompanyCode = b.CompanyCode AND i.BalanceType = '应收账款'
                           AND i.PartnerId = b.PartnerId), 0) AS SumBalance
        FROM BalanceLimit b
        JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId) h;
)SQL";
}

namespace {

void declareViewTypes() {
    // The declarations belong to the process, not to one server, so registering the methods for a
    // second server in the same process must not repeat them. call_once also makes a second thread
    // wait until the first has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        // SQLite reports no declared type for a column that is an expression, such as SumSales or
        // DSO, so the types are given here by view and column name. The names must stay equal to
        // those in the view's SELECT.
        DeclareViewColumnTypes(u"vBalanceLimitHistory"_s, {{u"PartnerName"_s, u"VARCHAR(60)"_s},
                                                           {u"Area"_s, u"VARCHAR(30)"_s},
                                                           {u"MaxBalance"_s, u"CURRENCY"_s},
                                                           {u"SumSales"_s, u"CURRENCY"_s},
                                                           {u"AvgSales"_s, u"CURRENCY"_s},
                                                           {u"SumBalance"_s, u"CURRENCY"_s},
                                                           {u"DSO"_s, u"DOUBLE"_s},
                                                           {u"PartnerId"_s, u"GUID"_s},
                                                           {u"State"_s, u"VARCHAR(10)"_s}});
        DeclareViewColumnTypes(u"vLastPurchase"_s, {{u"ProductId"_s, u"GUID"_s},
                                                    {u"LastPurchaseDate"_s, u"DATETIME"_s},
                                                    {u"LastPurchasePrice"_s, u"BCD"_s}});
        // Only the computed columns and those passed on from vLastPurchase are listed; the ones
        // taken straight from Product and ProductRetailPrice, such as RetailPrice, are not.
        DeclareViewColumnTypes(u"vProductRetailPriceHistory"_s, {{u"AvgFirstInPeriod"_s, u"DOUBLE"_s},
                                                                 {u"InRemainQuantity"_s, u"INTEGER"_s},
                                                                 {u"LastPurchaseDate"_s, u"DATETIME"_s},
                                                                 {u"LastPurchasePrice"_s, u"BCD"_s},
                                                                 {u"AvgFirstInPrice"_s, u"BCD"_s},
                                                                 {u"AvgInPrice"_s, u"BCD"_s}});
    });
}

void requireProduct(CallContext& c, const QString& productId) {
    // The statement has two placeholders and only the product id is given here; the company comes
    // from the call's context, so a product of another company counts as not found.
    if (!exists(c, u"SELECT 1 FROM Product WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s,
                {productId}))
        throw EKvoError(u"没有找到商品"_s);
}

// One kept value per partner or product.
struct KeptValue {
    // Names the right that checkKept asks for, and opens the refusal of a duplicate.
    const char16_t* module;   // the permission module
    // Put into SQL text as an identifier, so it must come from the constant rows in
    // RegisterSettingsListMethods and not from a request. It also names the service methods: "Get"
    // or "Set" followed by the table.
    const char16_t* table;    // the stored rows
    // Read by the Get method only; saving goes to the table, as the view's joined names are not
    // stored there.
    const char16_t* view;     // rows with their names
    // Also chooses the check of the id in checkKept: PartnerId is looked up among the wholesale
    // customers, anything else as a product.
    const char16_t* key;      // PartnerId or ProductId
    const char16_t* value;    // the kept value
    const char16_t* label;    // its label
    // Chooses the rule for the value: a money range with a floor above zero, or a whole number
    // from 1 to 10000.
    bool money;               // CURRENCY, else INTEGER
    const char16_t* positive; // the refusal of a value not above zero
};

// Runs for each change of a save to one of the four tables described by a KeptValue, and refuses
// by throwing. The right is asked first, so a user without it learns nothing about which partners,
// products or rows exist.
void checkKept(const KeptValue& k, CallContext& c, const DeltaSet& d, DeltaChange& change) {
    c.requireErpRight(QString::fromUtf16(k.module),
                      change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s);
    ChangeRow row(d, change);
    // A delete needs the right and nothing more. Checking its partner or product as well would
    // keep a user from removing the setting of one that no longer qualifies.
    if (row.isDelete()) return;
    // An update refers to a row already kept, which is read by its key before the checks below
    // take values from the change; an insert has no such row.
    if (!row.isInsert()) row.readStored(c, QString::fromUtf16(k.table), {k.key});
    const QString id = row.text(k.key);
    const QString label = QString::fromUtf16(k.label);
    // The key is wrapped in a QStringView so that the text is compared; two char16_t pointers
    // would compare by address.
    if (QStringView(k.key) == u"PartnerId") {
        if (!exists(c,
                    u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                    "AND AddressBookType = '下游批发商'"_s,
                    {id}))
            throw EKvoError(u"没有找到下游批发商"_s);
    } else {
        requireProduct(c, id);
    }
    // Asked for inserts only, as an update would find its own row. The primary key would stop the
    // duplicate too, but with a database error; this refusal tells the user to open the list
    // again, for instance when a colleague has added the same partner meanwhile.
    if (row.isInsert() && exists(c,
                                 u"SELECT 1 FROM %1 WHERE CompanyCode = ? AND %2 = ? COLLATE NOCASE"_s.arg(
                                     QString::fromUtf16(k.table), QString::fromUtf16(k.key)),
                                 {id}))
        throw EKvoError(QString::fromUtf16(k.module) + u"已存在，请重新打开后再保存"_s);
    if (k.money) {
        RequireMoneyRange(row, k.value, label);
        // A value that is missing counts as zero through value_or and is refused like a zero.
        if (MoneyOf(row.value(k.value)).value_or(Currency()) <= Currency())
            throw EKvoError(QString::fromUtf16(k.positive));
    } else {
        // toLongLong gives 0 for an empty or unreadable value, so such input ends at the last of
        // the three tests. For example -1 is refused as below zero, 10001 as too large and 0 with
        // the row's own message, while 1 and 10000 pass.
        const qlonglong v = row.value(k.value).toLongLong();
        if (v < 0) throw EKvoError(label + u" 不能小于零"_s);
        if (v > 10000) throw EKvoError(label + u" 数值太大"_s);
        if (v <= 0) throw EKvoError(QString::fromUtf16(k.positive));
    }
}

// The counterpart of checkKept for a setting keyed by shop, depot and product, which a KeptValue
// with its single key cannot describe. The order is the same: the right, the way out for a delete,
// the stored row of an update, then the ids and the value.
void checkStockAlert(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    c.requireErpRight(u"安全库存"_s, change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s);
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    if (!row.isInsert()) row.readStored(c, u"StockAlert"_s, {u"NodeId", u"DepotId", u"ProductId"});
    // The shop needs no lookup of its own here: the Depot query below accepts only a depot of this
    // company whose NodeId is the line's shop.
    requireProduct(c, row.text(u"ProductId"));
    // The depot must be one of the line's shop.
    if (!exists(c,
                u"SELECT 1 FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE AND NodeId = ? "
                "COLLATE NOCASE"_s,
                {row.text(u"DepotId"), row.text(u"NodeId")}))
        throw EKvoError(u"门店没有仓库"_s);
    // Unlike the values in checkKept, a warning level of 0 is accepted, and an empty one reads as
    // 0. The range that passes is 0 to 10000.
    const qlonglong v = row.value(u"LowQuantity").toLongLong();
    if (v < 0) throw EKvoError(u"警戒线 不能小于零"_s);
    if (v > 10000) throw EKvoError(u"警戒线 数值太大"_s);
}

// ------------------------------------------------------------------------------- pictures

void newPayProductPic(CallContext& c) {
    // Places an order for linking a catalogue product's pictures to a product of the company.
    // Nothing is linked yet: the order is stored unpaid with both ids, the caller gets its number
    // and payment URL, and LinkPaidPicture makes the link from the stored ids once the order is
    // marked paid.
    const Session& s = c.session();
    SessionEmployee(c.db(), s);
    const QString productId = c.text(u"ProductId").trimmed();
    const QString cloudId = c.text(u"CloudProductId").trimmed();
    requireProduct(c, productId);
    if (!c.db()
             .scalar(u"SELECT 1 FROM CloudProduct WHERE ProductId = ? COLLATE NOCASE"_s, {cloudId})
             .isValid())
        throw EKvoError(u"图库中没有这个商品"_s);
    // One row with a picture in it is enough; rows whose Pic is NULL do not count. Without this
    // test a user could pay for a catalogue product that has nothing to show.
    if (!c.db()
             .scalar(
                 u"SELECT 1 FROM CloudProductPic WHERE ProductId = ? COLLATE NOCASE AND Pic IS NOT NULL"_s,
                 {cloudId})
             .isValid())
        throw EKvoError(u"当前商品还未上传图片，请稍后再试"_s);
    const QString note = c.text(u"Note").trimmed();
    if (note.size() > 2000) throw EKvoError(u"备注太长，最多2000个字符"_s);
    // Asked before the INSERT, so the count of the user's unpaid orders does not include the one
    // about to be made.
    accounts::RequireOrderRoom(c.db(), s.companyCode, s.employeeName,
                               c.server().options().limits.stores.unpaidOrdersPerUser);
    // Taken once, so that the time inside the serial number and AppendTime agree.
    const QDateTime now = QDateTime::currentDateTime();
    // Gives two hex digits per random byte, hence hex(3) is 6 characters long and hex(12) is 24.
    // bounded(256) excludes its upper end, so each byte is 0 to 255.
    auto hex = [](int bytes) {
        QByteArray b(bytes, '\0');
        for (char& ch : b)
            ch = char(QRandomGenerator::system()->bounded(256));
        return QString::fromLatin1(b.toHex());
    };
    // Made of 3 letters, 14 digits of time and 6 hex digits, 23 characters in all, which fits the
    // 40 of ProductPicLink.SerialNo. The random part tells apart orders placed within the same
    // second.
    const QString serial = u"PIC"_s + now.toString(u"yyyyMMddHHmmss"_s) + hex(3);
    const QString url = u"weixin://wxpay/bizpayurl?pr="_s + hex(12);
    // Total is the same constant that GetProductPicCost answers, so the price a client shows is
    // the price ordered.
    c.db().exec(
        u"INSERT INTO PayOrder (SerialNo, CompanyCode, BillType, EmployeeName, Quantity, Total, Url, Note, "
        "Paid, AppendTime, ProductId, CloudProductId) VALUES (?, ?, '商品图片服务订单', ?, 1, ?, ?, ?, 0, ?, ?, ?)"_s,
        {serial, s.companyCode, s.employeeName, PicCostRaw, url, note, now, productId, cloudId});
    c.addOut(u"SerialNo"_s, toSoap(serial));
    c.addOut(u"Url"_s, toSoap(url));
}

void pictureBlob(CallContext& c) {
    // The size asked for is brought into 1 to 4000 instead of being refused: 0 or a negative width
    // becomes 1, and 9000 becomes 4000. This bounds the image that FittedJpeg is asked to make.
    const int maxWidth = qBound(1, c.integer(u"MaxWidth"), 4000);
    const int maxHeight = qBound(1, c.integer(u"MaxHeight"), 4000);
    const QVariant pic = c.db().scalar(
        u"SELECT Pic FROM CloudProductPic WHERE ProductId = ? COLLATE NOCASE AND Sequence = ?"_s,
        {c.text(u"ProductId").trimmed(), c.integer(u"Sequence")});
    const QByteArray jpeg = pic.toByteArray();
    // An unknown product, an unknown sequence and a row with no picture all come out as empty
    // bytes. They are answered as an empty result, not an error, and never reach the JPEG scaling.
    if (jpeg.isEmpty()) {
        c.setResult(toSoap(QByteArray()));
        return;
    }
    c.setResult(toSoap(PackBytes(FittedJpeg(jpeg, maxWidth, maxHeight))));
}

} // namespace

// Completes what newPayProductPic began. The query accepts only a paid order of the picture type,
// so for any other serial number the call does nothing.
void LinkPaidPicture(ServerDb& db, const QString& serialNo) {
    Statement st(db, u"SELECT CompanyCode, ProductId, CloudProductId FROM PayOrder WHERE SerialNo = ? AND "
                     "BillType = '商品图片服务订单' AND Paid = 1"_s);
    st.bind(serialNo);
    if (!st.next() || st.text(1).isEmpty() || st.text(2).isEmpty()) return;
    // A product has at most one link per company, so a later paid order for the same product
    // replaces the earlier one. Running this twice for one order leaves the same link and only
    // renews ModifyTime.
    db.exec(u"INSERT INTO ProductPicLink (CompanyCode, ProductId, CloudProductId, SerialNo, ModifyTime) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (CompanyCode, ProductId) DO UPDATE SET "
            "CloudProductId = excluded.CloudProductId, SerialNo = excluded.SerialNo, "
            "ModifyTime = excluded.ModifyTime"_s,
            {st.text(0), st.text(1), st.text(2), serialNo, QDateTime::currentDateTime()});
}

namespace {

// A figure a refusal names, " 87.65", or nothing for a user who may not view it: the rule still
// speaks, the figure stays where its right keeps it.
QString shownFigure(const Currency& figure, bool visible) {
    // The leading space belongs to the figure, so the refusal texts put their placeholder right
    // after the word before it and show no gap when the figure is withheld.
    return visible ? u' ' + figure.toString(2) : QString();
}

// Whether the caller may view any of the modules (查看) under which a figure is read.
bool viewsAny(BillContext& c, std::initializer_list<QString> modules) {
    for (const QString& module : modules)
        if (c.call.hasErpRight(module, u"CanBrowse"_s)) return true;
    return false;
}

} // namespace

// Refuses, by throwing, a wholesale or retail delivery with a line priced below the product's
// floor, unless the caller holds the approval right for floor prices. The first such line ends the
// check, so the message names one product even when several are too cheap. Bills of other types
// pass untouched.
void CheckMinimumPrices(BillContext& c, const Bill& bill) {
    const QString billType = bill.head.text(u"BillType"_s);
    QString table, column, label, priceList;
    if (billType == u"批发出库单") {
        table = u"ProductTradePrice"_s, column = u"MinTradePrice"_s, label = u"最低批发价"_s;
        priceList = u"批发价"_s;
    } else if (billType == u"零售出库单") {
        table = u"ProductRetailPrice"_s, column = u"MinRetailPrice"_s, label = u"最低零售价"_s;
        priceList = u"零售价"_s;
    } else {
        return;
    }
    // The row of the product's id as stored first (the key serves it), else one written in other letters.
    Statement floor(
        c.db(), u"SELECT %2 FROM %1 WHERE CompanyCode = ?1 AND ProductId = ?2 UNION ALL "
                "SELECT %2 FROM %1 WHERE CompanyCode = ?1 AND ProductId = ?2 COLLATE NOCASE LIMIT 1"_s.arg(
                    table, column));
    // The outer optional says whether the right was asked yet, the inner one holds the refusal if
    // there is one. A bill with no line below its floor therefore never asks for the right, and
    // one with many asks once.
    std::optional<std::optional<QString>> refusal; // asked once, at the first line below its floor
    for (const BillRow& line : bill.linesOf()) {
        // The statement is prepared once and used for every line; it has to be reset before new
        // values can be bound. The numbered placeholders ?1 and ?2 appear in both halves of the
        // UNION, so two values are enough.
        floor.reset();
        floor.bindAll({c.company, line.text(u"ProductId"_s)});
        if (!floor.next()) continue;
        const Currency least = Currency::fromRaw(floor.integer(0));
        const Currency price = line.money(u"Price"_s);
        // A floor of zero or less means none is set, and a price equal to the floor is allowed.
        // With a floor of 100.00, a price of 100.00 passes and 99.99 goes on to the question of
        // the right.
        if (least <= Currency() || price >= least) continue;
        if (!refusal) {
            const Session& s = c.call.session();
            refusal = ErpRightRefusal(c.db(), s, SessionEmployee(c.db(), s), u"最低价"_s, u"CanApprove"_s,
                                      bill.head.text(c.family.nodeField));
        }
        // Returning here skips the remaining lines too, because the right was asked for the bill's
        // shop as a whole and covers them all.
        if (!*refusal) return;
        // The floor is a figure of its price list.
        throw EKvoError(u"商品 %1 的销售价格 %2 低于%3%4，只有具备【最低价审核权限】的账号才能审核该%5"_s.arg(
            FindProduct(c, line.text(u"ProductId"_s)).productCode, price.toString(2), label,
            shownFigure(least, viewsAny(c, {priceList})), billType));
    }
}

// Refuses, by throwing, a wholesale delivery that would take the customer's debt past his credit
// limit. It adds the bill's own amount to the ledger's balance, so it has to run before the bill
// is booked there; afterwards the bill would count twice.
void CheckCreditLimit(BillContext& c, const Bill& bill) {
    if (bill.head.text(u"BillType"_s) != u"批发出库单") return;
    const QString partner = bill.head.text(u"PartnerId"_s);
    // A customer without a row gives an empty value, which reads as 0 and so as no limit. The id
    // needs no COLLATE here, since the column of BalanceLimit is declared NOCASE.
    const Currency limit = Currency::fromRaw(
        c.db()
            .scalar(u"SELECT MaxBalance FROM BalanceLimit WHERE CompanyCode = ? AND PartnerId = ?"_s,
                    {c.company, partner})
            .toLongLong());
    if (limit <= Currency()) return;
    // What the bill books as owed, as the receivable ledger will hold it.
    Currency unpaid;
    // Each line is rounded by itself before it is added; rounding only the sum could differ in the
    // last place from lines booked one by one.
    for (const BillRow& line : bill.linesOf())
        unpaid += (line.money(u"Price"_s) * Currency::fromInt(line.integer(u"Quantity"_s))).rounded(4);
    const Currency owed = Currency::fromRaw(
        c.db()
            .scalar(u"SELECT COALESCE(SUM(IncRemainTotal), 0) FROM IncBalance WHERE CompanyCode = ? "
                    "AND BalanceType = ? COLLATE NOCASE AND PartnerId = ?"_s,
                    {c.company, Receivable, partner})
            .toLongLong());
    // Reaching the limit exactly is allowed. With a limit of 10000.00 and 9000.00 owed, a bill of
    // 1000.00 passes and one of 1000.01 is refused.
    if (owed + unpaid <= limit) return;
    const QString name =
        c.db()
            .scalar(u"SELECT AddressBookName FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? "
                    "COLLATE NOCASE"_s,
                    {c.company, partner})
            .toString();
    // What he owes is read on the receivables page, his limit there, on its own page and beside
    // the customer on a wholesale order; the bill's own amount is the approver's to see.
    const QString owedText = viewsAny(c, {u"应收账款"_s}) ? u" %1 "_s.arg(owed.toString(2)) : QString();
    // All four texts go into one arg call, which fills the places in a single pass; in chained
    // calls a "%2" inside a partner's name would be taken for a placeholder.
    throw EKvoError(u"往来单位“%1”的应收账款%2加上本单金额 %3 超过了信用额度%4，不能审核该批发出库单"_s.arg(
        name, owedText, unpaid.toString(2),
        shownFigure(limit, viewsAny(c, {u"信用额度"_s, u"下游批发商"_s, u"应收账款"_s}))));
}

} // namespace settings_lists

void RegisterSettingsListMethods(KvoServer& server) {
    using namespace settings_lists;
    // Comes before the queries over these views are added below.
    declareViewTypes();
    // Static because the check of each save keeps a reference to its row, and is called long after
    // this function has returned.
    static const KeptValue kept[] = {
        {.module = u"信用额度",
         .table = u"BalanceLimit",
         .view = u"vBalanceLimit",
         .key = u"PartnerId",
         .value = u"MaxBalance",
         .label = u"信用额度",
         .money = true,
         .positive = u"信用额度必须大于零"},
        {.module = u"账期",
         .table = u"PartnerPayDays",
         .view = u"vPartnerPayDays",
         .key = u"PartnerId",
         .value = u"PayDays",
         .label = u"账期",
         .money = false,
         .positive = u"账期必须大于零"},
        {.module = u"考核价",
         .table = u"ProductInPrice",
         .view = u"vProductInPrice",
         .key = u"ProductId",
         .value = u"DiffPrice",
         .label = u"加价",
         .money = true,
         .positive = u"加价必须大于零"},
        {.module = u"滞销库龄",
         .table = u"PeriodAlert",
         .view = u"vPeriodAlert",
         .key = u"ProductId",
         .value = u"HighPeriod",
         .label = u"库龄上限",
         .money = false,
         .positive = u"库龄上限必须大于零"},
    };
    // Each row yields a pair of ERP methods. The first gives GetBalanceLimit, reading
    // vBalanceLimit, and SetBalanceLimit, writing BalanceLimit through checkKept.
    for (const KeptValue& k : kept) {
        const QString table = QString::fromUtf16(k.table);
        const QString key = QString::fromUtf16(k.key);
        QuerySpec read;
        read.source = QString::fromUtf16(k.view);
        read.keyFields = {key};
        // These columns come from the joined partner or product and do not exist in the settings
        // table, so they are shown but not saved. A column added to one of the views by a join
        // belongs in this list as well.
        read.readOnlyFields = key == u"PartnerId"
                                  ? QStringList{u"PartnerName"_s, u"State"_s}
                                  : u"ProductType,ProductBrand,ShopProductName,ProductCode,ProductUnit,"
                                    "ProductSubType,State"_s.split(u',');
        read.selectParam.clear();
        read.orderBy = key == u"PartnerId" ? u"PartnerName"_s : u"ProductCode"_s;
        // A markup is a figure of the assessment price.
        if (table == u"ProductInPrice") read.figureRights = {{u"考核价"_s, {QString::fromUtf16(k.value)}}};
        AddQueryMethod(server, Erp, u"Get"_s + table, read);

        ApplySpec save;
        save.table = table;
        save.keyFields = {key};
        // Captures the row by reference, which relies on kept being static; the module name below
        // is copied instead.
        save.check = [&k](CallContext& c, const DeltaSet& d, DeltaChange& ch) { checkKept(k, c, d, ch); };
        save.module = [module = QString::fromUtf16(k.module)](CallContext&) { return module; };
        // Reading and saving share one list of figure rights, so the markup is guarded the same
        // way in both directions.
        save.figureRights = read.figureRights;
        AddApplyMethod(server, Erp, u"Set"_s + table, save);
    }

    QuerySpec alerts;
    alerts.source = u"vStockAlert"_s;
    alerts.keyFields = {u"NodeId"_s, u"DepotId"_s, u"ProductId"_s};
    alerts.readOnlyFields =
        u"NodeName,DepotName,ProductType,ProductBrand,ShopProductName,ProductCode,State"_s.split(u',');
    alerts.selectParam.clear();
    alerts.orderBy = u"ProductCode,NodeName,DepotName"_s;
    AddQueryMethod(server, Erp, u"GetStockAlert"_s, alerts);
    ApplySpec saveAlerts;
    saveAlerts.table = u"StockAlert"_s;
    saveAlerts.keyFields = {u"NodeId"_s, u"DepotId"_s, u"ProductId"_s};
    // Ties the shop and the depot of a line to the save's reference rules; that the depot belongs
    // to that very shop is left to checkStockAlert.
    saveAlerts.references = {ShopReference(u"NodeId"_s), DepotReference(u"DepotId"_s)};
    saveAlerts.check = checkStockAlert;
    saveAlerts.module = [](CallContext&) { return u"安全库存"_s; };
    AddApplyMethod(server, Erp, u"SetStockAlert"_s, saveAlerts);

    QuerySpec history;
    history.source = u"vBalanceLimitHistory"_s;
    history.selectParam.clear();
    history.orderBy = u"PartnerName"_s;
    // Used here only to demand the view right before the query runs; it adds no condition and no
    // value to the filter.
    history.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) {
        c.requireErpRight(u"信用额度"_s, u"CanBrowse"_s);
    };
    AddQueryMethod(server, Erp, u"GetBalanceLimitHistory"_s, history);

    // The last purchase prices are cost figures.
    QuerySpec last;
    last.source = u"vLastPurchase"_s;
    last.selectParam.clear();
    last.orderBy = u"ProductId"_s;
    // The cost price right is required for the whole list, whereas the retail history below
    // carries the same purchase figures as single columns under that right.
    last.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) {
        c.requireErpRight(u"成本价"_s, u"CanBrowse"_s);
    };
    AddQueryMethod(server, Erp, u"GetLastPurchase"_s, last);

    // The retail price list for the holders of its view right; the figures beside a price a user
    // may not view come empty.
    QuerySpec retailHistory;
    retailHistory.source = u"vProductRetailPriceHistory"_s;
    retailHistory.selectParam.clear();
    retailHistory.orderBy = u"ProductCode"_s;
    // Maps a right to the view columns it opens; the names must match those of
    // vProductRetailPriceHistory. The date of the last purchase goes with its price under the cost
    // right, and the average assessment price has a right of its own.
    retailHistory.figureRights = {
        {u"实时库存"_s, {u"InRemainQuantity"_s}},
        {u"成本价"_s, {u"AvgFirstInPrice"_s, u"LastPurchaseDate"_s, u"LastPurchasePrice"_s}},
        {u"考核价"_s, {u"AvgInPrice"_s}}};
    retailHistory.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) {
        c.requireErpRight(u"零售价"_s, u"CanBrowse"_s);
    };
    AddQueryMethod(server, Erp, u"GetProductRetailPriceHistory"_s, retailHistory);

    // There is no Set method beside this one: the links are written by LinkPaidPicture, from paid
    // orders.
    QuerySpec links;
    links.source = u"ProductPicLink"_s;
    links.selectParam.clear();
    links.orderBy = u"ProductId"_s;
    AddQueryMethod(server, Erp, u"GetProductPicLink"_s, links);

    // The platform's catalogue: no login, no company.
    QuerySpec cloud;
    cloud.source = u"CloudProduct"_s;
    // CloudProduct has no CompanyCode column that a filter by company could use.
    cloud.companyScoped = false;
    cloud.needsLogin = false;
    cloud.orderBy = u"ProductType,ProductBrand,ProductName,ShopProductName"_s;
    AddQueryMethod(server, Sys, u"GetCloudProduct"_s, cloud);
    server.addDeclaredMethod(
        Sys, u"GetCloudProductPicCount"_s,
        [](CallContext& c) {
            // Answers the highest sequence number, not the number of rows, and 0 for a product
            // without pictures. With the sequences 1, 2 and 4 the answer is 4, and asking
            // GetCloudProductPicBlob for 3 then gives empty bytes.
            const QVariant n = c.db().scalar(
                u"SELECT COALESCE(MAX(Sequence), 0) FROM CloudProductPic WHERE ProductId = ? COLLATE NOCASE"_s,
                {c.text(u"ProductId").trimmed()});
            c.setResult(toSoap(int(n.toLongLong())));
        },
        MethodAccess::Read);
    server.addDeclaredMethod(Sys, u"GetCloudProductPicBlob"_s, pictureBlob, MethodAccess::Read);
    // Not declared as a read like its neighbours, because it inserts an order.
    server.addDeclaredMethod(Sys, u"NewPayProductPic"_s, newPayProductPic);
    server.addDeclaredMethod(
        Sys, u"GetProductPicCost"_s,
        [](CallContext& c) { c.setResult(toSoap(Currency::fromRaw(PicCostRaw))); }, MethodAccess::Read);
}

} // namespace kvo::server
