/*
 * Keeps the shop's retail sales and returns and its service sales and returns: the schema step for
 * their tables, the checks on a bill, what approval and un-approval move, and the WeChat
 * collections taken against a bill. The bill engine calls in through the hooks set at
 * registration: a bill is checked when saved and may still lack money, and approval checks it
 * again with the full amount required before moving stock, member money, rebates, the linked order
 * and the day's takings. Un-approval undoes those from the records approval wrote. A collection
 * runs beside this: a clerk opens it on an unapproved bill, the provider's notice pays or closes
 * it, and the clerk asks for the outcome. The two paths share PayO2OIndent and the pay lines, so
 * an open collection blocks approval, and an open or paid one blocks deletion.
 */
#include "server/RetailBills.h"

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/CompanyData.h"
#include "server/IncomeBills.h"
#include "server/IndentBills.h"
#include "server/KvoServer.h"
#include "server/MemberBills.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/SettingsLists.h"
#include "server/SmsData.h"
#include "server/StockBook.h"
#include "server/TillRebates.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace retail_bills {

// Order matters within the step: vPay reads RetailPay, so it goes first, the old pay lines are
// copied in rowid order before their table is dropped, and the views are created once the new
// table bears the old name. The states and the pay type written as literals in the index and the
// triggers must stay equal to the constants the C++ code binds, or the database and the code would
// disagree on which collections count.
const char* SchemaStep() {
    // The marks {LineKey} and {BillKey} stand for the key columns, CompanyCode, SerialNo and
    // LineId among them, which the views and indexes name but no column list here spells out. The
    // string is static because the caller gets a pointer into it, which must outlive the call.
    static const std::string step = bill_schema::BillSql(R"SQL(
-- The pay lines get line ids, as every line set the bill engine keeps has them.
DROP VIEW IF EXISTS vPay;
CREATE TABLE RetailPayLines (
  {LineKey},
  PayType VARCHAR(30) NOT NULL,
  PayTotal BCD NOT NULL);
INSERT INTO RetailPayLines (CompanyCode, SerialNo, PayType, PayTotal)
  SELECT CompanyCode, SerialNo, PayType, PayTotal FROM RetailPay ORDER BY rowid;
DROP TABLE RetailPay;
ALTER TABLE RetailPayLines RENAME TO RetailPay;
CREATE UNIQUE INDEX RetailPayKey ON RetailPay (CompanyCode, SerialNo, PayType);
CREATE VIEW vPay AS
  SELECT r.CompanyCode, r.NodeId, n.AddressBookName AS NodeName, r.BillDate, r.SerialNo, r.BillType,
         r.CustomName, r.MemberId, m.Mobile, m.MemberName, r.Handler, r.ModifyUser, r.Total, r.Debt,
         y.PayType, y.PayTotal, r.Note, r.State
  FROM Retail r
  LEFT JOIN RetailPay y ON y.CompanyCode = r.CompanyCode AND y.SerialNo = r.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = r.CompanyCode AND n.AddressBookId = r.NodeId
  LEFT JOIN Member m ON m.CompanyCode = r.CompanyCode AND m.MemberId = r.MemberId
  WHERE r.State <> '未审核';

CREATE VIEW vRetail AS
  SELECT r.CompanyCode, r.IndentSerialNo, r.SerialNo, r.BillType, r.BillDate, r.NodeId, r.CustomName, r.Debt,
         r.Total, r.Handler, r.Note, r.State, r.ModifyTime, r.ModifyUser, r.ApproveTime, r.ApproveUser,
         n.AddressBookName AS NodeName, r.FreightCompanyName, r.FreightSerialNo, r.MemberId, m.Mobile
  FROM Retail r
  LEFT JOIN AddressBook n ON n.CompanyCode = r.CompanyCode AND n.AddressBookId = r.NodeId
  LEFT JOIN Member m ON m.CompanyCode = r.CompanyCode AND m.MemberId = r.MemberId;
CREATE VIEW vRetailDtl AS
  SELECT d.CompanyCode, d.LineId, p.ProductType, p.ShopProductName, t.DepotName, p.ProductCode, p.ProductUnit,
         d.Quantity, d.Price, d.UniqueCode, d.DepotId, d.ProductId, d.SerialNo, d.Remark
  FROM RetailDtl d
  LEFT JOIN Product p ON p.CompanyCode = d.CompanyCode AND p.ProductId = d.ProductId
  LEFT JOIN Depot t ON t.CompanyCode = d.CompanyCode AND t.DepotId = d.DepotId;
CREATE VIEW vRetailPay AS
  SELECT CompanyCode, LineId, SerialNo, PayType, PayTotal FROM RetailPay;

CREATE TABLE VirtualSales (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  CustomName VARCHAR(60),
  Total BCD NOT NULL DEFAULT 0,
  Handler VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyTime DATETIME,
  ModifyUser VARCHAR(30),
  ApproveTime DATETIME,
  ApproveUser VARCHAR(30),
  MemberId GUID COLLATE NOCASE,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX VirtualSalesByDate ON VirtualSales (CompanyCode, BillDate);
CREATE TABLE VirtualSalesDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  Quantity INTEGER NOT NULL,
  Price BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX VirtualSalesDtlKey ON VirtualSalesDtl (CompanyCode, SerialNo, ProductId);
CREATE TABLE VirtualSalesPay (
  {LineKey},
  PayType VARCHAR(30) NOT NULL,
  PayTotal BCD NOT NULL);
CREATE UNIQUE INDEX VirtualSalesPayKey ON VirtualSalesPay (CompanyCode, SerialNo, PayType);
CREATE VIEW vVirtualSales AS
  SELECT v.CompanyCode, v.SerialNo, v.BillType, v.BillDate, v.NodeId, v.CustomName, v.Total, v.Handler, v.Note,
         v.State, v.ModifyTime, v.ModifyUser, v.ApproveTime, v.ApproveUser, n.AddressBookName AS NodeName,
         v.MemberId, m.Mobile
  FROM VirtualSales v
  LEFT JOIN AddressBook n ON n.CompanyCode = v.CompanyCode AND n.AddressBookId = v.NodeId
  LEFT JOIN Member m ON m.CompanyCode = v.CompanyCode AND m.MemberId = v.MemberId;
CREATE VIEW vVirtualSalesDtl AS
  SELECT d.CompanyCode, d.LineId, p.ProductType, p.ShopProductName, p.ProductCode, d.Quantity, d.Price,
         d.ProductId, d.SerialNo, d.Remark
  FROM VirtualSalesDtl d
  LEFT JOIN VirtualProduct p ON p.CompanyCode = d.CompanyCode AND p.ProductId = d.ProductId;
CREATE VIEW vVirtualSalesPay AS
  SELECT CompanyCode, LineId, SerialNo, PayType, PayTotal FROM VirtualSalesPay;

DROP VIEW IF EXISTS vVirtualBill;
CREATE VIEW vVirtualBill AS
  SELECT v.CompanyCode, v.BillDate, v.BillType, v.SerialNo, v.NodeId, n.AddressBookName AS NodeName,
         v.CustomName, m.Mobile, p.ShopProductName, p.ProductCode, v.Total, v.Handler, d.Remark, v.Note, v.State,
         v.ModifyUser
  FROM VirtualSales v
  JOIN VirtualSalesDtl d ON d.CompanyCode = v.CompanyCode AND d.SerialNo = v.SerialNo
  LEFT JOIN VirtualProduct p ON p.CompanyCode = d.CompanyCode AND p.ProductId = d.ProductId
  LEFT JOIN AddressBook n ON n.CompanyCode = v.CompanyCode AND n.AddressBookId = v.NodeId
  LEFT JOIN Member m ON m.CompanyCode = v.CompanyCode AND m.MemberId = v.MemberId;

-- WeChat payment codes collected against a bill: one collection per bill while it is open
-- ("待支付") or paid ("已支付"); a declined one ("已关闭") lets the shop collect again. Only the
-- code's last four digits are kept.
CREATE TABLE PayO2OIndent (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  BillType VARCHAR(30) NOT NULL,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  MemberId GUID COLLATE NOCASE,
  AuthCodeTail VARCHAR(4),
  Total BCD NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  Collector VARCHAR(30),
  CollectTime DATETIME,
  PaidTime DATETIME);
CREATE UNIQUE INDEX PayO2OIndentOnce ON PayO2OIndent (CompanyCode, SerialNo) WHERE State <> '已关闭';

-- Collected money stays on its bill whoever writes the tables: a bill with an open or paid
-- collection is not deleted, and its "对公微信" line is neither changed nor removed.
CREATE TRIGGER RetailKeepsItsCollection BEFORE DELETE ON Retail
  WHEN EXISTS (SELECT 1 FROM PayO2OIndent o WHERE o.CompanyCode = OLD.CompanyCode
               AND o.SerialNo = OLD.SerialNo AND o.State <> '已关闭')
BEGIN SELECT RAISE(ABORT, '单据已经使用对公微信收款，不能删除'); END;
CREATE TRIGGER VirtualSalesKeepsItsCollection BEFORE DELETE ON VirtualSales
  WHEN EXISTS (SELECT 1 FROM PayO2OIndent o WHERE o.CompanyCode = OLD.CompanyCode
               AND o.SerialNo = OLD.SerialNo AND o.State <> '已关闭')
BEGIN SELECT RAISE(ABORT, '单据已经使用对公微信收款，不能删除'); END;
CREATE TRIGGER RetailPayKeepsWeixin BEFORE DELETE ON RetailPay WHEN OLD.PayType = '对公微信'
BEGIN SELECT RAISE(ABORT, '支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑'); END;
CREATE TRIGGER RetailPayWeixinUnchanged BEFORE UPDATE ON RetailPay
  WHEN OLD.PayType = '对公微信' OR NEW.PayType = '对公微信'
BEGIN SELECT RAISE(ABORT, '支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑'); END;
CREATE TRIGGER VirtualSalesPayKeepsWeixin BEFORE DELETE ON VirtualSalesPay WHEN OLD.PayType = '对公微信'
BEGIN SELECT RAISE(ABORT, '支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑'); END;
CREATE TRIGGER VirtualSalesPayWeixinUnchanged BEFORE UPDATE ON VirtualSalesPay
  WHEN OLD.PayType = '对公微信' OR NEW.PayType = '对公微信'
BEGIN SELECT RAISE(ABORT, '支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑'); END;

INSERT OR IGNORE INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, CanPrint,
                                         CanExport, CanApprove, CanUnApprove)
  SELECT CompanyCode, '增值服务销售单', 'OwnerOrRoot', 'Owner', 'Owner', 'Custom', 'Custom', 'Owner', 'Owner'
  FROM Company;
INSERT OR IGNORE INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, CanPrint,
                                         CanExport, CanApprove, CanUnApprove)
  SELECT CompanyCode, '增值服务退货单', 'OwnerOrRoot', 'Owner', 'Owner', 'Custom', 'Custom', 'Owner', 'Owner'
  FROM Company;
)SQL");
    return step.c_str();
}

} // namespace retail_bills

