/*
 * Keeps the sales targets of shops: it supplies their table and view, fills demo rows, and
 * registers the calls that read and write them. A target row holds only the goals; the figures
 * reached are summed from the sales lines each time vPerformNode is read, so they follow later
 * bills without any update here. Writes go through checkTarget before they reach PerformNode,
 * while reads go through the view. Both sides limit the caller by the same VisibleShops list,
 * where an empty list means no limit. The schema step has to run before the seeding, which inserts
 * into its table.
 */
#include "server/BriefViews.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/ChangeRow.h"
#include "server/ColumnRules.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <QDate>
#include <QUuid>

#include <mutex>
#include <tuple>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace brief_views {

// The view compares only the first ten characters of the dates, so the time of day is ignored and
// sales on both the first and the last day count. The inner select groups to one row per target,
// so joining it cannot multiply targets, and the LEFT JOIN with COALESCE keeps a target without
// sales, showing 0. A SaleType other than 零售 is summed from the wholesale bills.
const char* SchemaStep() {
    // Both the list and the value sought are wrapped in commas so that only whole entries match:
    // 'AB,C' becomes ',AB,C,', which contains ',C,' but not ',A,'. An entry of ProductBrandAndName
    // must be the brand directly followed by the name, since the view joins them without a
    // separator.
    return R"SQL(
-- A shop's sales target for a period, retail or wholesale, optionally narrowed to product types
-- and brand-and-model pairs (comma lists, empty: all); a goal left empty is not assessed.
CREATE TABLE PerformNode (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Id GUID NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  FromDate DATETIME NOT NULL,
  ToDate DATETIME NOT NULL,
  SaleType VARCHAR(50) NOT NULL,
  ProductType VARCHAR(300),
  ProductBrandAndName VARCHAR(2000),
  GoalQuantity INTEGER,
  GoalTotal CURRENCY,
  GoalProfit CURRENCY,
  Note VARCHAR(300),
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, Id));
CREATE INDEX PerformNodeToDate ON PerformNode (CompanyCode, ToDate);

-- The figures reached are the sales lines of the shop, period, sale type, types and models,
-- summed when read.
CREATE VIEW vPerformNode AS
  SELECT t.CompanyCode, t.Id, t.NodeId, n.AddressBookName AS NodeName, t.FromDate, t.ToDate, t.SaleType,
         t.ProductType, t.ProductBrandAndName, t.GoalQuantity, t.GoalTotal, t.GoalProfit,
         COALESCE(f.Quantity, 0) AS FinishQuantity, COALESCE(f.Total, 0) AS FinishTotal,
         COALESCE(f.Profit, 0) AS FinishProfit, t.Note, t.ModifyUser, t.ModifyTime,
         datetime('now', 'localtime') AS LastFinishTime
  FROM PerformNode t
  LEFT JOIN AddressBook n ON n.CompanyCode = t.CompanyCode AND n.AddressBookId = t.NodeId
  LEFT JOIN (
    SELECT x.CompanyCode, x.Id, SUM(s.Quantity) AS Quantity, SUM(s.OutTotal) AS Total,
           SUM(s.InProfitTotal) AS Profit
    FROM PerformNode x
    JOIN vSalesStock s ON s.CompanyCode = x.CompanyCode AND s.NodeId = x.NodeId
     AND substr(s.BillDate, 1, 10) BETWEEN substr(x.FromDate, 1, 10) AND substr(x.ToDate, 1, 10)
     AND s.BillType IN (CASE x.SaleType WHEN '零售' THEN '零售出库单' ELSE '批发出库单' END,
                        CASE x.SaleType WHEN '零售' THEN '零售退货入库单' ELSE '批发退货入库单' END)
     AND (COALESCE(x.ProductType, '') = ''
          OR instr(',' || x.ProductType || ',', ',' || s.ProductType || ',') > 0)
     AND (COALESCE(x.ProductBrandAndName, '') = ''
          OR instr(',' || x.ProductBrandAndName || ',', ',' || s.ProductBrand || s.ProductName || ',') > 0)
    GROUP BY x.CompanyCode, x.Id) f ON f.CompanyCode = t.CompanyCode AND f.Id = t.Id;
)SQL";
}

// SQLite reports no declared type for an expression such as COALESCE(...) or datetime(...), so the
// types of the computed columns are stated here. Later calls do nothing.
void DeclareViewTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        DeclareViewColumnTypes(u"vPerformNode"_s, {{u"NodeName"_s, u"VARCHAR(60)"_s},
                                                   {u"FinishQuantity"_s, u"INTEGER"_s},
                                                   {u"FinishTotal"_s, u"CURRENCY"_s},
                                                   {u"FinishProfit"_s, u"CURRENCY"_s},
                                                   {u"LastFinishTime"_s, u"DATETIME"_s}});
    });
}

