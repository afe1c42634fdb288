// The price adjustments on the bill engine: a 成本价调整单 changes the cost price (FirstInPrice),
// a 考核价调整单 the assessment price (InPrice) of stock records still on hand. Each line names one
// record by its id; the record's shop, depot, batch, code, product, quantity left and old price
// are the server's, read when the bill is saved (never the client's), and the total is the change
// of stock value. Only the head office saves and approves them, and only with the right to see the
// price adjusted; without that right nobody reads, deletes or annotates one. Approving re-prices what is left
// of every record through the stock book: it leaves the record at the old price and comes back, dated on the
// bill, at the new one, so what left before keeps the cost it left with and the change of value is a movement
// of its own (refused when a record's price or quantity is no longer the line's). Un-approving takes the
// re-priced goods back into their records, refused once any of them moved on.

#include "server/AlterCostBills.h"

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/StockBook.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace alter_cost_bills {

const char* SchemaStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
CREATE TABLE AlterCost (
  {BillHead},
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX AlterCostByDate ON AlterCost (CompanyCode, BillDate);

CREATE TABLE AlterCostDtl (
  {LineKey},
  InStockId INTEGER NOT NULL,
  NodeId GUID COLLATE NOCASE,
  DepotId GUID COLLATE NOCASE,
  InSerialNo VARCHAR(30) COLLATE NOCASE,
  UniqueCode VARCHAR(30) COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  FirstPartnerId GUID COLLATE NOCASE,
  Quantity INTEGER NOT NULL DEFAULT 0,
  OldPrice BCD NOT NULL DEFAULT 0,
  NewPrice BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX AlterCostDtlKey ON AlterCostDtl (CompanyCode, SerialNo, InStockId);

CREATE VIEW vAlterCost AS
  SELECT b.CompanyCode, b.NodeId, n.AddressBookName AS NodeName, b.SerialNo, b.BillDate, b.Total, b.Handler,
         b.Note, b.BillType, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime
  FROM AlterCost b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vAlterCostDtl AS
  SELECT l.CompanyCode, l.LineId, l.SerialNo, n.AddressBookName AS NodeName, d.DepotName, l.InSerialNo,
         l.UniqueCode, l.Quantity, l.OldPrice, l.Remark, l.NewPrice, l.NodeId, l.DepotId, l.FirstPartnerId,
         fp.AddressBookName AS FirstPartnerName, l.InStockId, l.ProductId, l.ProductUnit, pr.ProductCode,
         pr.ProductType, pr.ShopProductName
  FROM AlterCostDtl l
  LEFT JOIN AddressBook n ON n.CompanyCode = l.CompanyCode AND n.AddressBookId = l.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = l.CompanyCode AND d.DepotId = l.DepotId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = l.CompanyCode AND fp.AddressBookId = l.FirstPartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;
)SQL");
    return step.c_str();
}

} // namespace alter_cost_bills