namespace {

// The bill types and states are stored as this very text and compared with it in SQL, so changing
// a word here also needs the stored rows and the schema's literals changed.
const QString Sale = u"零售出库单"_s;
const QString Return = u"零售退货入库单"_s;
const QString ServiceSale = u"增值服务销售单"_s;
const QString ServiceReturn = u"增值服务退货单"_s;
const QString Savings = u"会员储蓄金"_s;
const QString Paid = u"已支付"_s;
const QString Open = u"待支付"_s;
const QString Closed = u"已关闭"_s;
// An exclusive limit: 19999.99 may be collected, 20000.00 may not.
const Currency MaxWeixin = Currency::fromInt(20000);

// The tables of a bill type that takes WeChat payments.
struct PayTables {
    // These names are put into the SQL text itself, where a parameter cannot stand. They therefore
    // come from the literals in payTablesOf, and a request's bill type only chooses among them.
    QString head, pay;
    QString amount = u"Total"_s; // the most a collection may take
    QString debt;                // what the clerk left on credit, on bills that have it
};
// Returns and unknown types give no tables, which is how a collection against them is refused.
std::optional<PayTables> payTablesOf(const QString& billType) {
    if (billType == Sale) return PayTables{u"Retail"_s, u"RetailPay"_s, u"Total"_s, u"Debt"_s};
    // The debt column stays empty for service sales, as VirtualSales has none; requireCollectable
    // then selects 0 in its place.
    if (billType == ServiceSale) return PayTables{u"VirtualSales"_s, u"VirtualSalesPay"_s};
    // A work order is paid on its pick-up record, once saved, up to the fee charged.
    if (billType == u"售后工单") return PayTables{u"CSToCustom"_s, u"CSToCustomPay"_s, u"RealFee"_s};
    return std::nullopt;
}

// How far the pay lines must go: a saved bill may still wait for part of its money (a payment
// being split, a WeChat payment collected against what is left), an approved one is paid.
enum class TillPayRule { AtMost, Exactly };

// The pay lines of a stored bill: a pay type of the company (or one of the kinds the system
// knows), amounts above zero, member money only with a member, the WeChat line exactly what the
// provider confirmed, and the lines with the debt never more than the server's total and, to be
// approved, making it up.
void checkPayLines(BillContext& c, const Bill& bill, const Currency& debt, TillPayRule rule) {
    // Gathers the sum of the goods lines, the pay lines and the WeChat part in one pass each, then
    // compares them. It reads the bill it is handed, while the collections come from the database
    // by serial number.
    const BillRow& h = bill.head;
    const QString serial = h.text(u"SerialNo"_s);
    const bool member = !h.text(u"MemberId"_s).trimmed().isEmpty();
    Currency lines;
    // Each line is rounded to four decimals before it is added, so the sum is one of rounded lines
    // and not a rounded sum. Three pieces at 12.50 add 37.50.
    for (const BillRow& line : bill.linesOf())
        lines += (line.money(u"Price"_s) * Currency::fromInt(line.integer(u"Quantity"_s))).rounded(4);
    Currency paid, weixin;
    // Index 1 is the pay line set, because registration lists it after the goods lines; index 0,
    // the default, is the goods.
    for (const BillRow& pay : bill.linesOf(1)) {
        const QString type = pay.text(u"PayType"_s).trimmed();
        const Currency amount = pay.money(u"PayTotal"_s);
        if (amount <= Currency()) throw EKvoError(u"支付金额必须大于0：%1"_s.arg(type));
        if (amount > Currency::fromInt(10000000)) throw EKvoError(u"支付金额 数值太大：%1"_s.arg(type));
        if (!c.db()
                 .scalar(u"SELECT 1 FROM PayType WHERE CompanyCode = ? AND PayType = ?"_s, {c.company, type})
                 .isValid())
            throw EKvoError(u"没有找到支付方式：%1"_s.arg(type.left(30)));
        // Both kinds are booked to a member's ledger on approval, and moveMemberMoney does nothing
        // for a bill without a member, so such a line would otherwise count as paid with nobody
        // charged.
        if ((type == Savings || type == BonusPay) && !member)
            throw EKvoError(u"支付方式为会员储蓄金的情况下，必须填写会员手机号"_s);
        if (type == Weixin) weixin += amount;
        paid += amount;
    }
    // Equality works both ways: a WeChat line typed in by hand is refused, and so is a bill from
    // which the confirmed line was dropped or altered.
    if (weixin != paidWeixin(c, serial))
        throw EKvoError(u"支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑"_s);
    // Only chooses the wording below. Service bills have no Debt field, so their messages do not
    // speak of credit.
    const bool withDebt = debt != Currency() || h.has(u"Debt"_s);
    // A collection still open brings its line with the provider's notice: room is kept for it.
    if (const Currency open = openWeixin(c, serial); open > Currency() && paid + debt + open > lines)
        throw EKvoError(u"支付金额加上正在处理的微信支付 %1 不能超过单据金额"_s.arg(open.toString(2)));
    // With goods of 100.00, a debt of 20.00 and 70.00 paid, the bill passes here and may be saved,
    // but the next check refuses it for approval because 10.00 is missing. With a collection of
    // 15.00 still open it fails above, as 105.00 exceeds 100.00.
    if (paid + debt > lines)
        throw EKvoError(withDebt ? u"支付金额加上赊欠金额不能超过单据金额"_s : u"支付金额不能超过单据金额"_s);
    if (rule == TillPayRule::Exactly && paid + debt != lines)
        throw EKvoError(withDebt ? u"支付金额加上赊欠金额不等于单据金额"_s : u"支付金额不等于单据金额"_s);
}

// The rules for saving and for approving are the same apart from the pay rule passed in, so a bill
// that was valid when saved is tested again at approval against the member, order and depots as
// they are then.
void checkRetailBill(BillContext& c, Bill& bill, TillPayRule rule) {
    const BillRow& h = bill.head;
    const QString billType = h.text(u"BillType"_s);
    const QString node = h.text(u"NodeId"_s);
    checkHandler(h);
    CheckBillMember(c, h.text(u"MemberId"_s), MemberNamed::Optional);
    const Currency debt = h.money(u"Debt"_s);
    if (debt < Currency()) throw EKvoError(u"赊欠金额必须大于或等于0"_s);
    // A debt is booked to the member's savings ledger, so without a member there is no one to owe
    // it.
    if (debt != Currency() && h.text(u"MemberId"_s).trimmed().isEmpty())
        throw EKvoError(u"赊欠金额不为0的情况下，必须填写会员手机号"_s);
    if (billType == Return && debt != Currency()) throw EKvoError(u"零售退货入库单的赊欠金额必须为0"_s);
    const QString indent = h.text(u"IndentSerialNo"_s).trimmed();
    if (!indent.isEmpty()) {
        if (billType != Sale) throw EKvoError(u"当前的业务单据不能关联订单"_s);
        // An open retail order of the bill's shop and member.
        CheckOrderLink(c, h, indent_bills::RetailOrders);
    }
    // The query asks for the depot within the bill's own shop. A depot of another shop and one
    // that does not exist both come back with an empty name and get the same refusal.
    for (const BillRow& line : bill.linesOf()) {
        const QString depotName =
            c.db()
                .scalar(u"SELECT DepotName FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                        "AND NodeId = ? COLLATE NOCASE"_s,
                        {c.company, line.text(u"DepotId"_s), node})
                .toString();
        if (depotName.isEmpty()) throw EKvoError(u"仓库必须是单据所属门店的仓库"_s);
        // The two depots for defective goods are known by name alone, so a depot renamed in the
        // data would no longer be caught here. The rule holds for sales and for returns.
        if (depotName == u"非保坏品仓" || depotName == u"保修坏品仓")
            throw EKvoError(u"不能选择该仓库的商品: "_s + depotName);
    }
    CheckStockLines(c, bill.linesOf(), false);
    checkPayLines(c, bill, debt, rule);
}

// The hook run on saving. It lets the pay lines fall short, since a bill must be stored before a
// WeChat collection can be opened against it.
void checkRetail(BillContext& c, Bill& bill) {
    checkRetailBill(c, bill, TillPayRule::AtMost);
}

// Service bills move no stock, so there is no depot, code or order to check; the line limits are
// therefore tested here: quantity from 1 to 10000, price from zero to ten million, both ends
// included.
void checkVirtualSalesBill(BillContext& c, Bill& bill, TillPayRule rule) {
    const BillRow& h = bill.head;
    checkHandler(h);
    CheckBillMember(c, h.text(u"MemberId"_s), MemberNamed::Optional);
    // Product ids are compared in upper case because the database compares them without regard to
    // case; the same id in two spellings would otherwise pass as two services.
    QSet<QString> seen;
    for (const BillRow& line : bill.linesOf()) {
        const QString id = line.text(u"ProductId"_s);
        const QVariant state = c.db().scalar(
            u"SELECT State FROM VirtualProduct WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s,
            {c.company, id});
        if (!state.isValid()) throw EKvoError(u"没有找到增值服务：%1"_s.arg(id.left(40)));
        if (seen.contains(id.toUpper())) throw EKvoError(u"增值服务名称不能重复"_s);
        seen.insert(id.toUpper());
        const qint64 q = line.integer(u"Quantity"_s);
        if (q < 1) throw EKvoError(u"数量必须大于0"_s);
        if (q > 10000) throw EKvoError(u"数量 数值太大"_s);
        const Currency price = line.money(u"Price"_s);
        if (price < Currency()) throw EKvoError(u"单价 不能小于零"_s);
        if (price > Currency::fromInt(10000000)) throw EKvoError(u"单价 数值太大"_s);
    }
    // The debt is passed as zero, so approval needs the pay lines alone to make up the amount.
    checkPayLines(c, bill, Currency(), rule);
}

void checkVirtualSales(BillContext& c, Bill& bill) {
    checkVirtualSalesBill(c, bill, TillPayRule::AtMost);
}

// --- the member's money ---------------------------------------------------------------------

Currency rule(BillContext& c, const char16_t* column) {
    // The rates are stored as Currency's raw integers. A company without a rule row yields zero,
    // and so earns its members no rebate. The column name goes into the SQL text, so callers pass
    // a literal.
    return Currency::fromRaw(
        c.db()
            .scalar(u"SELECT %1 FROM MemberBonusRule WHERE CompanyCode = ?"_s.arg(QString::fromUtf16(column)),
                    {c.company})
            .toLongLong());
}

// One ledger row of the bill: the ledgers are what un-approval takes back, row for row.
void ledger(BillContext& c, const BillRow& h, const char16_t* table, const Currency& amount,
            const QString& source, const QString& memberId, const QString& subMember = QString()) {
    // A positive amount adds to what the member holds and a negative one takes from it. Zero
    // leaves no row, so callers may pass a debt or rebate of nothing without testing it first.
    if (amount == Currency()) return;
    const bool bonus = QStringView(table) == u"MemberBonuse";
    // The two tables keep the reason in different columns: MemberBonuse has Source and leaves
    // Remark empty, while MemberFunds holds it in Remark. The sub-member is written for bonuses
    // only.
    if (bonus)
        c.db().exec(
            u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Bonuse, "
            "Source, SubMemberId, Note, Remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"_s,
            {c.company, memberId, h.text(u"BillType"_s), h.text(u"SerialNo"_s), h.text(u"BillDate"_s),
             h.text(u"NodeId"_s), qlonglong(amount.raw()), source,
             subMember.isEmpty() ? QVariant() : subMember, h.text(u"Note"_s)});
    else
        c.db().exec(
            u"INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Funds, "
            "Note, Remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {c.company, memberId, h.text(u"BillType"_s), h.text(u"SerialNo"_s), h.text(u"BillDate"_s),
             h.text(u"NodeId"_s), qlonglong(amount.raw()), h.text(u"Note"_s), source});
}