// A single target of the company, even one entered by hand, stops the seeding, so repeated runs
// add no duplicates. Without shops nothing is written and a later run tries again.
void SeedTargets(ServerDb& db, const QString& CompanyCode) {
    if (db.scalar(u"SELECT 1 FROM PerformNode WHERE CompanyCode = ?"_s, {CompanyCode}).isValid()) return;
    // A retail and a wholesale target of this month for every shop.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    const QString from = first.toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s;
    // The last day comes from stepping to the next month and back one day, which handles every
    // month length: from 2024-02-01 to 2024-03-01, then 2024-02-29.
    const QString to = first.addMonths(1).addDays(-1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s;
    QStringList shops;
    Statement read(db, u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? "
                       "AND AddressBookType = '下属门店' ORDER BY AddressBookName"_s);
    read.bind(CompanyCode);
    // The shop ids are collected first, so that no insert runs between two steps of this query.
    while (read.next())
        shops << read.text(0);
    // Each shop gets two rows, with the profit goal a tenth of the sales goal: 300000 gives 30000.
    for (const QString& shop : shops)
        for (const auto& [saleType, quantity, total] :
             {std::tuple{u"零售"_s, 60, Currency::fromInt(300000)},
              std::tuple{u"批发"_s, 200, Currency::fromInt(1000000)}})
            db.exec(u"INSERT INTO PerformNode (CompanyCode, Id, NodeId, FromDate, ToDate, SaleType, "
                    u"GoalQuantity, "
                    "GoalTotal, GoalProfit, Note, ModifyUser, ModifyTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "'本月目标', ?, ?)"_s,
                    {CompanyCode, QUuid::createUuid().toString(QUuid::WithBraces).toUpper(), shop, from, to,
                     saleType, quantity, QVariant::fromValue(total),
                     QVariant::fromValue(Currency::fromRaw(total.raw() / 10)), demo_company::Admin, from});
}

// The alert rows are derived from StockIn, so the stock must be seeded before this runs; with no
// stock left they come out empty. The low line is the remaining quantity plus 5, so 12 pieces left
// give 17 and the product is below its line from the start.
void SeedDemo(ServerDb& db, const QString& CompanyCode) {
    SeedTargets(db, CompanyCode);
    // Safety lines above the stock of a few products and a short age ceiling for the phones.
    db.exec(
        u"INSERT OR IGNORE INTO StockAlert (CompanyCode, NodeId, DepotId, ProductId, LowQuantity) "
        "SELECT s.CompanyCode, s.NodeId, s.DepotId, s.ProductId, SUM(s.InRemainQuantity) + 5 FROM StockIn s "
        "WHERE s.CompanyCode = ? AND s.InRemainQuantity > 0 AND s.ProductId IN "
        "(SELECT ProductId FROM StockIn WHERE CompanyCode = ? AND InRemainQuantity > 0 "
        "GROUP BY ProductId ORDER BY ProductId LIMIT 3) "
        "GROUP BY s.NodeId, s.DepotId, s.ProductId"_s,
        {CompanyCode, CompanyCode});
    // StockIn has one record per unique code, so DISTINCT reduces the many records of a product to
    // one row.
    db.exec(u"INSERT OR IGNORE INTO PeriodAlert (CompanyCode, ProductId, HighPeriod) "
            "SELECT DISTINCT s.CompanyCode, s.ProductId, 20 FROM StockIn s "
            "WHERE s.CompanyCode = ? AND COALESCE(s.UniqueCode, '') <> '' AND s.InRemainQuantity > 0"_s,
            {CompanyCode});
}

} // namespace brief_views

