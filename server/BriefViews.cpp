#include "server/BriefViews.h"

#include "platform/base/Currency.h"
#include "server/BillEngine.h"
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

const char* SchemaStep() {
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

void SeedDemo(ServerDb& db, const QString& CompanyCode) {
    // A retail and a wholesale target of this month for every shop.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    const QString from = first.toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s;
    const QString to = first.addMonths(1).addDays(-1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s;
    QStringList shops;
    Statement read(db, u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? "
                       "AND AddressBookType = '下属门店' ORDER BY AddressBookName"_s);
    read.bind(CompanyCode);
    while (read.next())
        shops << read.text(0);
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
    // Safety lines above the stock of a few products and a short age ceiling for the phones.
    db.exec(
        u"INSERT OR IGNORE INTO StockAlert (CompanyCode, NodeId, DepotId, ProductId, LowQuantity) "
        "SELECT s.CompanyCode, s.NodeId, s.DepotId, s.ProductId, SUM(s.InRemainQuantity) + 5 FROM StockIn s "
        "WHERE s.CompanyCode = ? AND s.InRemainQuantity > 0 AND s.ProductId IN "
        "(SELECT ProductId FROM StockIn WHERE CompanyCode = ? AND InRemainQuantity > 0 "
        "GROUP BY ProductId ORDER BY ProductId LIMIT 3) "
        "GROUP BY s.NodeId, s.DepotId, s.ProductId"_s,
        {CompanyCode, CompanyCode});
    db.exec(u"INSERT OR IGNORE INTO PeriodAlert (CompanyCode, ProductId, HighPeriod) "
            "SELECT DISTINCT s.CompanyCode, s.ProductId, 20 FROM StockIn s "
            "WHERE s.CompanyCode = ? AND COALESCE(s.UniqueCode, '') <> '' AND s.InRemainQuantity > 0"_s,
            {CompanyCode});
}

} // namespace brief_views

void RegisterBriefMethods(KvoServer& server) {
    // GetPerformNode(LoginId, Filter): the targets of the shops the caller reads; the assessed
    // profit is an assessment figure.
    QuerySpec targets;
    targets.source = u"vPerformNode"_s;
    targets.keyFields = {u"Id"_s};
    targets.selectParam.clear();
    targets.orderBy = u"FromDate,ToDate,SaleType,NodeName"_s;
    targets.figureRights = {{u"考核价"_s, {u"GoalProfit"_s, u"FinishProfit"_s}}};
    targets.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        const QStringList shops = VisibleShops(c);
        if (shops.isEmpty()) return;
        QStringList marks;
        for (const QString& s : shops) {
            marks << u"?"_s;
            params.push_back(s);
        }
        conditions << u"(\"NodeId\" IN (%1))"_s.arg(marks.join(u", "_s));
    };
    AddQueryMethod(server, soap::ErpWebService, u"GetPerformNode"_s, targets);
}

} // namespace kvo::server