// The member's mobile, for refusals.
QString memberMobile(BillContext& c, const QString& memberId) {
    return c.db()
        .scalar(u"SELECT Mobile FROM Member WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                {c.company, memberId})
        .toString();
}

// A rebate taken back from a member: never more than he holds, else refused saying how much is
// missing.
void takeBackRebate(BillContext& c, const BillRow& h, const Currency& amount, const QString& source,
                    const QString& memberId, const QString& subMember = QString()) {
    // Does nothing for zero or less, so a return of goods that earned no rebate is not held up by
    // the member's balance.
    if (amount <= Currency()) return;
    const Currency held = memberFigure(c, memberId, u"Bonuse");
    // If 45.00 is to be taken back and the member holds 30.00, the return is refused with 15.00
    // missing; nothing is taken in part.
    if (held < amount)
        throw EKvoError(u"会员奖励金不足，不能扣回退货的%1：%2 可用 %3，需要扣回 %4，还差 %5"_s.arg(
            source, memberMobile(c, memberId), held.toString(2), amount.toString(2),
            (amount - held).toString(2)));
    ledger(c, h, u"MemberBonuse", -amount, source, memberId, subMember);
}

// A bill spends the member's savings and bonus it was paid with (never more than he has) or gives
// back what a return pays back with, and puts what he owes on his savings.
void moveMemberMoney(BillContext& c, const Bill& bill, bool sale) {
    // Walks the pay lines and books those of savings and bonus; cash and the other kinds do not
    // touch the member. The caller says whether it is a sale, as the function serves both goods
    // and services.
    const BillRow& h = bill.head;
    const QString member = h.text(u"MemberId"_s).trimmed();
    if (member.isEmpty()) return;
    // A sale paid with 80.00 of savings books -80.00; a return paying back 80.00 books +80.00.
    const int sign = sale ? -1 : 1;
    for (const BillRow& pay : bill.linesOf(1)) {
        const QString type = pay.text(u"PayType"_s);
        const Currency amount = pay.money(u"PayTotal"_s);
        if (type == Savings) {
            // Only a sale is tested against the balance, since a return adds to it.
            if (sale && memberFigure(c, member, u"Funds") < amount) throw EKvoError(u"会员账户余额不足"_s);
            ledger(c, h, u"MemberFunds", amount * Currency::fromInt(sign), u"会员储蓄金支付"_s, member);
        } else if (type == BonusPay) {
            if (sale && memberFigure(c, member, u"Bonuse") < amount) throw EKvoError(u"会员奖励金余额不足"_s);
            ledger(c, h, u"MemberBonuse", amount * Currency::fromInt(sign), u"奖励金支付"_s, member);
        }
    }
    // The debt is booked after the pay lines, so it does not reduce the savings that the same bill
    // is paid from. A debt of 50.00 books -50.00, which can leave the member's savings below zero.
    if (h.has(u"Debt"_s)) ledger(c, h, u"MemberFunds", -h.money(u"Debt"_s), u"赊欠"_s, member);
}

// A till sale earns its member and the member who introduced him the rule's shares of its
// assessed gross profit, nothing at a loss; what each line paid them is kept for the returns.
void payRebates(BillContext& c, const BillRow& h) {
    // Without a member the sale is not recorded for rebates at all.
    const QString member = h.text(u"MemberId"_s).trimmed();
    if (member.isEmpty()) return;
    const QString serial = h.text(u"SerialNo"_s);
    // The introducer is the ParentMemberId on the member's WeiXinFans row; the text stays empty
    // when there is none, and then no shared rebate is booked.
    const QString parent =
        c.db()
            .scalar(u"SELECT ParentMemberId FROM WeiXinFans WHERE CompanyCode = ? AND MemberId = ? "
                    "COLLATE NOCASE AND ParentMemberId IS NOT NULL LIMIT 1"_s,
                    {c.company, member})
            .toString();
    // RecordSale is given the bill's number and not its lines, so it works from what is stored by
    // then. The rates are read now, so a later change of the rule does not alter what this sale
    // paid.
    const till_rebates::SaleRebate rebate = till_rebates::RecordSale(
        c.db(), c.company, serial, member, parent, rule(c, u"SelfRebate"), rule(c, u"ParentRebate"));
    ledger(c, h, u"MemberBonuse", rebate.own, u"消费奖励"_s, member);
    // The introducer receives the row, and the buyer is noted as sub-member, so it can be told
    // whose purchase earned it.
    if (!parent.isEmpty()) ledger(c, h, u"MemberBonuse", rebate.shared, u"下级会员消费"_s, parent, member);
}

// A till return takes back from those who earned them the rebates its sales paid for the goods
// it brings back, never more than they hold, and takes the goods off their buyers' sales totals.
void takeBackRebates(BillContext& c, const BillRow& h) {
    // RecordReturn works out the shares from the stored return, and BookSalesBack needs its
    // result, so the order is fixed.
    const till_rebates::TakenBack back = till_rebates::RecordReturn(c.db(), c.company, h.text(u"SerialNo"_s));
    till_rebates::BookSalesBack(c.db(), c.company, h.text(u"SerialNo"_s), back);
    // Each share names its own member. The rebate is taken from whoever earned it on the original
    // sale, who need not be the member on the return, and one member who lacks the bonus stops the
    // whole return.
    for (const till_rebates::Share& s : back.own)
        takeBackRebate(c, h, s.amount, u"消费奖励"_s, s.memberId);
    for (const till_rebates::Share& s : back.shared)
        takeBackRebate(c, h, s.amount, u"下级会员消费"_s, s.memberId, s.subMemberId);
}

// The rebates and the savings a bill gave back are taken back only while the members still hold
// them.
void takeBackMemberMoney(BillContext& c, const BillRow& h) {
    // Both ledgers are gone through whatever the bill was, as a single bill may have rows in each:
    // bonus spent or earned in one, savings spent or a debt in the other.
    for (const QString& table : {u"MemberBonuse"_s, u"MemberFunds"_s})
        TakeBackMemberLedger(c, h, table);
}

// --- stock ------------------------------------------------------------------------------------

StockItem itemOf(BillContext& c, const BillRow& line) {
    // The product code is looked up by product id, since the stored line has no such column.
    StockItem i;
    i.depotId = line.text(u"DepotId"_s);
    i.productId = line.text(u"ProductId"_s);
    i.productCode = FindProduct(c, i.productId).productCode;
    i.uniqueCode = line.text(u"UniqueCode"_s);
    i.quantity = line.integer(u"Quantity"_s);
    i.price = line.money(u"Price"_s);
    i.remark = line.text(u"Remark"_s);
    return i;
}

// The provider's notice adds a pay line when the money arrives. On a bill approved meanwhile, that
// line would come after the amounts were checked and the takings counted.
void requireNoOpenCollection(BillContext& c, const QString& serial) {
    if (c.db()
            .scalar(u"SELECT 1 FROM PayO2OIndent WHERE CompanyCode = ? AND SerialNo = ? AND State = ?"_s,
                    {c.company, serial, Open})
            .isValid())
        throw EKvoError(u"单据的微信支付尚未完成，请先查询支付结果"_s);
}

// Collected money stays on its bill.
void checkDeleteCollected(BillContext& c, const BillRow& head) {
    // Open and paid collections both block deletion; only a closed one does not. The delete
    // triggers enforce the same rule in the database, and this check refuses before they are
    // reached.
    if (c.db()
            .scalar(u"SELECT 1 FROM PayO2OIndent WHERE CompanyCode = ? AND SerialNo = ? AND State <> ?"_s,
                    {c.company, head.text(u"SerialNo"_s), Closed})
            .isValid())
        throw EKvoError(u"单据已经使用对公微信收款，不能删除"_s);
}

// Where the till bills keep their takings: the pay lines, paid back on returns.
income_bills::TakingsSpec retailTakings() {
    // Names the bill type whose pay lines count as money going out instead of coming in.
    return {.paidBack = {Return}};
}
income_bills::TakingsSpec serviceTakings() {
    return {.paidBack = {ServiceReturn}};
}

void approveRetail(BillContext& c, const Bill& bill) {
    // The check takes a bill it may change, while approval gets a constant one, so it works on a
    // copy. The steps after it use the original.
    Bill stored = bill;
    // A collection still open says why the money is short.
    requireNoOpenCollection(c, bill.head.text(u"SerialNo"_s));
    checkRetailBill(c, stored, TillPayRule::Exactly);
    settings_lists::CheckMinimumPrices(c, bill);
    const StockDocument doc = StockDocumentOf(bill);
    // One book serves all the lines, with the time of this approval.
    StockBook book(c.db(), c.company, c.now);
    const bool sale = doc.billType == Sale;
    for (const BillRow& line : bill.linesOf()) {
        const StockItem item = itemOf(c, line);
        if (sale)
            book.issue(doc, item);
        else
            // Only what left at a till, at the cost it left with.
            book.receiveReturn(doc, item);
    }
    // Comes before the rebates for a reason. A sale's bonus payment is tested before the sale
    // earns anything, so it cannot be paid with its own rebate. On a return the bonus paid back is
    // already there when the rebate is taken: a member holding nothing who gets 10.00 back can
    // give up 3.00.
    moveMemberMoney(c, bill, sale);
    // Follows the stock movements, because the rebate records are made from the stored bill, and
    // the gross profit needs the cost the goods left with.
    if (sale)
        payRebates(c, bill.head);
    else
        takeBackRebates(c, bill.head);
    // Counts the sale's goods as delivered on the linked retail order; un-approval passes -1 to
    // take them off again.
    if (sale) ExecuteOrder(c, bill, 1, indent_bills::RetailOrders);
    income_bills::JoinClosedDay(c, bill, retailTakings());
    // The message to the customer comes last, after the stock, money, order and takings steps, any
    // of which may still refuse the bill.
    sms::AfterApproval(c, bill);
}

// The mirror of approveRetail: the stock is put back, the rebate records are dropped and the
// ledger rows are taken back. A step added to approval needs its counterpart here.
void unapproveRetail(BillContext& c, const Bill& bill) {
    // Tested before anything is moved, as the day's takings may already be settled.
    income_bills::RequireDayOpen(c, bill, retailTakings());
    StockBook book(c.db(), c.company, c.now);
    const QString serial = bill.head.text(u"SerialNo"_s);
    if (bill.head.text(u"BillType"_s) == Sale) {
        // A sale is undone through its issues and a return through its receipts, both found by
        // serial number. ForgetSale and ForgetReturn go with them, so that approving the bill
        // again starts without old rebate records.
        book.reverseIssues(serial);
        till_rebates::ForgetSale(c.db(), c.company, serial);
        ExecuteOrder(c, bill, -1, indent_bills::RetailOrders);
    } else {
        book.reverseReceipts(serial);
        till_rebates::ForgetReturn(c.db(), c.company, serial);
    }
    takeBackMemberMoney(c, bill.head);
}

void approveVirtualSales(BillContext& c, const Bill& bill) {
    Bill stored = bill;
    // A collection still open says why the money is short.
    requireNoOpenCollection(c, bill.head.text(u"SerialNo"_s));
    checkVirtualSalesBill(c, stored, TillPayRule::Exactly);
    // Services move the member's savings and bonus just as goods do, but this path books no stock,
    // rebates or order.
    moveMemberMoney(c, bill, bill.head.text(u"BillType"_s) == ServiceSale);
    income_bills::JoinClosedDay(c, bill, serviceTakings());
}

void unapproveVirtualSales(BillContext& c, const Bill& bill) {
    income_bills::RequireDayOpen(c, bill, serviceTakings());
    takeBackMemberMoney(c, bill.head);
}

// --- WeChat payment codes -------------------------------------------------------------------

const QRegularExpression& authCodePattern() {
    // Built once and reused. It is anchored at both ends, so 17 or 19 digits fail as well as
    // letters.
    static const QRegularExpression p(u"^[0-9]{18}$"_s);
    return p;
}

// The bill a collection is for: of the caller's company, shop and right, still unapproved.
BillRow requireCollectable(CallContext& c, const QString& billType, const QString& serial,
                           PayTables& tables) {
    // Runs inside the caller's write lock and transaction, so the state and amounts it reads still
    // hold when the collection is inserted. It also hands back the table names, which the caller
    // needs to add up the other pay lines.
    const auto t = payTablesOf(billType);
    if (!t) throw EKvoError(u"单据类别不能使用对公微信收款：%1"_s.arg(billType.left(30)));
    tables = *t;
    // The bill type is part of the search, so a serial number given with the wrong type is
    // reported as not found.
    Statement st(c.db(), u"SELECT NodeId, State, %2, %3 FROM %1 WHERE CompanyCode = ? AND SerialNo = ? "
                         "AND BillType = ?"_s.arg(tables.head, tables.amount,
                                                  tables.debt.isEmpty() ? u"0"_s : tables.debt));
    st.bindAll({c.company(), serial, billType});
    if (!st.next()) throw EKvoError(u"没有找到单据：%1"_s.arg(serial.left(40)));
    // A dealer's fee goes to his receivables: nothing is collected at the counter.
    if (tables.head == u"CSToCustom" &&
        c.db()
            .scalar(u"SELECT 1 FROM CSFromCustom WHERE CompanyCode = ? AND SerialNo = ? "
                    "AND COALESCE(SellerId, '') <> ''"_s,
                    {c.company(), serial})
            .isValid())
        throw EKvoError(u"经销商送修的售后工单，实收费用计入应收账款，不能使用对公微信收款"_s);
    const QString node = st.text(0);
    const QString state = st.text(1);
    const EmployeeRow me = SessionEmployee(c.db(), c.session());
    // The shop is compared before the right is asked for: a clerk may collect only on bills of his
    // own shop, even if his right reaches further.
    if (node.compare(me.nodeId, Qt::CaseInsensitive) != 0) throw EKvoError(u"不能编辑其它门店的单据"_s);
    RequireErpRight(c.db(), c.session(), billType, u"CanModify"_s, node);
    if (state != u"未审核") throw EKvoError(u"不能编辑已审核的单据，如要附加备注信息，请点击添加备注"_s);
    // The amount is returned as Total whichever column it came from, so a work order's RealFee
    // reads like a bill's total. The values must stay in the order of the names.
    auto names = std::make_shared<const QStringList>(QStringList{u"NodeId"_s, u"Total"_s, u"Debt"_s});
    return BillRow(names, {node, st.integer(2), st.integer(3)});
}

// The request's own fields are checked before the write lock is taken, so malformed input holds up
// no one. What depends on stored data is checked under the lock.
void newPayO2OIndent(CallContext& c) {
    const Session& s = c.session();
    const QString billType = c.text(u"BillType").trimmed();
    const QString serial = c.text(u"SerialNo").trimmed();
    const QString code = c.text(u"AuthCode").trimmed();
    // Money in cents, as a bill's amounts are.
    std::optional<Currency> total = Currency::fromString(c.text(u"Total").trimmed());
    if (!total) throw EKvoError(u"数据类型错误"_s);
    // Rounded before the limits are tested, so they apply to the amount that is stored: 0.004
    // becomes 0.00 and is refused.
    total = RoundAmount(*total);
    if (*total <= Currency() || *total >= MaxWeixin) throw EKvoError(u"支付金额必须大于0，且小于20000"_s);
    if (serial.isEmpty()) throw EKvoError(u"单据编号不能空白：对公微信"_s);
    if (!authCodePattern().match(code).hasMatch()) throw EKvoError(u"请输入正确的授权码"_s);
    const QString note = c.text(u"Note");
    RequireTextWidth(note, 300, u"备注"_s);
    // The lock is taken before the transaction and held over the checks and the insert, so two
    // tills cannot both find the bill without a collection. The unique index PayO2OIndentOnce
    // backs this up.
    c.lockWrites();
    ServerDb::Transaction tx(c.db());
    PayTables tables;
    const BillRow bill = requireCollectable(c, billType, serial, tables);
    // At most one collection per bill is not closed, so one value tells all. Without a row the
    // state is empty text, and both refusals below are passed.
    const QVariant state = c.db().scalar(
        u"SELECT State FROM PayO2OIndent WHERE CompanyCode = ? AND SerialNo = ? AND State <> ?"_s,
        {s.companyCode, serial, Closed});
    if (state.toString() == Paid) throw EKvoError(u"单据已经使用对公微信收款，不能再次收款"_s);
    if (state.toString() == Open)
        throw EKvoError(u"单据的微信支付正在处理中，请查询支付结果，不能再次收款"_s);
    // Never more than what the bill as stored leaves unpaid: its amount less its other pay lines
    // and what the clerk left on credit (money taken some other way, or owed, is not taken again).
    const Currency amount = bill.money(u"Total"_s);
    if (*total > amount) throw EKvoError(u"支付金额不能超过单据金额"_s);
    // The WeChat line is left out of the sum; the two checks above have already ruled out an open
    // or paid collection.
    const Currency other = Currency::fromRaw(
        c.db()
            .scalar(u"SELECT COALESCE(SUM(PayTotal), 0) FROM %1 WHERE CompanyCode = ? AND SerialNo = ? "
                    "AND PayType <> ?"_s.arg(tables.pay),
                    {s.companyCode, serial, Weixin})
            .toLongLong());
    // For a bill of 100.00 with 20.00 on credit and 50.00 in cash, 30.00 is left, so 35.00 is
    // refused. Lines that already exceed the amount give zero and not a negative rest.
    const Currency rest = std::max(Currency(), amount - bill.money(u"Debt"_s) - other);
    if (*total > rest) throw EKvoError(u"支付金额不能超过单据尚未支付的金额：%1"_s.arg(rest.toString(2)));
    const QString member = c.text(u"MemberId").trimmed();
    // The row starts as open, and the bill gets no pay line yet; that comes with the provider's
    // notice.
    c.db().exec(
        u"INSERT INTO PayO2OIndent (CompanyCode, BillType, SerialNo, MemberId, AuthCodeTail, Total, Note, "
        "State, Collector, CollectTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {s.companyCode, billType, serial, member.isEmpty() ? QVariant() : member, code.right(4),
         qlonglong(total->raw()), note, Open, s.employeeName, QDateTime::currentDateTime()});
    tx.commit();
}

