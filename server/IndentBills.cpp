// The orders on the bill engine: purchase and wholesale orders (采购订单, 批发订单) executed by
// in/out bills, transfer orders (调拨订单) executed by shop transfers and retail orders (零售订单)
// executed by the till's sales. Approving an order opens it ("未执行") for the bills that execute
// it; their approval counts what they deliver into the order's lines and completes it. An order
// is never tied to one shop's users: the rights on its shop decide.

#include "server/IndentBills.h"

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace indent_bills {

const char* SchemaStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
CREATE TABLE MoveIndent (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  FromNodeId GUID NOT NULL COLLATE NOCASE,
  ToNodeId GUID NOT NULL COLLATE NOCASE,
  {OrderStamps},
  Terminated BOOLEAN NOT NULL DEFAULT 0,
  PRIMARY KEY (CompanyCode, SerialNo));

CREATE TABLE MoveIndentDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  Quantity INTEGER NOT NULL,
  ExecuteQuantity INTEGER NOT NULL DEFAULT 0 CHECK (ExecuteQuantity >= 0));
CREATE UNIQUE INDEX MoveIndentDtlKey ON MoveIndentDtl (CompanyCode, SerialNo, ProductId);

CREATE TABLE O2OIndent (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  MemberId GUID COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  Handler VARCHAR(30) NOT NULL,
  Note VARCHAR(1000),
  State VARCHAR(10) NOT NULL,
  DeliverMode VARCHAR(10) NOT NULL DEFAULT '快递发货',
  PayState VARCHAR(10) NOT NULL DEFAULT '未支付',
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME,
  Terminated BOOLEAN NOT NULL DEFAULT 0,
  PRIMARY KEY (CompanyCode, SerialNo));

CREATE TABLE O2OIndentDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  Quantity INTEGER NOT NULL,
  ExecuteQuantity INTEGER NOT NULL DEFAULT 0 CHECK (ExecuteQuantity >= 0),
  Price BCD NOT NULL);
CREATE UNIQUE INDEX O2OIndentDtlKey ON O2OIndentDtl (CompanyCode, SerialNo, ProductId);

CREATE VIEW vMoveIndent AS
  SELECT b.CompanyCode, b.BillDate, b.SerialNo, f.AddressBookName AS FromNodeName,
         t.AddressBookName AS ToNodeName, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.ApproveTime,
         b.FromNodeId, b.ToNodeId, b.Note, b.BillType, b.Handler
  FROM MoveIndent b
  LEFT JOIN AddressBook f ON f.CompanyCode = b.CompanyCode AND f.AddressBookId = b.FromNodeId
  LEFT JOIN AddressBook t ON t.CompanyCode = b.CompanyCode AND t.AddressBookId = b.ToNodeId;

CREATE VIEW vMoveIndentDtl AS
  SELECT l.CompanyCode, l.LineId, l.SerialNo, l.ProductId, l.Quantity, l.ExecuteQuantity, pr.ProductType,
         pr.ShopProductName, pr.ProductCode, l.ProductUnit
  FROM MoveIndentDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

CREATE VIEW vO2OIndent AS
  SELECT b.CompanyCode, b.MemberId, n.AddressBookName AS NodeName, b.NodeId, b.BillDate, b.SerialNo,
         m.MemberName, b.Total, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.ApproveTime, m.Mobile,
         b.Note, b.BillType, b.Handler, b.DeliverMode, b.PayState
  FROM O2OIndent b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId;

CREATE VIEW vO2OIndentDtl AS
  SELECT l.CompanyCode, l.LineId, l.SerialNo, l.ProductId, l.Quantity, l.ExecuteQuantity, pr.ProductType,
         pr.ShopProductName, pr.ProductCode, l.ProductUnit, l.Price
  FROM O2OIndentDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