namespace {

// A target may be written only for a shop the caller reads (his own and his further shops, or
// every shop for administrators and the head office); the stored shop decides for a change.
void requireTargetShop(CallContext& c, const QString& NodeId, bool Deleting) {
    const QStringList shops = VisibleShops(c);
    // An empty list lets every shop pass. The ids are compared without regard to case, as the
    // NOCASE column NodeId does.
    if (!shops.isEmpty() && !shops.contains(NodeId, Qt::CaseInsensitive))
        throw EKvoError(Deleting ? u"不能删除其它门店的数据"_s : u"不能编辑其它门店的数据"_s);
}

// The target's own rules, whatever the client checked: the period (at most 31 days, the end not
// before the start), goals within their ceilings and not all empty; a goal of 0 is stored empty
// (not assessed).
void checkTarget(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    c.requireErpRight(u"门店绩效考核"_s,
                      change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s);
    ChangeRow row(d, change);
    const bool stored = !row.isInsert() && row.readStored(c, u"PerformNode"_s, {u"Id"});
    if (!row.isInsert() && !stored) throw EKvoError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
    // The stored shop is tested here and the submitted one below, so a target can be moved neither
    // out of nor into a shop the caller does not read.
    if (stored) requireTargetShop(c, row.storedValue(u"NodeId").toString(), row.isDelete());
    if (row.isDelete()) return;
    requireTargetShop(c, row.text(u"NodeId"), false);
    // An empty value turns into an invalid date, which must be refused before the comparisons
    // below, as they mean nothing for such a date.
    const QDate from = row.value(u"FromDate").toDateTime().date();
    const QDate to = row.value(u"ToDate").toDateTime().date();
    if (!from.isValid()) throw EKvoError(u"开始日期 不能空白"_s);
    if (!to.isValid()) throw EKvoError(u"结束日期 不能空白"_s);
    if (from > to) throw EKvoError(u"结束日期不能小于开始日期"_s);
    // daysTo counts the steps between the dates: 1 January to 1 February is 31 and passes, 2
    // February is 32 and is refused.
    if (from.daysTo(to) > 31) throw EKvoError(u"日期区间不能超过一个月"_s);
    const QVariant quantity = row.value(u"GoalQuantity");
    if (!quantity.isNull() && quantity.toLongLong() < 0) throw EKvoError(u"目标|数量 不能小于零"_s);
    if (!quantity.isNull() && quantity.toLongLong() > 90000) throw EKvoError(u"目标|数量 数值太大"_s);
    // Records whether at least one goal remains. Quantity 0, total 0 and profit 500 pass, with the
    // first two stored as NULL; three zeros or blanks fail at the end.
    bool assessed = !quantity.isNull() && quantity.toLongLong() != 0;
    if (!assessed && !quantity.isNull()) row.set(u"GoalQuantity", QVariant());
    for (const auto& [field, label] :
         {std::pair{u"GoalTotal", u"目标|金额"}, {u"GoalProfit", u"目标|考核毛利"}}) {
        const auto money = MoneyOf(row.value(field));
        if (!money) continue;
        if (*money < Currency()) throw EKvoError(QString::fromUtf16(label) + u" 不能小于零"_s);
        if (*money > Currency::fromInt(90000000)) throw EKvoError(QString::fromUtf16(label) + u" 数值太大"_s);
        if (*money == Currency())
            row.set(field, QVariant());
        else
            assessed = true;
    }
    if (!assessed) throw EKvoError(u"目标数量、目标金额、目标考核毛利不能都为0"_s);
}

} // namespace

void RegisterBriefMethods(KvoServer& server) {
    // GetPerformNode(LoginId, Filter): the targets of the shops the caller reads; the assessed
    // profit is an assessment figure.
    QuerySpec targets;
    targets.source = u"vPerformNode"_s;
    targets.keyFields = {u"Id"_s};
    // The shop's name and the figures reached are the view's: never written back.
    targets.readOnlyFields = {u"NodeName"_s, u"FinishQuantity"_s, u"FinishTotal"_s, u"FinishProfit"_s,
                              u"LastFinishTime"_s};
    targets.selectParam.clear();
    targets.orderBy = u"FromDate,ToDate,SaleType,NodeName"_s;
    // SetPerformNode takes the same list, so the right that governs reading the profit columns
    // also applies to writing.
    targets.figureRights = {{u"考核价"_s, {u"GoalProfit"_s, u"FinishProfit"_s}}};
    // The shops are looked up from the context of each call, not at registration.
    targets.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        const QStringList shops = VisibleShops(c);
        if (shops.isEmpty()) return;
        QStringList marks;
        for (const QString& s : shops) {
            marks << u"?"_s;
            params.push_back(s);
        }
        // Two shops give ("NodeId" IN (?, ?)); the ids are bound as parameters, one pushed for
        // each mark.
        conditions << u"(\"NodeId\" IN (%1))"_s.arg(marks.join(u", "_s));
    };
    AddQueryMethod(server, soap::ErpWebService, u"GetPerformNode"_s, targets);
    // SetPerformNode(LoginId, Delta): the targets written back; the figures reached are the view's.
    AddApplyMethod(server, soap::ErpWebService, u"SetPerformNode"_s,
                   {.table = u"PerformNode"_s,
                    .keyFields = {u"Id"_s},
                    .figureRights = targets.figureRights,
                    .choices = {{u"SaleType"_s, {u"零售"_s, u"批发"_s}}},
                    .references = {ShopReference(u"NodeId"_s)},
                    .module = [](CallContext&) { return u"门店绩效考核"_s; },
                    .check = checkTarget});
}

} // namespace kvo::server