// Whether the bill's collection was paid. A declined one is said in words, so the shop knows it
// may collect again; an open one answers false and stays open. Only the bill's shop and the head
// office learn it (bill numbers follow each other: another shop would read every shop's takings).
void checkPayO2OIndent(CallContext& c) {
    const Session& s = c.session();
    const QString serial = c.text(u"SerialNo").trimmed();
    // A bill may have several closed collections and then a newer one, so the highest Id gives the
    // current outcome.
    Statement st(c.db(), u"SELECT State, BillType FROM PayO2OIndent WHERE CompanyCode = ? AND SerialNo = ? "
                         "ORDER BY Id DESC LIMIT 1"_s);
    st.bindAll({s.companyCode, serial});
    if (!st.next()) throw EKvoError(u"单据没有微信支付：%1"_s.arg(serial.left(40)));
    const QString state = st.text(0);
    const QString billType = st.text(1);
    // Stays empty if the type has no tables or the bill is not found; a shop's id does not match
    // it then, while the head office still gets past the shop test.
    QString node;
    if (const auto tables = payTablesOf(billType))
        node = c.db()
                   .scalar(
                       u"SELECT NodeId FROM %1 WHERE CompanyCode = ? AND SerialNo = ? AND BillType = ?"_s.arg(
                           tables->head),
                       {s.companyCode, serial, billType})
                   .toString();
    const EmployeeRow me = SessionEmployee(c.db(), s);
    if (me.nodeId.compare(RootNode, Qt::CaseInsensitive) != 0 &&
        node.compare(me.nodeId, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"没有查看其它门店单据的权限"_s);
    RequireErpRight(c.db(), s, me, billType, u"CanBrowse"_s, node);
    // Comes after the rights are checked, so another shop does not learn the outcome from this
    // message either.
    if (state == Closed) throw EKvoError(u"微信支付没有成功，可以重新收款"_s);
    c.setResult(soap::toSoap(state == Paid));
}

// The provider's notice: the collection paid (its line put on the bill in the same transaction)
// or declined.
QJsonObject providerNotice(KvoServer& server, const QJsonObject& o) {
    const QString company = o.value(u"CompanyCode"_s).toString().trimmed();
    const QString serial = o.value(u"SerialNo"_s).toString().trimmed();
    // A notice without Result counts as paid. With one, only the exact word paid books the money,
    // and any other text closes the collection.
    const QString result = o.value(u"Result"_s).toString(u"paid"_s);
    if (company.isEmpty() || serial.isEmpty()) throw EAdminRequest(u"需要 CompanyCode 和 SerialNo"_s);
    // This route does not go through a service call's context, so it takes the write lock and a
    // connection itself, the lock first. That keeps a notice from falling between the checks and
    // the insert of a new collection.
    std::lock_guard lock(server.writeMutex());
    const DbPool::Lease lease = server.pool().acquire();
    ServerDb& db = lease.db();
    ServerDb::Transaction tx(db);
    // Only an open collection is accepted. A notice sent twice finds none the second time and is
    // refused, so the pay line is not added again.
    Statement st(db, u"SELECT Id, BillType, Total FROM PayO2OIndent WHERE CompanyCode = ? AND SerialNo = ? "
                     "AND State = ?"_s);
    st.bindAll({company, serial, Open});
    if (!st.next()) throw EKvoError(u"没有待支付的微信收款："_s + serial);
    const qint64 id = st.integer(0);
    const QString billType = st.text(1);
    const qint64 total = st.integer(2);
    // The values are copied out, and the query is ended before the same connection writes and
    // commits.
    st.reset();
    if (result == u"paid") {
        db.exec(u"UPDATE PayO2OIndent SET State = ?, PaidTime = ? WHERE Id = ?"_s,
                {Paid, QDateTime::currentDateTime(), id});
        // The type has tables, because newPayO2OIndent stores only types that payTablesOf
        // accepted. A type dropped from that function while collections are open would break this.
        const auto tables = payTablesOf(billType);
        // Written straight to the pay table, as the schema's triggers refuse changing or deleting
        // a WeChat line but not inserting one. The amount is the raw integer from the collection,
        // so the line matches what checkPayLines expects of it.
        db.exec(u"INSERT INTO %1 (CompanyCode, SerialNo, PayType, PayTotal) VALUES (?, ?, ?, ?)"_s.arg(
                    tables->pay),
                {company, serial, Weixin, total});
    } else {
        // A closed collection falls out of the partial unique index, which makes room for a new
        // one on the same bill.
        db.exec(u"UPDATE PayO2OIndent SET State = ? WHERE Id = ?"_s, {Closed, id});
    }
    tx.commit();
    return {{u"SerialNo"_s, serial}, {u"State"_s, result == u"paid" ? Paid : Closed}};
}

} // namespace