-- Every order kind among the open orders: a transfer order is offered to the sending shop for the
-- receiving shop (its "partner"), a retail order to its shop for its member.
DROP VIEW vIndentBill;
CREATE VIEW vIndentBill AS
  {B2BOrderLines}
  UNION ALL
  {GiftOrderLines}
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.FromNodeId, f.AddressBookName, b.ToNodeId,
         t.AddressBookName, NULL, NULL, b.Handler, b.Note, b.State, 0, b.ModifyUser, l.ProductId,
         pr.ProductType, pr.ProductBrand, pr.ProductName, pr.ProductEquip, pr.ShopProductName, pr.ProductCode,
         pr.ProductUnit, 0, l.Quantity, l.ExecuteQuantity
  FROM MoveIndent b
  JOIN MoveIndentDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook f ON f.CompanyCode = b.CompanyCode AND f.AddressBookId = b.FromNodeId
  LEFT JOIN AddressBook t ON t.CompanyCode = b.CompanyCode AND t.AddressBookId = b.ToNodeId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, b.MemberId,
         m.MemberName, NULL, NULL, b.Handler, b.Note, b.State, b.Total, b.ModifyUser, l.ProductId,
         pr.ProductType, pr.ProductBrand, pr.ProductName, pr.ProductEquip, pr.ShopProductName, pr.ProductCode,
         pr.ProductUnit, l.Price, l.Quantity, l.ExecuteQuantity
  FROM O2OIndent b
  JOIN O2OIndentDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;
)SQL");
    return step.c_str();
}

} // namespace indent_bills