namespace {

// The stock column a bill type adjusts and the right to see it.
struct Adjusted {
    QString column, figure;
};
Adjusted adjustedOf(const QString& billType) {
    if (billType == u"成本价调整单") return {u"FirstInPrice"_s, u"成本价"_s};
    return {u"InPrice"_s, u"考核价"_s};
}

void requireFigure(BillContext& c, const QString& billType) {
    c.call.requireErpRight(adjustedOf(billType).figure, u"CanBrowse"_s);
}

void checkAlterCost(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    // Only the head office re-prices stock (its own bills: the shop rule asks the caller's shop).
    if (SessionEmployee(c.db(), c.call.session())
            .nodeId.compare(demo_company::RootNodeId, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"只有总部的用户才能保存此类单据"_s);
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    const QString billType = h.text(u"BillType"_s);
    requireFigure(c, billType);
    const Adjusted a = adjustedOf(billType);
    Currency total;
    for (const BillRow& line : bill.linesOf()) {
        const Currency newPrice = line.money(u"NewPrice"_s);
        if (newPrice < Currency()) throw EKvoError(u"新单价 不能小于零"_s);
        if (newPrice > Currency::fromInt(100000)) throw EKvoError(u"新单价 数值太大"_s);
        // The record as the server holds it gives the line everything but its new price.
        Statement st(
            c.db(),
            u"SELECT NodeId, DepotId, InSerialNo, UniqueCode, ProductId, FirstPartnerId, "
            "InRemainQuantity, %1, InBillDate FROM StockIn WHERE CompanyCode = ? AND Id = ?"_s.arg(a.column));
        st.bind(c.company).bind(line.integer(u"InStockId"_s));
        if (!st.next() || st.integer(6) <= 0)
            throw EKvoError(u"库存批次已经没有库存：%1"_s.arg(line.integer(u"InStockId"_s)));
        // Goods are re-priced from a day they were in stock: the re-priced record comes back
        // dated on the bill, never before its goods arrived.
        if (h.text(u"BillDate"_s).left(10) < st.text(8).left(10))
            throw EKvoError(
                u"单据日期不能早于库存批次的入库日期：%1 %2"_s.arg(st.text(2).left(30), st.text(8).left(10)));
        const Currency oldPrice = Currency::fromRaw(st.integer(7));
        const qint64 quantity = st.integer(6);
        c.db().exec(
            u"UPDATE AlterCostDtl SET NodeId = ?, DepotId = ?, InSerialNo = ?, UniqueCode = ?, "
            "ProductId = ?, FirstPartnerId = ?, Quantity = ?, OldPrice = ?, ProductUnit = "
            "(SELECT ProductUnit FROM Product WHERE CompanyCode = ? AND ProductId = ?) WHERE LineId = ?"_s,
            {st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.value(5), quantity,
             qlonglong(oldPrice.raw()), c.company, st.text(4), line.integer(u"LineId"_s)});
        total += (newPrice - oldPrice) * Currency::fromInt(quantity);
    }
    c.db().exec(u"UPDATE AlterCost SET Total = ? WHERE CompanyCode = ? AND SerialNo = ?"_s,
                {qlonglong(total.raw()), c.company, h.text(u"SerialNo"_s)});
}

void approveAlterCost(BillContext& c, const Bill& bill) {
    const QString billType = bill.head.text(u"BillType"_s);
    requireFigure(c, billType);
    const QString column = adjustedOf(billType).column;
    StockBook book(c.db(), c.company, c.now);
    const StockDocument doc = StockDocumentOf(bill);
    for (const BillRow& line : bill.linesOf()) {
        if (line.money(u"NewPrice"_s) == line.money(u"OldPrice"_s))
            throw EKvoError(u"新单价和原单价不能相同"_s);
        const qint64 record = line.integer(u"InStockId"_s);
        const qint64 quantity = line.integer(u"Quantity"_s);
        qint64 remain = -1;
        Currency price;
        {
            Statement st(
                c.db(),
                u"SELECT InRemainQuantity, %1 FROM StockIn WHERE CompanyCode = ? AND Id = ?"_s.arg(column));
            st.bind(c.company).bind(record);
            if (st.next()) {
                remain = st.integer(0);
                price = Currency::fromRaw(st.integer(1));
            }
        }
        if (remain != quantity)
            throw EKvoError(u"库存批次的数量已经改变，请重新保存单据：%1"_s.arg(line.text(u"InSerialNo"_s)));
        if (price != line.money(u"OldPrice"_s))
            throw EKvoError(u"库存批次的单价已经改变，请重新保存单据：%1"_s.arg(line.text(u"InSerialNo"_s)));
        book.reprice(doc, record, quantity,
                     billType == u"成本价调整单" ? StockBook::Price::Cost : StockBook::Price::Assessment,
                     line.money(u"NewPrice"_s));
    }
}

void unapproveAlterCost(BillContext& c, const Bill& bill) {
    const QString billType = bill.head.text(u"BillType"_s);
    requireFigure(c, billType);
    const QString serial = bill.head.text(u"SerialNo"_s);
    StockBook book(c.db(), c.company, c.now);
    if (book.repricedInPlace(serial)) {
        for (const BillRow& line : bill.linesOf())
            book.unreprice(serial, line.integer(u"InStockId"_s),
                           billType == u"成本价调整单" ? StockBook::Price::Cost
                                                       : StockBook::Price::Assessment,
                           line.money(u"OldPrice"_s));
        book.reverseRepriced(serial);
        return;
    }
    // Approved before batches were re-priced where they are: the goods went to records of the
    // bill. Goods re-priced once more name the bill that did it.
    const QVariant again = c.db().scalar(
        u"SELECT o.OutSerialNo FROM StockIn i JOIN StockOut o ON o.InId = i.Id WHERE i.CompanyCode = ? "
        "AND i.InSerialNo = ? AND o.OutBillType IN ('成本价调整单', '考核价调整单') LIMIT 1"_s,
        {c.company, serial});
    if (again.isValid())
        throw EKvoError(u"库存批次的单价已经再次调整，不能反审核：%1"_s.arg(again.toString()));
    book.reverseReceipts(serial);
    book.reverseIssues(serial);
}

} // namespace

void RegisterAlterCostBills(KvoServer& server) {
    BillFamily f = BillFamilyOf(u"AlterCost"_s);
    f.billTypes = {{u"成本价调整单"_s, u"CBTZ"_s}, {u"考核价调整单"_s, u"KHTZ"_s}};
    f.headReadOnlyFields = {u"NodeName"_s};
    f.approveTimeField = u"Approvetime"_s;
    // The change of value is the server's sum over the records.
    f.totalField = QString();
    // The record's facts are overwritten from the record itself when the bill is saved.
    f.serverColumns = {u"Total"_s, u"OldPrice"_s, u"Quantity"_s};
    BillLineSpec lines = BillLinesOf(u"AlterCostDtl"_s, {u"InStockId"_s});
    lines.readOnlyFields = {u"NodeName"_s,    u"DepotName"_s,   u"FirstPartnerName"_s,
                            u"ProductCode"_s, u"ProductType"_s, u"ShopProductName"_s};
    lines.whereOnlyFields = {u"ProductUnit"_s};
    // One stock record is re-priced at most once per bill.
    lines.uniqueFields = {u"InStockId"_s};
    lines.duplicateMessage = u"门店、仓库、入库批次、唯一码不能都相同"_s;
    f.lines = {lines};
    f.shopRule = BillShopRule::OwnShop;
    ApprovedByHeadOffice(f);
    // Without the right to see the price it adjusts, a bill of the type is not opened at all.
    f.requireToOpen = requireFigure;
    f.checkBill = checkAlterCost;
    f.approve = approveAlterCost;
    f.unapprove = unapproveAlterCost;
    AddBillFamily(server, std::move(f));
}

} // namespace kvo::server