void RegisterRetailBills(KvoServer& server) {
    BillFamily retail = BillFamilyOf(u"Retail"_s);
    retail.billTypes = {{Sale, u"LSCK"_s}, {Return, u"LSTH"_s}};
    // Both come from joined tables in the view vRetail and are not columns of Retail, so they can
    // be shown but not stored.
    retail.headReadOnlyFields = {u"NodeName"_s, u"Mobile"_s};
    BillLineSpec lines = ProductLinesOf(u"RetailDtl"_s, {u"DepotId"_s, u"ProductId"_s, u"UniqueCode"_s});
    lines.readOnlyFields << u"DepotName"_s;
    // The order is relied on elsewhere: linesOf() reads the goods and linesOf(1) the pay lines.
    // Service bills keep the same order.
    retail.lines = {lines, PayLinesOf(u"RetailPay"_s)};
    ApprovedByOwnShop(retail);
    // The hooks divide the work: checkBill accepts missing money, while approve runs its own
    // stricter check and does not rely on the one made at saving.
    retail.checkBill = checkRetail;
    retail.checkDelete = checkDeleteCollected;
    retail.approve = approveRetail;
    retail.unapprove = unapproveRetail;
    retail.sample = BillFamily::Sample{};
    AddBillFamily(server, std::move(retail));

    BillFamily services = BillFamilyOf(u"VirtualSales"_s);
    services.billTypes = {{ServiceSale, u"ZZXS"_s}, {ServiceReturn, u"ZZTH"_s}};
    services.headReadOnlyFields = {u"NodeName"_s, u"Mobile"_s};
    BillLineSpec serviceLines = BillLinesOf(u"VirtualSalesDtl"_s, {u"ProductId"_s});
    // Assigned and not appended to, unlike the goods lines above, so these three are the full set
    // of shown-only columns for service lines.
    serviceLines.readOnlyFields = {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s};
    // Service lines refer to VirtualProduct and not to Product, matching the join in
    // vVirtualSalesDtl and the lookup in checkVirtualSalesBill.
    serviceLines.productTable = u"VirtualProduct"_s;
    serviceLines.duplicateMessage = u"增值服务名称不能重复"_s;
    services.lines = {serviceLines, PayLinesOf(u"VirtualSalesPay"_s)};
    ApprovedByOwnShop(services);
    services.checkBill = checkVirtualSales;
    services.checkDelete = checkDeleteCollected;
    services.approve = approveVirtualSales;
    services.unapprove = unapproveVirtualSales;
    services.sample = BillFamily::Sample{.titles = {{u"ProductType"_s, u"服务类别"_s},
                                                    {u"ShopProductName"_s, u"服务全称"_s},
                                                    {u"ProductCode"_s, u"服务编码"_s}}};
    AddBillFamily(server, std::move(services));

    const soap::ServiceInfo& sys = soap::SystemWebService;
    // Registered as locking for itself, because the method takes the write lock only once the
    // request's fields have been checked. The query below it only reads.
    server.addMethod(sys, u"NewPayO2OIndent"_s,
                     {.in = {u"LoginId"_s, u"AuthCode"_s, u"BillType"_s, u"SerialNo"_s, u"MemberId"_s,
                             u"Total"_s, u"Note"_s}},
                     newPayO2OIndent, MethodAccess::LocksItself);
    server.addMethod(sys, u"CheckPayO2OIndent"_s, {.in = {u"LoginId"_s, u"SerialNo"_s}}, checkPayO2OIndent,
                     MethodAccess::Read);
    // The route keeps a reference to the server, which must therefore live as long as the route
    // can be called.
    server.addAdminRoute("/admin/pay-o2o",
                         [&server](const QJsonObject& o) { return providerNotice(server, o); });
}

} // namespace kvo::server