namespace {

const QString HeadOffice = u"{88888888-8888-8888-8888-888888888888}"_s;

bool sameTrimmedId(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The lines every order kind shares: a product once, 1..10000 of it, a price (where the kind has
// one) of 0..10000000.
void checkOrderLines(BillContext& c, const Bill& bill, bool priced) {
    QSet<QString> products;
    for (const BillRow& line : bill.linesOf()) {
        const ProductFacts p = FindProduct(c, line.text(u"ProductId"_s));
        if (products.contains(p.productId.toUpper()))
            throw EKvoError(u"商品不能重复：%1"_s.arg(p.productCode));
        products.insert(p.productId.toUpper());
        const qint64 q = line.integer(u"Quantity"_s);
        if (q < 1) throw EKvoError(u"数量必须大于0：%1"_s.arg(p.productCode));
        if (q > 10000) throw EKvoError(u"数量 数值太大：%1"_s.arg(p.productCode));
        if (!priced) continue;
        const Currency price = line.money(u"Price"_s);
        if (price < Currency()) throw EKvoError(u"单价 不能小于零：%1"_s.arg(p.productCode));
        if (price > Currency::fromInt(10000000)) throw EKvoError(u"单价 数值太大：%1"_s.arg(p.productCode));
    }
}

void checkOrder(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    const QString kind = h.text(u"BillType"_s) == u"采购订单" ? u"上游供货商"_s : u"下游批发商"_s;
    if (!c.db()
             .scalar(u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                     "AND AddressBookType = ?"_s,
                     {c.company, h.text(u"PartnerId"_s), kind})
             .isValid())
        throw EKvoError(u"往来单位必须是%1"_s.arg(kind));
    if (!c.db()
             .scalar(u"SELECT 1 FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                     "AND NodeId = ? COLLATE NOCASE"_s,
                     {c.company, h.text(u"DepotId"_s), h.text(u"NodeId"_s)})
             .isValid())
        throw EKvoError(u"仓库必须是单据所属门店的仓库"_s);
    checkOrderLines(c, bill, true);
}

void unapproveOrder(BillContext&, const Bill& bill) {
    for (const BillRow& line : bill.linesOf())
        if (line.integer(u"ExecuteQuantity"_s) > 0) throw EKvoError(u"订单已经有发货的单据，不能反审核"_s);
}

bool isShop(BillContext& c, const QString& node) {
    return c.db()
        .scalar(u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                "AND AddressBookType = '下属门店'"_s,
                {c.company, node})
        .isValid();
}

// A transfer order's shop as a caller stands to it: head-office users act for the sending shop,
// everybody else for the receiving (ordering) one.
QString moveOrderShop(BillContext& c, const BillRow& h) {
    return sameTrimmedId(callerNode(c), HeadOffice) ? h.text(u"FromNodeId"_s) : h.text(u"ToNodeId"_s);
}

// A transfer order's two shops as the caller may name them: a shop orders from the head office
// for itself, the head office sends to the shop it chooses, administrators choose both. Only
// what a save names anew is asked: a shop's user may still edit an order an administrator made.
void chooseMoveOrderShops(BillContext& c, const BillRow& stored, const BillRow& h) {
    const EmployeeRow& me = c.call.employee();
    if (me.isSa || me.isAssistant) return;
    const auto named = [&](const QString& field) {
        return !sameTrimmedId(stored.text(field), h.text(field));
    };
    if (named(u"FromNodeId"_s) && !sameTrimmedId(h.text(u"FromNodeId"_s), HeadOffice))
        throw EKvoError(u"只有管理员才能选择调出门店"_s);
    if (named(u"ToNodeId"_s) && !sameTrimmedId(me.nodeId, HeadOffice) &&
        !sameTrimmedId(h.text(u"ToNodeId"_s), me.nodeId))
        throw EKvoError(u"只有总部的用户和管理员才能选择调入门店"_s);
}

void checkMoveOrder(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    const QString from = h.text(u"FromNodeId"_s);
    const QString to = h.text(u"ToNodeId"_s);
    if (!isShop(c, from)) throw EKvoError(u"没有找到调出门店"_s);
    if (!isShop(c, to)) throw EKvoError(u"没有找到调入门店"_s);
    if (sameTrimmedId(from, to)) throw EKvoError(u"调入门店和调出门店不能相同"_s);
    checkOrderLines(c, bill, false);
}

void checkRetailOrder(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    CheckBillMember(c, h.text(u"MemberId"_s), MemberNamed::Required);
    const QString mode = h.text(u"DeliverMode"_s);
    if (mode != u"到店取货" && mode != u"快递发货") throw EKvoError(u"交付方式 不正确"_s);
    checkOrderLines(c, bill, true);
}

// The order kinds of this file: taking back an order hands its executed lines back alike.
BillFamily orderFamily(const QString& name) {
    BillFamily f = OrderFamilyOf(name);
    f.unapprove = unapproveOrder;
    return f;
}

} // namespace

void RegisterIndentBills(KvoServer& server) {
    {
        BillFamily f = orderFamily(u"MoveIndent"_s);
        f.billTypes = {{u"调拨订单"_s, u"DBDD"_s}};
        // The note is written with the order while it is unapproved, later with Update…Note.
        f.headReadOnlyFields = {u"FromNodeName"_s, u"ToNodeName"_s};
        // Numbered by the ordering shop; its rights asked on the shop the caller stands for.
        f.nodeField = u"ToNodeId"_s;
        f.rightShop = moveOrderShop;
        f.chooseShops = chooseMoveOrderShops;
        f.callerShop = [](BillContext& c, const BillRow& h) {
            return sameTrimmedId(callerNode(c), h.text(u"FromNodeId"_s)) ? h.text(u"FromNodeId"_s)
                                                                         : h.text(u"ToNodeId"_s);
        };
        f.totalField.clear();
        f.checkBill = checkMoveOrder;
        f.sample = BillFamily::Sample{};
        AddBillFamily(server, std::move(f));
    }
    {
        BillFamily f = orderFamily(u"O2OIndent"_s);
        f.billTypes = {{u"零售订单"_s, u"LSDD"_s}};
        // The note is written with the order while it is unapproved, later with Update…Note.
        f.headReadOnlyFields = {u"NodeName"_s, u"MemberName"_s, u"Mobile"_s};
        HeadOfficeChoosesShop(f);
        // Whether the member paid online is the payment's word, never the client's.
        f.serverColumns << u"PayState"_s;
        f.checkBill = checkRetailOrder;
        f.sample = BillFamily::Sample{};
        AddBillFamily(server, std::move(f));
    }

    BillFamily f = orderFamily(u"B2BIndent"_s);
    f.billTypes = {{u"采购订单"_s, u"CGDD"_s}, {u"批发订单"_s, u"PFDD"_s}};
    // The note is written with the order while it is unapproved, later with Update…Note.
    f.headReadOnlyFields = {u"DepotName"_s,   u"NodeName"_s, u"PartnerName"_s, u"PartnerTel"_s,
                            u"PartnerAddr"_s, u"LinkMan"_s,  u"Mobile"_s};
    HeadOfficeChoosesShop(f);
    f.checkBill = checkOrder;
    f.sample = BillFamily::Sample{};
    AddBillFamily(server, std::move(f));
}

} // namespace kvo::server
