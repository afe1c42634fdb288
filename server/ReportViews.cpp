// The report views and their methods. Every query here is a declared query over a view of the
// caller's company (the filter parsed, every literal bound), limited to the shops the caller
// may read; cost and assessment figures are null for a user without the right to view them,
// in the answer, in sums and in filters.

#include "server/ReportViews.h"

#include "platform/base/Errors.h"
#include "platform/base/UniqueCode.h"
#include "platform/expr/FilterExpression.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/ColumnRules.h"
#include "server/FigureRights.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/MemberRights.h"
#include "server/Packets.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <mutex>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace report_views {

// A sale is the issue its approval made (one per stock record it took from, so a line of a
// product without codes taken from two receipts is two rows with their own costs); a return is
// the receipt its approval made, with the price the customer was paid back and the first cost
// the goods left with, counted negative. The lookups join through each table's own key.
const char* SchemaStep() {
    return R"SQL(
DROP VIEW vSalesStock;
CREATE VIEW vSalesStock AS
  SELECT o.CompanyCode, o.NodeId, n.AddressBookName AS NodeName, d.DepotName,
         o.OutBillType AS BillType, o.OutBillDate AS BillDate, o.OutSerialNo AS SerialNo, pr.ShopProductName, o.UniqueCode, o.AuxCode, o.OutQuantity AS Quantity, i.FirstInPrice,
         i.FirstInPrice * o.OutQuantity AS FirstInTotal, i.InPrice, i.InPrice * o.OutQuantity AS InTotal,
         o.OutPrice, o.OutPrice * o.OutQuantity AS OutTotal,
         (o.OutPrice - i.FirstInPrice) * o.OutQuantity AS FirstInProfitTotal,
         (o.OutPrice - i.InPrice) * o.OutQuantity AS InProfitTotal, o.Handler, p.Area AS PartnerArea,
         p.AddressBookName AS PartnerName, p.AddressBookSubType AS PartnerSubType,
         fp.AddressBookName AS FirstPartnerName, i.FirstInBillDate, i.InBillDate, pr.ProductType,
         pr.ProductSubType, pr.ProductCode, pr.ProductEquip, pr.ProductUnit, pr.ProductName, pr.ProductBrand,
         o.Note, o.Remark, o.AppendTime, o.MemberId, m.Mobile, m.MemberName
  FROM StockOut o
  JOIN StockIn i ON i.Id = o.InId
  LEFT JOIN AddressBook n ON n.CompanyCode = o.CompanyCode AND n.AddressBookId = o.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = o.CompanyCode AND d.DepotId = o.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = o.CompanyCode AND pr.ProductId = o.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = o.CompanyCode AND p.AddressBookId = o.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = i.CompanyCode AND fp.AddressBookId = i.FirstPartnerId
  LEFT JOIN Member m ON m.CompanyCode = o.CompanyCode AND m.MemberId = o.MemberId
  WHERE o.OutBillType IN ('批发出库单', '零售出库单')
  UNION ALL
  SELECT i.CompanyCode, i.NodeId, n.AddressBookName, d.DepotName, i.InBillType, i.InBillDate, i.InSerialNo,
         pr.ShopProductName, i.UniqueCode, i.AuxCode, -i.InQuantity,
         i.FirstInPrice, -i.FirstInPrice * i.InQuantity, i.InPrice, -i.InPrice * i.InQuantity,
         COALESCE(l.Price, r.Price), -COALESCE(l.Price, r.Price) * i.InQuantity,
         -(COALESCE(l.Price, r.Price) - i.FirstInPrice) * i.InQuantity,
         -(COALESCE(l.Price, r.Price) - i.InPrice) * i.InQuantity, i.Handler, p.Area, p.AddressBookName, p.AddressBookSubType, fp.AddressBookName, i.FirstInBillDate, i.InBillDate,
         pr.ProductType, pr.ProductSubType, pr.ProductCode, pr.ProductEquip, pr.ProductUnit, pr.ProductName,
         pr.ProductBrand, i.Note, i.Remark, i.AppendTime, rb.MemberId, m.Mobile, m.MemberName
  FROM StockIn i
  LEFT JOIN InOutDtl l ON l.CompanyCode = i.CompanyCode AND l.SerialNo = i.InSerialNo
       AND l.ProductId = i.ProductId AND l.UniqueCode = i.UniqueCode
  LEFT JOIN Retail rb ON rb.CompanyCode = i.CompanyCode AND rb.SerialNo = i.InSerialNo
  LEFT JOIN RetailDtl r ON r.CompanyCode = i.CompanyCode AND r.SerialNo = i.InSerialNo
       AND r.DepotId = i.DepotId AND r.ProductId = i.ProductId AND r.UniqueCode = i.UniqueCode
  LEFT JOIN AddressBook n ON n.CompanyCode = i.CompanyCode AND n.AddressBookId = i.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = i.CompanyCode AND d.DepotId = i.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = i.CompanyCode AND pr.ProductId = i.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = i.CompanyCode AND p.AddressBookId = i.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = i.CompanyCode AND fp.AddressBookId = i.FirstPartnerId
  LEFT JOIN Member m ON m.CompanyCode = rb.CompanyCode AND m.MemberId = rb.MemberId
  WHERE i.InBillType IN ('批发退货入库单', '零售退货入库单');

-- A shop's sales of a period: its issues and its returns by shop and date.
CREATE INDEX StockOutByNodeDate ON StockOut (CompanyCode, NodeId, OutBillDate);
CREATE INDEX StockInByTypeNodeDate ON StockIn (CompanyCode, InBillType, NodeId, InBillDate);
-- A code's state and history: its channel records and the transit of an issue.
CREATE INDEX ChannelStockInByCode ON ChannelStockIn (CompanyCode, UniqueCode);
CREATE INDEX ChannelStockOutByCode ON ChannelStockOut (CompanyCode, UniqueCode);
CREATE INDEX StockOnWayByOut ON StockOnWay (OutId);

-- The pay lines of the till bills (a bill paid with nothing, all on debt, has one line without
-- a pay type).
CREATE VIEW vPay AS
  SELECT r.CompanyCode, r.NodeId, n.AddressBookName AS NodeName, r.BillDate, r.SerialNo, r.BillType,
         r.CustomName, r.MemberId, m.Mobile, m.MemberName, r.Handler, r.ModifyUser, r.Total, r.Debt,
         y.PayType, y.PayTotal, r.Note, r.State
  FROM Retail r
  LEFT JOIN RetailPay y ON y.CompanyCode = r.CompanyCode AND y.SerialNo = r.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = r.CompanyCode AND n.AddressBookId = r.NodeId
  LEFT JOIN Member m ON m.CompanyCode = r.CompanyCode AND m.MemberId = r.MemberId
  WHERE r.State <> '未审核';

-- Every stock record of a code with where it went from there: in stock, on its way to another
-- shop, with a wholesale customer, or gone out.
CREATE VIEW vUniqueCodeState AS
  SELECT i.CompanyCode, i.Id, i.NodeId, i.UniqueCode,
         CASE WHEN i.InRemainQuantity > 0 THEN '在库'
              WHEN o.Id IS NULL THEN '已出库'
              WHEN EXISTS (SELECT 1 FROM StockOnWay w WHERE w.OutId = o.Id) THEN '在途'
              WHEN EXISTS (SELECT 1 FROM ChannelStockIn c WHERE c.CompanyCode = i.CompanyCode
                           AND c.UniqueCode = i.UniqueCode AND c.InRemainQuantity > 0) THEN '渠道库存'
              ELSE '已出库' END AS State,
         pr.ProductCode, pr.ProductType, pr.ProductBrand, pr.ProductUnit, pr.ShopProductName,
         n.AddressBookName AS NodeName, d.DepotName, fp.AddressBookName AS InPartnerName, i.InBillDate,
         COALESCE(op.AddressBookName, m.MemberName) AS OutPartnerName, o.OutBillType, o.OutBillDate,
         COALESCE(o.Note, i.Note) AS Note, COALESCE(o.Remark, i.Remark) AS Remark, i.FirstInPrice, i.InPrice,
         o.OutPrice, COALESCE(o.Handler, i.Handler) AS Handler
  FROM StockIn i
  LEFT JOIN StockOut o ON o.Id = (SELECT MAX(x.Id) FROM StockOut x WHERE x.InId = i.Id)
  LEFT JOIN Product pr ON pr.CompanyCode = i.CompanyCode AND pr.ProductId = i.ProductId
  LEFT JOIN AddressBook n ON n.CompanyCode = i.CompanyCode AND n.AddressBookId = i.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = i.CompanyCode AND d.DepotId = i.DepotId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = i.CompanyCode AND fp.AddressBookId = i.FirstPartnerId
  LEFT JOIN AddressBook op ON op.CompanyCode = o.CompanyCode AND op.AddressBookId = o.PartnerId
  LEFT JOIN Member m ON m.CompanyCode = o.CompanyCode AND m.MemberId = o.MemberId
  WHERE i.UniqueCode <> '';

-- The bill lists of the value-added service, finance and member bills: none yet; each family
-- replaces its view when its bills come.
CREATE VIEW vVirtualBill AS
  SELECT CompanyCode, BillDate, BillType, SerialNo, NodeId, NULL AS NodeName, NULL AS CustomName,
         NULL AS Mobile, NULL AS ShopProductName, NULL AS ProductCode, Total, Handler, NULL AS Remark,
         Note, State, ModifyUser
  FROM Retail WHERE 0;
CREATE VIEW vFinanceBill AS
  SELECT CompanyCode, BillDate, BillType, SerialNo, NodeId, NULL AS NodeName, NULL AS BankName,
         NULL AS PartnerName, Total, NULL AS Remark, Note, State, NULL AS ShopProductName,
         NULL AS ProductCode, NULL AS ReferBillType, NULL AS ReferSerialNo
  FROM Retail WHERE 0;
CREATE VIEW vMemberBill AS
  SELECT CompanyCode, BillDate, BillType, SerialNo, NodeId, NULL AS NodeName, MemberId, NULL AS Mobile,
         NULL AS MemberName, Total AS Bonuse, NULL AS Remark, Note, State
  FROM Retail WHERE 0;
)SQL";
}

// The stock views as the stock reports read them: the age ceiling of a product (PeriodAlert)
// on its stock, the first supplier of goods in transit, and the indexes of a shop's current
// stock and of its movements by date.
const char* StockStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
DROP VIEW vInStock;
CREATE VIEW vInStock AS
  SELECT s.CompanyCode, n.AddressBookName AS NodeName, d.DepotName, s.InBillType, s.FirstInBillDate,
         {InStockFigures},
         COALESCE(a.HighPeriod, 0) AS HighPeriod, s.DepotId, s.NodeId, s.PartnerId, pr.ProductName,
         pr.ProductBrand, pr.ProductEquip, s.Note, s.FirstPartnerId, p.AddressBookSubType AS PartnerSubType, s.Id,
         s.Remark, s.AppendTime, pr.State
  {InStockJoins}
  LEFT JOIN PeriodAlert a ON a.CompanyCode = s.CompanyCode AND a.ProductId = s.ProductId;

DROP VIEW vOnWayStock;
CREATE VIEW vOnWayStock AS
  {OnWayColumns},
         fp.AddressBookName AS FirstPartnerName
  {OnWayJoins}
  LEFT JOIN StockOut o ON o.Id = w.OutId
  LEFT JOIN StockIn i ON i.Id = o.InId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = i.CompanyCode AND fp.AddressBookId = i.FirstPartnerId;

-- A transfer line as the in/out/stock report shows it in transit: in the depot "在途" of the
-- receiving shop, from the sending shop, so conditions on depot and partner read it so too; its
-- State is the product's, as in the other stock views, the bill's is BillState.
DROP VIEW vMoveStock;
CREATE VIEW vMoveStock AS
  {MoveStockColumns},
         pr.ProductEquip, pr.ProductUnit, b.Handler, l.ProductId, b.Note, l.Remark, pr.State, b.BillType,
         b.FromApproveTime AS AppendTime, b.FromNodeId AS NodeId, '在途' AS DepotName,
         fn.AddressBookName AS PartnerName, b.State AS BillState
  {MoveStockJoins};

-- A shop's stock now, and its receipts and transfers of a period.
CREATE INDEX StockInByNodeRemain ON StockIn (CompanyCode, NodeId, InRemainQuantity);
CREATE INDEX StockInByNodeDate ON StockIn (CompanyCode, NodeId, InBillDate);
CREATE INDEX MoveByToNodeDate ON Move (CompanyCode, ToNodeId, BillDate);
)SQL");
    return step.c_str();
}

// The goods placed with wholesale customers age against the same ceiling as the depots' stock.
const char* ChannelStockCeilingStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
DROP VIEW vChannelInStock;
CREATE VIEW vChannelInStock AS
  SELECT s.CompanyCode, n.AddressBookName AS NodeName, s.InBillType, s.FirstInBillDate,
         {InStockFigures},
         COALESCE(a.HighPeriod, 0) AS HighPeriod, s.NodeId, s.PartnerId, pr.ProductName, pr.ProductBrand,
         pr.ProductEquip, s.Note, s.FirstPartnerId, p.AddressBookSubType AS PartnerSubType, s.Id, s.Remark,
         s.AppendTime, pr.State
  FROM ChannelStockIn s
  LEFT JOIN AddressBook n ON n.CompanyCode = s.CompanyCode AND n.AddressBookId = s.NodeId
  LEFT JOIN Product pr ON pr.CompanyCode = s.CompanyCode AND pr.ProductId = s.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = s.CompanyCode AND p.AddressBookId = s.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = s.CompanyCode AND fp.AddressBookId = s.FirstPartnerId
  LEFT JOIN PeriodAlert a ON a.CompanyCode = s.CompanyCode AND a.ProductId = s.ProductId;
)SQL");
    return step.c_str();
}

// A price adjustment re-prices a batch in its own record, which keeps its in-date and the bill it
// came with (a record partly issued is split first, its issues going with the part split off at
// their prices): the record remembers what it came in at (Received…), at which what it received
// keeps counting, in the stock records and in the returns of the sales lines. The adjustment's
// change of value is a record of its own (RepricedId: the record it re-priced; SplitId: the part
// split off it), taken in at the new price and issued at the old one on the bill's day.
const char* RepricedBatchesStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
ALTER TABLE StockIn ADD COLUMN ReceivedFirstInPrice BCD;
ALTER TABLE StockIn ADD COLUMN ReceivedInPrice BCD;
ALTER TABLE StockIn ADD COLUMN RepricedId INTEGER;
ALTER TABLE StockIn ADD COLUMN SplitId INTEGER;
CREATE INDEX StockInByRepriced ON StockIn (RepricedId) WHERE RepricedId IS NOT NULL;

DROP VIEW vInStock;
CREATE VIEW vInStock AS
  SELECT s.CompanyCode, n.AddressBookName AS NodeName, d.DepotName, s.InBillType, s.FirstInBillDate,
         {InStockReceivedFigures},
         COALESCE(a.HighPeriod, 0) AS HighPeriod, s.DepotId, s.NodeId, s.PartnerId, pr.ProductName,
         pr.ProductBrand, pr.ProductEquip, s.Note, s.FirstPartnerId, p.AddressBookSubType AS PartnerSubType, s.Id,
         s.Remark, s.AppendTime, pr.State
  {InStockJoins}
  LEFT JOIN PeriodAlert a ON a.CompanyCode = s.CompanyCode AND a.ProductId = s.ProductId;

DROP VIEW vSalesStock;
CREATE VIEW vSalesStock AS
  SELECT o.CompanyCode, o.NodeId, n.AddressBookName AS NodeName, d.DepotName,
         o.OutBillType AS BillType, o.OutBillDate AS BillDate, o.OutSerialNo AS SerialNo, pr.ShopProductName, o.UniqueCode, o.AuxCode, o.OutQuantity AS Quantity, i.FirstInPrice,
         i.FirstInPrice * o.OutQuantity AS FirstInTotal, i.InPrice, i.InPrice * o.OutQuantity AS InTotal,
         o.OutPrice, o.OutPrice * o.OutQuantity AS OutTotal,
         (o.OutPrice - i.FirstInPrice) * o.OutQuantity AS FirstInProfitTotal,
         (o.OutPrice - i.InPrice) * o.OutQuantity AS InProfitTotal, o.Handler, p.Area AS PartnerArea,
         p.AddressBookName AS PartnerName, p.AddressBookSubType AS PartnerSubType,
         fp.AddressBookName AS FirstPartnerName, i.FirstInBillDate, i.InBillDate, pr.ProductType,
         pr.ProductSubType, pr.ProductCode, pr.ProductEquip, pr.ProductUnit, pr.ProductName, pr.ProductBrand,
         o.Note, o.Remark, o.AppendTime, o.MemberId, m.Mobile, m.MemberName
  FROM StockOut o
  JOIN StockIn i ON i.Id = o.InId
  LEFT JOIN AddressBook n ON n.CompanyCode = o.CompanyCode AND n.AddressBookId = o.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = o.CompanyCode AND d.DepotId = o.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = o.CompanyCode AND pr.ProductId = o.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = o.CompanyCode AND p.AddressBookId = o.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = i.CompanyCode AND fp.AddressBookId = i.FirstPartnerId
  LEFT JOIN Member m ON m.CompanyCode = o.CompanyCode AND m.MemberId = o.MemberId
  WHERE o.OutBillType IN ('批发出库单', '零售出库单')
  UNION ALL
  SELECT i.CompanyCode, i.NodeId, n.AddressBookName, d.DepotName, i.InBillType, i.InBillDate, i.InSerialNo,
         pr.ShopProductName, i.UniqueCode, i.AuxCode, -i.InQuantity,
         COALESCE(i.ReceivedFirstInPrice, i.FirstInPrice),
         -COALESCE(i.ReceivedFirstInPrice, i.FirstInPrice) * i.InQuantity,
         COALESCE(i.ReceivedInPrice, i.InPrice), -COALESCE(i.ReceivedInPrice, i.InPrice) * i.InQuantity,
         COALESCE(l.Price, r.Price), -COALESCE(l.Price, r.Price) * i.InQuantity,
         -(COALESCE(l.Price, r.Price) - COALESCE(i.ReceivedFirstInPrice, i.FirstInPrice)) * i.InQuantity,
         -(COALESCE(l.Price, r.Price) - COALESCE(i.ReceivedInPrice, i.InPrice)) * i.InQuantity, i.Handler, p.Area, p.AddressBookName, p.AddressBookSubType, fp.AddressBookName, i.FirstInBillDate, i.InBillDate,
         pr.ProductType, pr.ProductSubType, pr.ProductCode, pr.ProductEquip, pr.ProductUnit, pr.ProductName,
         pr.ProductBrand, i.Note, i.Remark, i.AppendTime, rb.MemberId, m.Mobile, m.MemberName
  FROM StockIn i
  LEFT JOIN InOutDtl l ON l.CompanyCode = i.CompanyCode AND l.SerialNo = i.InSerialNo
       AND l.ProductId = i.ProductId AND l.UniqueCode = i.UniqueCode
  LEFT JOIN Retail rb ON rb.CompanyCode = i.CompanyCode AND rb.SerialNo = i.InSerialNo
  LEFT JOIN RetailDtl r ON r.CompanyCode = i.CompanyCode AND r.SerialNo = i.InSerialNo
       AND r.DepotId = i.DepotId AND r.ProductId = i.ProductId AND r.UniqueCode = i.UniqueCode
  LEFT JOIN AddressBook n ON n.CompanyCode = i.CompanyCode AND n.AddressBookId = i.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = i.CompanyCode AND d.DepotId = i.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = i.CompanyCode AND pr.ProductId = i.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = i.CompanyCode AND p.AddressBookId = i.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = i.CompanyCode AND fp.AddressBookId = i.FirstPartnerId
  LEFT JOIN Member m ON m.CompanyCode = rb.CompanyCode AND m.MemberId = rb.MemberId
  WHERE i.InBillType IN ('批发退货入库单', '零售退货入库单');
)SQL");
    return step.c_str();
}

// A transfer line keeps the exact totals that left with it (the sum over the records it took) beside
// its unit prices, which are their averages kept to four decimals: 199 units at 10.00 and one at
// 10.01 leave at 2000.01, not at 200 × 10.0000. Lines sent before are summed from their issues.
const char* TransitTotalsStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
ALTER TABLE MoveDtl ADD COLUMN Total BCD;
ALTER TABLE MoveDtl ADD COLUMN FirstInTotal BCD;
UPDATE MoveDtl SET
  Total = (SELECT SUM(o.OutPrice * o.OutQuantity) FROM StockOut o
           WHERE o.CompanyCode = MoveDtl.CompanyCode AND o.OutSerialNo = MoveDtl.SerialNo
             AND o.OutBillType = '外部调拨单' AND o.ProductId = MoveDtl.ProductId
             AND o.UniqueCode = MoveDtl.UniqueCode),
  FirstInTotal = (SELECT SUM(i.FirstInPrice * o.OutQuantity) FROM StockOut o JOIN StockIn i ON i.Id = o.InId
                  WHERE o.CompanyCode = MoveDtl.CompanyCode AND o.OutSerialNo = MoveDtl.SerialNo
                    AND o.OutBillType = '外部调拨单' AND o.ProductId = MoveDtl.ProductId
                    AND o.UniqueCode = MoveDtl.UniqueCode);

DROP VIEW vMoveStock;
CREATE VIEW vMoveStock AS
  {MoveLineColumns},
         pr.ProductEquip, pr.ProductUnit, b.Handler, l.ProductId, b.Note, l.Remark, pr.State, b.BillType,
         b.FromApproveTime AS AppendTime, b.FromNodeId AS NodeId, '在途' AS DepotName,
         fn.AddressBookName AS PartnerName, b.State AS BillState
  {MoveStockJoins};
)SQL");
    return step.c_str();
}

const char* CSBillStep() {
    return R"SQL(
-- The after-sales work orders as their list reads them: none until the repair family brings
-- its tables.
CREATE VIEW vCSBill AS
  SELECT CompanyCode, SerialNo, BillDate, NULL AS Mobile, NULL AS CustomName, NULL AS CustomTel,
         NULL AS ProductType, NULL AS ProductBrand, NULL AS ProductName, NULL AS UniqueCode,
         NULL AS NewUniqueCode, NULL AS Guarantee, NULL AS TestEngineer, NULL AS ProcessMode,
         NULL AS Progress, NodeId, NULL AS SellerId, NULL AS FaultDiscribe, NULL AS BuyDate,
         NULL AS FromCustomNote, NULL AS FixDate, NULL AS FixEngineer, NULL AS LaborFee, NULL AS UsePartFee,
         NULL AS FixDiscribe, NULL AS FixNote, NULL AS ToFactorySerialNo, NULL AS ToFactoryRemark,
         NULL AS ToFactoryDate, NULL AS FactoryId, NULL AS ToFactoryNote, NULL AS FreightCompanyName,
         NULL AS FreightSerialNo, NULL AS FromFactorySerialNo, NULL AS FromFactoryRemark,
         NULL AS FromFactoryDate, NULL AS FromFactoryNote, NULL AS FactoryFee, NULL AS ToCustomDate, Total,
         NULL AS RealFee, Handler, NULL AS ToCustomNote, NULL AS NodeName, NULL AS SellerName,
         NULL AS FactoryName, NULL AS ToFactoryState, NULL AS FromFactoryState, NULL AS FromCustomModifyUser,
         NULL AS ToCustomModifyUser
  FROM Retail WHERE 0;
)SQL";
}

const char* AnalysesStep() {
    return R"SQL(
-- Stock and open receivables as movements: summed over the movements up to a day they give the
-- state at the end of that day, and the sum of each unit's (or each amount's) age in days
-- counted to today, whichever day the state is read at. A unit keeps the age of its first
-- receipt into the company; an amount the age of the bill that incurred it.
CREATE VIEW vIOHistory AS
  SELECT i.CompanyCode, i.NodeId, n.AddressBookName AS NodeName, pr.ProductType, pr.ProductBrand,
         pr.ShopProductName, fp.AddressBookName AS FirstPartnerName, i.InBillDate AS BillDate,
         i.InQuantity AS Quantity,
         i.InQuantity * CAST(julianday(date('now', 'localtime')) - julianday(date(i.FirstInBillDate)) AS INTEGER)
           AS FirstInPeriod
  FROM StockIn i
  LEFT JOIN AddressBook n ON n.CompanyCode = i.CompanyCode AND n.AddressBookId = i.NodeId
  LEFT JOIN Product pr ON pr.CompanyCode = i.CompanyCode AND pr.ProductId = i.ProductId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = i.CompanyCode AND fp.AddressBookId = i.FirstPartnerId
  UNION ALL
  SELECT o.CompanyCode, o.NodeId, n.AddressBookName, pr.ProductType, pr.ProductBrand, pr.ShopProductName,
         fp.AddressBookName, o.OutBillDate, -o.OutQuantity,
         -o.OutQuantity * CAST(julianday(date('now', 'localtime')) - julianday(date(i.FirstInBillDate)) AS INTEGER)
  FROM StockOut o
  JOIN StockIn i ON i.Id = o.InId
  LEFT JOIN AddressBook n ON n.CompanyCode = o.CompanyCode AND n.AddressBookId = o.NodeId
  LEFT JOIN Product pr ON pr.CompanyCode = o.CompanyCode AND pr.ProductId = o.ProductId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = i.CompanyCode AND fp.AddressBookId = i.FirstPartnerId;

CREATE VIEW vBalanceHistory AS
  SELECT b.CompanyCode, b.BalanceType, b.NodeId, p.AddressBookName AS PartnerName, pr.ProductType,
         pr.ProductBrand, pr.ShopProductName, b.IncBillDate AS BillDate, b.IncTotal AS Total,
         b.IncTotal * CAST(julianday(date('now', 'localtime')) - julianday(date(b.IncBillDate)) AS INTEGER)
           AS Period
  FROM IncBalance b
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = b.CompanyCode AND pr.ProductId = b.ProductId
  UNION ALL
  SELECT y.CompanyCode, CASE WHEN y.BillType = '付款单' THEN '应付账款' ELSE '应收账款' END, y.NodeId,
         p.AddressBookName, pr.ProductType, pr.ProductBrand, pr.ShopProductName, y.BillDate, -l.DecTotal,
         -l.DecTotal * CAST(julianday(date('now', 'localtime')) - julianday(date(l.IncBillDate)) AS INTEGER)
  FROM PaymentDtl l
  JOIN Payment y ON y.CompanyCode = l.CompanyCode AND y.SerialNo = l.SerialNo
  LEFT JOIN AddressBook p ON p.CompanyCode = y.CompanyCode AND p.AddressBookId = y.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  WHERE y.State = '已完成';

-- The service lines with their quantity, price, type and brand (the value-added service report).
DROP VIEW vVirtualBill;
CREATE VIEW vVirtualBill AS
  SELECT v.CompanyCode, v.BillDate, v.BillType, v.SerialNo, v.NodeId, n.AddressBookName AS NodeName,
         v.CustomName, m.Mobile, p.ShopProductName, p.ProductCode, v.Total, v.Handler, d.Remark, v.Note, v.State,
         v.ModifyUser, d.Quantity, d.Price, p.ProductType, p.ProductBrand
  FROM VirtualSales v
  JOIN VirtualSalesDtl d ON d.CompanyCode = v.CompanyCode AND d.SerialNo = v.SerialNo
  LEFT JOIN VirtualProduct p ON p.CompanyCode = d.CompanyCode AND p.ProductId = d.ProductId
  LEFT JOIN AddressBook n ON n.CompanyCode = v.CompanyCode AND n.AddressBookId = v.NodeId
  LEFT JOIN Member m ON m.CompanyCode = v.CompanyCode AND m.MemberId = v.MemberId;
)SQL";
}

const char* GiftExchangeStep() {
    return R"SQL(
-- The gift exchange lines: every issue of a 礼品兑换出库单, its price being the reward points a
-- unit took off the member's bonus.
CREATE VIEW vGiftExchangeHistory AS
  SELECT o.CompanyCode, o.NodeId, n.AddressBookName AS NodeName, d.DepotName, o.OutBillType AS BillType,
         o.OutBillDate AS BillDate, o.OutSerialNo AS SerialNo, pr.ProductType, pr.ProductBrand,
         pr.ShopProductName, pr.ProductCode, pr.ProductSubType, o.UniqueCode, o.OutQuantity AS Quantity,
         o.OutPrice AS Bonuse, o.OutPrice * o.OutQuantity AS TotalBonuse, m.Mobile, m.MemberName,
         o.MemberId, o.IndentSerialNo, o.Handler, o.Note, o.Remark
  FROM StockOut o
  LEFT JOIN AddressBook n ON n.CompanyCode = o.CompanyCode AND n.AddressBookId = o.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = o.CompanyCode AND d.DepotId = o.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = o.CompanyCode AND pr.ProductId = o.ProductId
  LEFT JOIN Member m ON m.CompanyCode = o.CompanyCode AND m.MemberId = o.MemberId
  WHERE o.OutBillType = '礼品兑换出库单';
)SQL";
}

// The bill lists of the kinds whose families came after the lists: the channel bills, the gift
// exchanges and the price adjustments among the stock bills (a channel placement or return moves
// goods at no amount, a gift's price is the bonus it took, an adjustment's total the change of
// value), the daily takings and their arrivals among the finance bills (an arrival refers to the
// takings it books).
const char* BillListStep() {
    static const std::string step = std::string(R"SQL(
DROP VIEW vStockBill;
CREATE VIEW vStockBill AS)SQL") + bill_schema::StockBillListSelects() +
                                    R"SQL(
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, b.DepotId, d.DepotName,
         b.PartnerId, p.AddressBookName, NULL, b.Handler, b.ModifyUser, b.Note, b.State, b.IndentSerialNo,
         b.FreightCompanyName, b.FreightSerialNo, 0, l.Remark, l.ProductId, pr.ProductCode, pr.ShopProductName,
         pr.ProductType, l.UniqueCode, '', l.Quantity, 0
  FROM ChannelInOut b
  JOIN ChannelInOutDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, NULL, NULL, b.PartnerId,
         p.AddressBookName, NULL, b.Handler, b.ModifyUser, b.Note, b.State, NULL, NULL, NULL, b.Total, l.Remark,
         l.ProductId, pr.ProductCode, pr.ShopProductName, pr.ProductType, l.UniqueCode, '', l.Quantity, l.Price
  FROM ChannelSettlement b
  JOIN ChannelSettlementDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, l.DepotId, d.DepotName,
         b.MemberId, m.MemberName, NULL, b.Handler, b.ModifyUser, b.Note, b.State, b.IndentSerialNo, NULL, NULL,
         b.Bonuse, l.Remark, l.ProductId, pr.ProductCode, pr.ShopProductName, pr.ProductType, l.UniqueCode, '',
         l.Quantity, l.Bonuse
  FROM GiftExchange b
  JOIN GiftExchangeDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = l.CompanyCode AND d.DepotId = l.DepotId
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, l.DepotId, d.DepotName,
         NULL, NULL, NULL, b.Handler, b.ModifyUser, b.Note, b.State, NULL, NULL, NULL, b.Total, l.Remark,
         l.ProductId, pr.ProductCode, pr.ShopProductName, pr.ProductType, COALESCE(l.UniqueCode, ''), '',
         l.Quantity, l.NewPrice
  FROM AlterCost b
  JOIN AlterCostDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = l.CompanyCode AND d.DepotId = l.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

CREATE INDEX IncomeDayEndByDate ON IncomeDayEnd (CompanyCode, BillDate);
DROP VIEW vFinanceBill;
CREATE VIEW vFinanceBill AS)SQL" + finance_ledger::FinanceBillListSelects() +
                                    R"SQL(
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, NULL, NULL, b.Total,
         l.Remark, b.Note, b.State, NULL, NULL, NULL, NULL
  FROM IncomeDayEnd b
  JOIN IncomeDayEndDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, k.BankName,
         p.AddressBookName, b.Total, l.Remark, b.Note, b.State, NULL, NULL, l.IncBillType, l.IncSerialNo
  FROM IncomeArrive b
  JOIN IncomeArriveDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Bank k ON k.CompanyCode = b.CompanyCode AND k.BankId = b.BankId
  LEFT JOIN AddressBook p ON p.CompanyCode = l.CompanyCode AND p.AddressBookId = l.PartnerId;
)SQL";
    return step.c_str();
}

namespace {

// A member ledger's movements (bonus or savings) of the bills of kind Kinds, one row per line of
// the bill (Lines, whose amount is Weight) with the movement's share of that line: the movement
// times the bill's running amount up to the line, rounded, less the same up to the line before, so
// that a movement's shares add up to it exactly; a bill of no amount at all gives its first line
// the whole movement. The movements lead (CROSS JOIN keeps that order): a period's are found by
// date, then their bills' lines, never every line of the company first.
struct MemberLedger {
    const char* table;   // "MemberBonuse"
    const char* amount;  // its amount column ("Bonuse")
    const char* columns; // the ledger's own columns after the amount
    const char* joins;   // what those columns join
};

const MemberLedger BonuseLedger{
    "MemberBonuse", "Bonuse",
    "b.Source, b.SubMemberId, s.MemberName AS SubMemberName, s.Mobile AS SubMemberMobile, b.Note, b.Remark",
    "\n  LEFT JOIN Member s ON s.CompanyCode = b.CompanyCode AND s.MemberId = b.SubMemberId"};
const MemberLedger FundsLedger{"MemberFunds", "Funds", "b.Note, b.Remark", ""};

// How a line's running share is rounded: to the ten-thousandth, or to whole cents (the last one the
// movement itself, so the last line takes what the cents leave), by SQLite's ROUND (halves away
// from zero, as the schema steps before 72 made the views) or half to even.
enum class Shares { TenThousandths, Cents, CentsHalfEven };

std::string ledgerLines(const MemberLedger& L, const char* Lines, const char* Weight, const char* Kinds,
                        Shares shares = Shares::TenThousandths) {
    const auto sum = [&](const char* more) {
        return std::string("(SELECT SUM(") + Weight + ") FROM " + Lines +
               " q WHERE q.CompanyCode = l.CompanyCode AND q.SerialNo = l.SerialNo" + more + ")";
    };
    const std::string upto = sum(" AND q.LineId <= l.LineId"), whole = sum("");
    const std::string first = std::string("(SELECT MIN(q.LineId) FROM ") + Lines +
                              " q WHERE q.CompanyCode = l.CompanyCode AND q.SerialNo = l.SerialNo)";
    const std::string amount = std::string("b.") + L.amount;
    std::string w = Weight;
    for (size_t at = w.find("q."); at != std::string::npos; at = w.find("q.", at))
        w.replace(at, 2, "l.");
    // The movement's running share up to a running sum of the lines.
    const auto runningShare = [&](const std::string& upTo) {
        if (shares == Shares::TenThousandths)
            return "CAST(ROUND(1.0 * " + amount + " * " + upTo + " / " + whole + ") AS INTEGER)";
        const std::string inCents =
            shares == Shares::Cents
                ? "CAST(ROUND(1.0 * " + amount + " * " + upTo + " / " + whole + " / 100) AS INTEGER)"
                : "MulDivHalfEven(" + amount + ", " + upTo + ", " + whole + " * 100)";
        return "CASE WHEN " + upTo + " = " + whole + " THEN " + amount + " ELSE " + inCents + " * 100 END";
    };
    return R"SQL(
  SELECT b.CompanyCode, b.Id, b.MemberId, m.Mobile, m.MemberName, b.BillType, b.SerialNo, b.BillDate, b.NodeId,
         n.AddressBookName AS NodeName,
         CASE WHEN )SQL" +
           whole + " = 0 THEN CASE WHEN l.LineId = " + first + " THEN " + amount +
           R"SQL( ELSE 0 END
              ELSE )SQL" +
           runningShare(upto) + R"SQL(
                 - )SQL" +
           runningShare("(" + upto + " - " + w + ")") + " END AS " + L.amount + R"SQL(,
         )SQL" +
           L.columns +
           R"SQL(,
         pr.ShopProductName, pr.ProductBrand, pr.ProductType, pr.ProductCode, pr.ProductName, pr.ProductEquip,
         pr.ProductSubType
  FROM )SQL" +
           L.table +
           R"SQL( b
  CROSS JOIN )SQL" +
           Lines +
           R"SQL( l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId)SQL" +
           L.joins + R"SQL(
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  WHERE b.BillType IN ()SQL" +
           Kinds + ")";
}

std::string bonuseLines(const char* Lines, const char* Weight, const char* Kinds,
                        Shares shares = Shares::TenThousandths) {
    return ledgerLines(BonuseLedger, Lines, Weight, Kinds, shares);
}

// The movements no bill's lines share out: every other movement, whole and without a product.
const char* const BonuseWhole = R"SQL(
  UNION ALL
  SELECT b.CompanyCode, b.Id, b.MemberId, m.Mobile, m.MemberName, b.BillType, b.SerialNo, b.BillDate, b.NodeId,
         n.AddressBookName, b.Bonuse, b.Source, b.SubMemberId, s.MemberName, s.Mobile, b.Note, b.Remark, NULL,
         NULL, NULL, NULL, NULL, NULL, NULL
  FROM MemberBonuse b
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId
  LEFT JOIN Member s ON s.CompanyCode = b.CompanyCode AND s.MemberId = b.SubMemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  WHERE NOT (b.BillType IN ('零售出库单', '零售退货入库单') AND EXISTS (SELECT 1 FROM RetailDtl l
             WHERE l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo))
    AND NOT (b.BillType = '礼品兑换出库单' AND EXISTS (SELECT 1 FROM GiftExchangeDtl l
             WHERE l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo));
)SQL";
const char* const FundsWhole = R"SQL(
  UNION ALL
  SELECT b.CompanyCode, b.Id, b.MemberId, m.Mobile, m.MemberName, b.BillType, b.SerialNo, b.BillDate, b.NodeId,
         n.AddressBookName, b.Funds, b.Note, b.Remark, NULL, NULL, NULL, NULL, NULL, NULL, NULL
  FROM MemberFunds b
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  WHERE NOT (b.BillType IN ('零售出库单', '零售退货入库单') AND EXISTS (SELECT 1 FROM RetailDtl l
             WHERE l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo));
)SQL";

} // namespace

// The bonus movements with the goods they came from, for conditions on products: a till bill's
// movements (rebates, bonus paid with) and a gift exchange's shared out over the bill's lines by
// their amounts, every other movement (adjustments, a bill without lines) whole and without a
// product; and the movements of a period found through their date.
const char* BonuseLinesStep() {
    static const std::string step =
        std::string(R"SQL(
CREATE INDEX MemberBonuseByDate ON MemberBonuse (CompanyCode, BillDate);
CREATE VIEW vBonuseLines AS)SQL") +
        bonuseLines("RetailDtl", "q.Quantity * q.Price", "'零售出库单', '零售退货入库单'") + "\n  UNION ALL" +
        bonuseLines("GiftExchangeDtl", "q.Quantity * q.Bonuse", "'礼品兑换出库单'") + BonuseWhole;
    return step.c_str();
}

// A settlement belongs to the shop of the open line it settles (the head office's receipt may
// settle a shop's delivery): a shop's receivables and payables are its own lines less what
// settled them, in the balances as movements and in the settlements' report. And the savings
// movements with the goods they came from, as the bonus ones (a till bill's savings shared out
// over its lines, every other movement whole), found by date.
const char* LedgerShopsStep() {
    static const std::string step =
        std::string(R"SQL(
DROP VIEW vBalanceHistory;
CREATE VIEW vBalanceHistory AS
  SELECT b.CompanyCode, b.BalanceType, b.NodeId, p.AddressBookName AS PartnerName, pr.ProductType,
         pr.ProductBrand, pr.ShopProductName, b.IncBillDate AS BillDate, b.IncTotal AS Total,
         b.IncTotal * CAST(julianday(date('now', 'localtime')) - julianday(date(b.IncBillDate)) AS INTEGER)
           AS Period
  FROM IncBalance b
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = b.CompanyCode AND pr.ProductId = b.ProductId
  UNION ALL
  SELECT y.CompanyCode, CASE WHEN y.BillType = '付款单' THEN '应付账款' ELSE '应收账款' END,
         COALESCE(i.NodeId, y.NodeId), p.AddressBookName, pr.ProductType, pr.ProductBrand, pr.ShopProductName,
         y.BillDate, -l.DecTotal,
         -l.DecTotal * CAST(julianday(date('now', 'localtime')) - julianday(date(l.IncBillDate)) AS INTEGER)
  FROM PaymentDtl l
  JOIN Payment y ON y.CompanyCode = l.CompanyCode AND y.SerialNo = l.SerialNo
  LEFT JOIN IncBalance i ON i.CompanyCode = l.CompanyCode AND i.IncSerialNo = l.IncSerialNo
                        AND i.ProductId = l.ProductId AND i.PartnerId = y.PartnerId
  LEFT JOIN AddressBook p ON p.CompanyCode = y.CompanyCode AND p.AddressBookId = y.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  WHERE y.State = '已完成';

DROP VIEW vDecBalance;
CREATE VIEW vDecBalance AS
  SELECT b.CompanyCode, CASE WHEN b.BillType = '收款单' THEN '应收账款' ELSE '应付账款' END AS BalanceType,
         COALESCE(i.NodeId, b.NodeId) AS NodeId, p.AddressBookName AS PartnerName,
         p.AddressBookSubType AS PartnerSubType, p.Area, b.BillType AS DecBillType, b.BillDate AS DecBillDate,
         b.SerialNo AS DecSerialNo, l.DecTotal, l.IncBillType, l.IncSerialNo, l.IncBillDate, pr.ProductType,
         pr.ProductSubType, COALESCE(pr.ShopProductName, l.IncBillType) AS ShopProductName, pr.ProductBrand,
         pr.ProductName, pr.ProductCode, pr.ProductEquip, pr.ProductUnit, l.ProductId, b.PartnerId, b.Handler,
         b.Note, l.Remark
  FROM Payment b
  JOIN PaymentDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN IncBalance i ON i.CompanyCode = l.CompanyCode AND i.IncSerialNo = l.IncSerialNo
                        AND i.ProductId = l.ProductId AND i.PartnerId = b.PartnerId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  WHERE b.State = '已完成';

CREATE INDEX MemberFundsByDate ON MemberFunds (CompanyCode, BillDate);
CREATE VIEW vFundsLines AS)SQL") +
        ledgerLines(FundsLedger, "RetailDtl", "q.Quantity * q.Price", "'零售出库单', '零售退货入库单'") +
        FundsWhole;
    return step.c_str();
}

namespace {

// vBonuseLines and vFundsLines made anew with their shares rounded so.
std::string memberLinesInCents(Shares shares) {
    return std::string(R"SQL(
DROP VIEW vBonuseLines;
CREATE VIEW vBonuseLines AS)SQL") +
           bonuseLines("RetailDtl", "q.Quantity * q.Price", "'零售出库单', '零售退货入库单'", shares) +
           "\n  UNION ALL" +
           bonuseLines("GiftExchangeDtl", "q.Quantity * q.Bonuse", "'礼品兑换出库单'", shares) + BonuseWhole +
           R"SQL(
DROP VIEW vFundsLines;
CREATE VIEW vFundsLines AS)SQL" +
           ledgerLines(FundsLedger, "RetailDtl", "q.Quantity * q.Price", "'零售出库单', '零售退货入库单'",
                       shares) +
           FundsWhole;
}

} // namespace

// A bill's bonus and savings shared out over its lines in whole cents, so that what a report sums
// per product in cents adds up to the bill's movement.
const char* MemberLinesInCentsStep() {
    static const std::string step = memberLinesInCents(Shares::Cents);
    return step.c_str();
}

// The same shares with a running sum on half a cent rounded to the even cent, as the house rounds
// every derived amount.
const char* MemberLinesHalfEvenStep() {
    static const std::string step = memberLinesInCents(Shares::CentsHalfEven);
    return step.c_str();
}

// The pay lines beside the goods of their bills, for conditions on the goods of the business
// receipts: one row per pay line of vPay and goods line of its bill, with vPay's columns and
// signs (a till bill without pay lines once per goods line, its pay columns empty; a pay line of
// a bill without goods once, its goods columns empty). The goods: the till's and the
// value-added services' lines, and the parts of a work order's repair for its pick-up.
const char* PayGoodsStep() {
    return R"SQL(
CREATE VIEW vPayGoods AS
  SELECT r.CompanyCode, r.NodeId, n.AddressBookName AS NodeName, r.BillDate, r.SerialNo, r.BillType,
         r.CustomName, r.MemberId, m.Mobile, m.MemberName, r.Handler, r.ModifyUser,
         CASE WHEN r.BillType = '零售退货入库单' THEN -r.Total ELSE r.Total END AS Total,
         CASE WHEN r.BillType = '零售退货入库单' THEN -r.Debt ELSE r.Debt END AS Debt,
         y.PayType, CASE WHEN r.BillType = '零售退货入库单' THEN -y.PayTotal ELSE y.PayTotal END AS PayTotal,
         r.Note, r.State, pr.ShopProductName, pr.ProductType, pr.ProductSubType, pr.ProductCode
  FROM Retail r
  LEFT JOIN RetailDtl l ON l.CompanyCode = r.CompanyCode AND l.SerialNo = r.SerialNo
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  LEFT JOIN RetailPay y ON y.CompanyCode = r.CompanyCode AND y.SerialNo = r.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = r.CompanyCode AND n.AddressBookId = r.NodeId
  LEFT JOIN Member m ON m.CompanyCode = r.CompanyCode AND m.MemberId = r.MemberId
  WHERE r.State <> '未审核'
  UNION ALL
  SELECT v.CompanyCode, v.NodeId, n.AddressBookName, v.BillDate, v.SerialNo, v.BillType, v.CustomName, v.MemberId,
         m.Mobile, m.MemberName, v.Handler, v.ModifyUser,
         CASE WHEN v.BillType = '增值服务退货单' THEN -v.Total ELSE v.Total END, 0, y.PayType,
         CASE WHEN v.BillType = '增值服务退货单' THEN -y.PayTotal ELSE y.PayTotal END, v.Note, v.State,
         pr.ShopProductName, pr.ProductType, NULL, pr.ProductCode
  FROM VirtualSales v
  JOIN VirtualSalesPay y ON y.CompanyCode = v.CompanyCode AND y.SerialNo = v.SerialNo
  LEFT JOIN VirtualSalesDtl l ON l.CompanyCode = v.CompanyCode AND l.SerialNo = v.SerialNo
  LEFT JOIN VirtualProduct pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  LEFT JOIN AddressBook n ON n.CompanyCode = v.CompanyCode AND n.AddressBookId = v.NodeId
  LEFT JOIN Member m ON m.CompanyCode = v.CompanyCode AND m.MemberId = v.MemberId
  WHERE v.State <> '未审核'
  UNION ALL
  SELECT t.CompanyCode, t.NodeId, n.AddressBookName, t.ToCustomDate, t.SerialNo, t.BillType, NULL, NULL, NULL, NULL,
         t.Handler, t.ModifyUser, t.Total, 0, y.PayType, y.PayTotal, t.Note, t.State,
         pr.ShopProductName, pr.ProductType, pr.ProductSubType, pr.ProductCode
  FROM CSToCustom t
  JOIN CSToCustomPay y ON y.CompanyCode = t.CompanyCode AND y.SerialNo = t.SerialNo
  LEFT JOIN CSFixDtl l ON l.CompanyCode = t.CompanyCode AND l.SerialNo = t.SerialNo
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  LEFT JOIN AddressBook n ON n.CompanyCode = t.CompanyCode AND n.AddressBookId = t.NodeId
  WHERE t.State <> '未审核'
  UNION ALL
  SELECT f.CompanyCode, f.NodeId, n.AddressBookName, f.BillDate, f.SerialNo, f.BillType, NULL, l.MemberId, m.Mobile,
         m.MemberName, f.Handler, f.ModifyUser, CASE WHEN f.BillType = '会员退款单' THEN -f.Funds ELSE f.Funds END,
         0, l.PayType, CASE WHEN f.BillType = '会员退款单' THEN -l.Funds ELSE l.Funds END, f.Note, f.State,
         NULL, NULL, NULL, NULL
  FROM FundsAdjust f
  JOIN FundsAdjustDtl l ON l.CompanyCode = f.CompanyCode AND l.SerialNo = f.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = f.CompanyCode AND n.AddressBookId = f.NodeId
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId
  WHERE f.State <> '未审核';
)SQL";
}

void DeclareViewTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A union's columns keep no declared type: the sales view names them all.
        DeclareViewColumnTypes(u"vSalesStock"_s, {{u"NodeId"_s, u"GUID"_s},
                                                  {u"NodeName"_s, u"VARCHAR(60)"_s},
                                                  {u"DepotName"_s, u"VARCHAR(30)"_s},
                                                  {u"BillType"_s, u"VARCHAR(30)"_s},
                                                  {u"BillDate"_s, u"DATETIME"_s},
                                                  {u"SerialNo"_s, u"VARCHAR(30)"_s},
                                                  {u"ShopProductName"_s, u"VARCHAR(100)"_s},
                                                  {u"UniqueCode"_s, u"VARCHAR(30)"_s},
                                                  {u"AuxCode"_s, u"VARCHAR(30)"_s},
                                                  {u"Quantity"_s, u"INTEGER"_s},
                                                  {u"FirstInPrice"_s, u"BCD"_s},
                                                  {u"FirstInTotal"_s, u"BCD"_s},
                                                  {u"InPrice"_s, u"BCD"_s},
                                                  {u"InTotal"_s, u"BCD"_s},
                                                  {u"OutPrice"_s, u"BCD"_s},
                                                  {u"OutTotal"_s, u"BCD"_s},
                                                  {u"FirstInProfitTotal"_s, u"BCD"_s},
                                                  {u"InProfitTotal"_s, u"BCD"_s},
                                                  {u"Handler"_s, u"VARCHAR(30)"_s},
                                                  {u"PartnerArea"_s, u"VARCHAR(30)"_s},
                                                  {u"PartnerName"_s, u"VARCHAR(60)"_s},
                                                  {u"PartnerSubType"_s, u"VARCHAR(30)"_s},
                                                  {u"FirstPartnerName"_s, u"VARCHAR(60)"_s},
                                                  {u"FirstInBillDate"_s, u"DATETIME"_s},
                                                  {u"InBillDate"_s, u"DATETIME"_s},
                                                  {u"ProductType"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductSubType"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductCode"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductEquip"_s, u"VARCHAR(60)"_s},
                                                  {u"ProductUnit"_s, u"VARCHAR(10)"_s},
                                                  {u"ProductName"_s, u"VARCHAR(60)"_s},
                                                  {u"ProductBrand"_s, u"VARCHAR(30)"_s},
                                                  {u"Note"_s, u"VARCHAR(300)"_s},
                                                  {u"Remark"_s, u"VARCHAR(300)"_s},
                                                  {u"AppendTime"_s, u"DATETIME"_s},
                                                  {u"MemberId"_s, u"GUID"_s},
                                                  {u"Mobile"_s, u"VARCHAR(20)"_s},
                                                  {u"MemberName"_s, u"VARCHAR(60)"_s}});
        DeclareViewColumnTypes(u"vGiftExchangeHistory"_s, {{u"TotalBonuse"_s, u"BCD"_s}});
        DeclareViewColumnTypes(u"vPayGoods"_s,
                               {{u"Total"_s, u"BCD"_s}, {u"Debt"_s, u"BCD"_s}, {u"PayTotal"_s, u"BCD"_s}});
        DeclareViewColumnTypes(u"vBonuseLines"_s, {{u"Id"_s, u"INTEGER"_s},
                                                   {u"MemberId"_s, u"GUID"_s},
                                                   {u"Mobile"_s, u"VARCHAR(30)"_s},
                                                   {u"MemberName"_s, u"VARCHAR(30)"_s},
                                                   {u"BillType"_s, u"VARCHAR(30)"_s},
                                                   {u"SerialNo"_s, u"VARCHAR(30)"_s},
                                                   {u"BillDate"_s, u"DATETIME"_s},
                                                   {u"NodeId"_s, u"GUID"_s},
                                                   {u"NodeName"_s, u"VARCHAR(60)"_s},
                                                   {u"Bonuse"_s, u"BCD"_s},
                                                   {u"Source"_s, u"VARCHAR(30)"_s},
                                                   {u"SubMemberId"_s, u"GUID"_s},
                                                   {u"SubMemberName"_s, u"VARCHAR(30)"_s},
                                                   {u"SubMemberMobile"_s, u"VARCHAR(30)"_s},
                                                   {u"Note"_s, u"VARCHAR(300)"_s},
                                                   {u"Remark"_s, u"VARCHAR(300)"_s},
                                                   {u"ShopProductName"_s, u"VARCHAR(100)"_s},
                                                   {u"ProductBrand"_s, u"VARCHAR(30)"_s},
                                                   {u"ProductType"_s, u"VARCHAR(30)"_s},
                                                   {u"ProductCode"_s, u"VARCHAR(30)"_s},
                                                   {u"ProductName"_s, u"VARCHAR(60)"_s},
                                                   {u"ProductEquip"_s, u"VARCHAR(60)"_s},
                                                   {u"ProductSubType"_s, u"VARCHAR(30)"_s}});
        DeclareViewColumnTypes(u"vFundsLines"_s, {{u"Id"_s, u"INTEGER"_s},
                                                  {u"MemberId"_s, u"GUID"_s},
                                                  {u"Mobile"_s, u"VARCHAR(30)"_s},
                                                  {u"MemberName"_s, u"VARCHAR(30)"_s},
                                                  {u"BillType"_s, u"VARCHAR(30)"_s},
                                                  {u"SerialNo"_s, u"VARCHAR(30)"_s},
                                                  {u"BillDate"_s, u"DATETIME"_s},
                                                  {u"NodeId"_s, u"GUID"_s},
                                                  {u"NodeName"_s, u"VARCHAR(60)"_s},
                                                  {u"Funds"_s, u"BCD"_s},
                                                  {u"Note"_s, u"VARCHAR(300)"_s},
                                                  {u"Remark"_s, u"VARCHAR(300)"_s},
                                                  {u"ShopProductName"_s, u"VARCHAR(100)"_s},
                                                  {u"ProductBrand"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductType"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductCode"_s, u"VARCHAR(30)"_s},
                                                  {u"ProductName"_s, u"VARCHAR(60)"_s},
                                                  {u"ProductEquip"_s, u"VARCHAR(60)"_s},
                                                  {u"ProductSubType"_s, u"VARCHAR(30)"_s}});
        DeclareViewColumnTypes(u"vIOHistory"_s, {{u"NodeId"_s, u"GUID"_s},
                                                 {u"BillDate"_s, u"DATETIME"_s},
                                                 {u"Quantity"_s, u"INTEGER"_s},
                                                 {u"FirstInPeriod"_s, u"INTEGER"_s}});
        DeclareViewColumnTypes(u"vBalanceHistory"_s, {{u"NodeId"_s, u"GUID"_s},
                                                      {u"BalanceType"_s, u"VARCHAR(30)"_s},
                                                      {u"BillDate"_s, u"DATETIME"_s},
                                                      {u"Total"_s, u"BCD"_s},
                                                      {u"Period"_s, u"BCD"_s}});
        DeclareViewColumnTypes(u"vMoveStock"_s, {{u"DepotName"_s, u"VARCHAR(30)"_s}});
        DeclareViewColumnTypes(u"vUniqueCodeState"_s, {{u"State"_s, u"VARCHAR(30)"_s},
                                                       {u"OutPartnerName"_s, u"VARCHAR(60)"_s},
                                                       {u"Note"_s, u"VARCHAR(300)"_s},
                                                       {u"Remark"_s, u"VARCHAR(300)"_s},
                                                       {u"Handler"_s, u"VARCHAR(30)"_s}});
        const QMap<QString, QString> listed{
            {u"NodeName"_s, u"VARCHAR(60)"_s},         {u"CustomName"_s, u"VARCHAR(60)"_s},
            {u"Mobile"_s, u"VARCHAR(20)"_s},           {u"MemberName"_s, u"VARCHAR(30)"_s},
            {u"ShopProductName"_s, u"VARCHAR(100)"_s}, {u"ProductCode"_s, u"VARCHAR(30)"_s},
            {u"Remark"_s, u"VARCHAR(300)"_s},          {u"BankName"_s, u"VARCHAR(1000)"_s},
            {u"PartnerName"_s, u"VARCHAR(2000)"_s},    {u"ReferBillType"_s, u"VARCHAR(30)"_s},
            {u"ReferSerialNo"_s, u"VARCHAR(30)"_s}};
        for (const QString& view : {u"vVirtualBill"_s, u"vFinanceBill"_s, u"vMemberBill"_s})
            DeclareViewColumnTypes(view, listed);
        DeclareViewColumnTypes(u"vVirtualBill"_s, {{u"ProductType"_s, u"VARCHAR(30)"_s},
                                                   {u"ProductBrand"_s, u"VARCHAR(30)"_s},
                                                   {u"Quantity"_s, u"INTEGER"_s},
                                                   {u"Price"_s, u"BCD"_s}});
        QMap<QString, QString> cs{{u"SellerId"_s, u"GUID"_s},
                                  {u"FactoryId"_s, u"GUID"_s},
                                  {u"NodeName"_s, u"VARCHAR(60)"_s},
                                  {u"SellerName"_s, u"VARCHAR(60)"_s},
                                  {u"FactoryName"_s, u"VARCHAR(60)"_s},
                                  {u"CustomName"_s, u"VARCHAR(60)"_s},
                                  {u"CustomTel"_s, u"VARCHAR(60)"_s},
                                  {u"Mobile"_s, u"VARCHAR(20)"_s},
                                  {u"ProductName"_s, u"VARCHAR(60)"_s},
                                  {u"Guarantee"_s, u"VARCHAR(10)"_s},
                                  {u"ToFactoryState"_s, u"VARCHAR(10)"_s},
                                  {u"FromFactoryState"_s, u"VARCHAR(10)"_s}};
        for (const char16_t* text :
             {u"ProductType", u"ProductBrand", u"UniqueCode", u"NewUniqueCode", u"TestEngineer",
              u"ProcessMode", u"Progress", u"FixEngineer", u"ToFactorySerialNo", u"FreightCompanyName",
              u"FreightSerialNo", u"FromFactorySerialNo", u"FromCustomModifyUser", u"ToCustomModifyUser"})
            cs.insert(QString::fromUtf16(text), u"VARCHAR(30)"_s);
        for (const char16_t* note :
             {u"FaultDiscribe", u"FromCustomNote", u"FixDiscribe", u"FixNote", u"ToFactoryRemark",
              u"ToFactoryNote", u"FromFactoryRemark", u"FromFactoryNote", u"ToCustomNote"})
            cs.insert(QString::fromUtf16(note), u"VARCHAR(300)"_s);
        for (const char16_t* day :
             {u"BuyDate", u"FixDate", u"ToFactoryDate", u"FromFactoryDate", u"ToCustomDate"})
            cs.insert(QString::fromUtf16(day), u"DATETIME"_s);
        for (const char16_t* fee : {u"LaborFee", u"UsePartFee", u"FactoryFee", u"RealFee"})
            cs.insert(QString::fromUtf16(fee), u"BCD"_s);
        DeclareViewColumnTypes(u"vCSBill"_s, cs);
    });
}

void RefreshStatistics(ServerDb& db) {
    db.execScript(u"PRAGMA analysis_limit = 400; ANALYZE StockIn; ANALYZE StockOut; ANALYZE StockOnWay; "
                  "ANALYZE ChannelStockIn; ANALYZE ChannelStockOut; ANALYZE CSFromCustom; "
                  "PRAGMA analysis_limit = 0;"_s);
}

} // namespace report_views

namespace {

using soap::toSoap;

// One row: the newest record of the code among the shops the caller reads (none when no such
// shop ever held it).
void getUniqueCodeState(CallContext& c) {
    const QString code = NormalizedCode(c.text(u"UniqueCode"_s));
    if (!IsValidCode(code)) throw EKvoError(u"唯一码不正确"_s);
    QuerySpec spec;
    spec.source = u"vUniqueCodeState"_s;
    spec.hiddenColumns = {u"Id"_s, u"NodeId"_s};
    spec.orderBy = u"Id"_s;
    spec.restrict = [code](CallContext& call, QStringList& conditions, std::vector<QVariant>& params) {
        conditions << u"(\"UniqueCode\" = ?)"_s;
        params.push_back(code);
        ownShops(call, conditions, params);
    };
    spec.filterParam.clear();
    spec.selectParam.clear();
    // The customer a code went to is a member's name after a sale to him.
    ReadMemberLines(spec,
                    {.pages = {{.module = u"唯一码查询"_s}}, .rowsForAll = true, .takersSeeMembers = true});
    ResultSet rows = QueryRows(c, spec, QString(), QString());
    if (rows.rows.size() > 1) rows.rows.erase(rows.rows.begin(), rows.rows.end() - 1);
    c.setResult(toSoap(PackBytes(BuildPacket(rows))));
}

// The goods columns a condition on the business receipts may name besides the pay lines' own.
const QStringList PayGoodsColumns = {u"ShopProductName"_s, u"ProductType"_s, u"ProductSubType"_s,
                                     u"ProductCode"_s};

// Whether the filter names a goods column (a table name before it allowed), parsed within the
// bounds the query itself keeps to.
bool namesGoods(CallContext& c, const QString& filter) {
    expr::FilterLimits limits;
    limits.maxLength = c.server().options().limits.maxFilterLength;
    limits.maxTerms = c.server().options().limits.maxFilterTerms;
    for (const QString& field : expr::FilterExpression::parse(filter, limits).fieldNames())
        if (PayGoodsColumns.contains(field.section(u'.', -1), Qt::CaseInsensitive)) return true;
    return false;
}

// The pay lines that meet a condition naming goods: the whole condition is judged on each pay
// line beside each goods line of its bill (vPayGoods, read as vPay is read, members hidden
// alike), and every pay line met so is answered once from vPay, so the amounts are the bill's
// whatever number of its lines met it. A pay line is known by its bill, pay type and amount, and
// by its member where the caller sees him (a savings deposit has a line per member, several of
// them paid the same way): lines the caller cannot tell apart meet any condition he can write
// alike. The lines met are read back within their shops and days, which keeps the second reading
// on the indexes of the first.
QByteArray payOfGoods(CallContext& c, const QuerySpec& pay, const QString& filter, const QString& select) {
    QuerySpec goods = pay;
    goods.source = u"vPayGoods"_s;
    const ResultSet met = QueryRows(
        c, goods, filter, u"NodeId,SerialNo,PayType,PayTotal,MemberId,Min(BillDate),Max(BillDate)"_s);
    QJsonArray bills, lines, memberLines;
    QSet<QString> seen;
    QStringList shops;
    QDateTime first, last;
    bool dated = true;
    for (const std::vector<QVariant>& row : met.rows) {
        const QString shop = row[0].toString(), serial = row[1].toString();
        if (!shops.contains(shop)) shops << shop;
        if (!seen.contains(serial)) {
            seen.insert(serial);
            bills.append(serial);
        }
        const QString paid =
            row[3].isNull() ? QString() : QString::number(qlonglong(row[3].value<Currency>().raw()));
        const QString line = serial + u'\t' + row[2].toString() + u'\t' + paid;
        if (row[4].isNull())
            lines.append(line);
        else
            memberLines.append(line + u'\t' + row[4].toString());
        const QDateTime from = row[5].toDateTime(), to = row[6].toDateTime();
        dated = dated && from.isValid() && to.isValid();
        if (dated && (!first.isValid() || from < first)) first = from;
        if (dated && (!last.isValid() || to > last)) last = to;
    }
    QuerySpec matched = pay;
    matched.restrict = [own = pay.restrict, shops, dated, first, last,
                        bills = QString::fromUtf8(QJsonDocument(bills).toJson(QJsonDocument::Compact)),
                        lines = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact)),
                        memberLines =
                            QString::fromUtf8(QJsonDocument(memberLines).toJson(QJsonDocument::Compact))](
                           CallContext& call, QStringList& conditions, std::vector<QVariant>& params) {
        if (own) own(call, conditions, params);
        if (shops.isEmpty()) {
            conditions << u"(0 = 1)"_s;
            return;
        }
        QStringList marks;
        for (const QString& shop : shops) {
            marks << u"?"_s;
            params.push_back(shop);
        }
        conditions << u"(\"NodeId\" IN (%1))"_s.arg(marks.join(u", "_s));
        if (dated) {
            conditions << u"(\"BillDate\" >= ?) AND (\"BillDate\" <= ?)"_s;
            params.push_back(dbDateTimeText(first));
            params.push_back(dbDateTimeText(last));
        }
        const QString line =
            u"(\"SerialNo\" || char(9) || COALESCE(\"PayType\", '') || char(9) || COALESCE(\"PayTotal\", ''))"_s;
        conditions
            << u"(\"SerialNo\" IN (SELECT value FROM json_each(?)))"_s
            << u"((%1 IN (SELECT value FROM json_each(?))) OR ((%1 || char(9) || COALESCE(\"MemberId\", '')) "
               "IN (SELECT value FROM json_each(?))))"_s.arg(line);
        params.push_back(bills);
        params.push_back(lines);
        params.push_back(memberLines);
    };
    return RunQuery(c, matched, QString(), select);
}

} // namespace

void RegisterReportMethods(KvoServer& server) {
    const auto read = [&server](const QString& method, const QString& source, const QString& orderBy,
                                std::optional<MemberLines> members = std::nullopt,
                                std::optional<BillListRows> bills = std::nullopt) {
        QuerySpec q;
        q.source = source;
        q.orderBy = orderBy;
        q.restrict = ownShops;
        if (members) ReadMemberLines(q, *members);
        if (bills) ReadBillListRows(q, *bills);
        AddQueryMethod(server, Erp, method, q);
    };
    // Every sales line of the period at once: the centre groups and sums them itself. The reports
    // and trends of sales read them, a member's card his own; the operations brief sums them.
    read(u"GetSalesStock"_s, u"vSalesStock"_s, QString(),
         MemberLines{.pages = {{.module = u"销售报表"_s},
                               {.module = u"提成报表"_s},
                               {.module = u"补货及清仓计划"_s, .showsMembers = false},
                               {.module = u"销售趋势"_s, .showsMembers = false},
                               {.module = u"周转率趋势"_s, .showsMembers = false}},
                     .briefColumns = {u"BillDate"_s, u"ProductType"_s, u"Handler"_s, u"ProductBrand"_s,
                                      u"ProductName"_s},
                     .briefSums = {u"OutTotal"_s, u"InProfitTotal"_s, u"Quantity"_s}});
    // The business receipts, the sales report's customers and a day's takings to close.
    QuerySpec pay{.source = u"vPay"_s, .orderBy = u"BillDate,SerialNo"_s, .restrict = ownShops};
    ReadMemberLines(
        pay, {.pages = {{.module = u"营业收款报表"_s},
                        {.module = u"销售报表"_s},
                        {.module = u"营业款日结单"_s, .showsMembers = false},
                        {.module = u"营业款日结单"_s, .right = u"CanModify"_s, .showsMembers = false}}});
    server.addMethod(
        Erp, u"GetPay"_s, {.in = {u"LoginId"_s, u"Filter"_s, u"SelectFields"_s}},
        [pay](CallContext& c) {
            const QString filter = c.text(u"Filter"_s);
            const QString select = c.has(u"SelectFields"_s) ? c.text(u"SelectFields"_s) : QString();
            ServerDb::ReadTransaction read(c.db());
            QByteArray packed =
                namesGoods(c, filter) ? payOfGoods(c, pay, filter, select) : RunQuery(c, pay, filter, select);
            read.end();
            c.setResult(toSoap(packed));
        },
        MethodAccess::Read);
    // The bill lists of the query centre keep their rows to every user of the shops, their members
    // to those who may see them.
    // A row's figures go to those who may open its bill (the service report reads them all); the
    // briefs count every row.
    read(u"GetVirtualBill"_s, u"vVirtualBill"_s, u"BillDate,SerialNo"_s,
         MemberLines{
             .pages = {{.module = u"单据查询"_s}, {.module = u"订单查询"_s}, {.module = u"增值服务报表"_s}},
             .rowsForAll = true,
             .takersSeeMembers = true},
         BillListRows{.pages = {{u"增值服务报表"_s}}});
    read(u"GetFinanceBill"_s, u"vFinanceBill"_s, u"BillDate,SerialNo"_s, std::nullopt, BillListRows{});
    // The bill query centre (also the online shop's) finds member bills by mobile; the operations
    // brief counts the unfinished ones.
    read(u"GetMemberBill"_s, u"vMemberBill"_s, u"BillDate,SerialNo"_s,
         MemberLines{.pages = {{.module = u"单据查询"_s}, {.module = u"订单查询"_s}},
                     .briefColumns = {u"BillType"_s, u"SerialNo"_s}},
         BillListRows{});
    // A repair history asks for codes ORed together: its order must not pick the date index.
    // Every user of the after-sales page reads the dashboard's counts of the shop's work orders
    // (engineers, warranties, progress, the devices overdue); the fees are the work order's
    // figures, read with its right, the after-sales report's or by the step bills that pick orders.
    read(u"GetCSBill"_s, u"vCSBill"_s, u"+BillDate,+SerialNo"_s,
         MemberLines{
             .pages = {{.module = u"单据查询"_s}, {.module = u"订单查询"_s}, {.module = u"售后报表"_s}},
             .rowsForAll = true,
             .takersSeeMembers = true},
         BillListRows{.counted = {u"Progress"_s, u"FixEngineer"_s, u"Guarantee"_s, u"ProcessMode"_s,
                                  u"ToCustomDate"_s, u"ProductBrand"_s, u"ProductName"_s},
                      .billType = u"售后工单"_s,
                      .pages = {{u"售后报表"_s}},
                      .byWork = {{u"售后工单"_s,
                                  {{u"售后返厂单"_s, u"CanModify"_s}, {u"售后返回单"_s, u"CanModify"_s}}}}});
    // The gift exchange report: the lines of the period, without a select list.
    QuerySpec gifts{.source = u"vGiftExchangeHistory"_s,
                    .selectParam = QString(),
                    .orderBy = u"BillDate,SerialNo"_s,
                    .restrict = ownShops};
    ReadMemberLines(gifts, {.pages = {{.module = u"礼品兑换报表"_s}}});
    AddQueryMethod(server, Erp, u"GetGiftExchangeHistory"_s, gifts);
    // Stock and receivables as they stood at a day ("(BillDate <= 'd')"), summed by the select list.
    AddQueryMethod(server, Erp, u"GetIOHistory"_s,
                   {.source = u"vIOHistory"_s, .hiddenColumns = {u"NodeId"_s}, .restrict = ownShops});
    AddQueryMethod(server, Erp, u"GetBalanceHistory"_s,
                   {.source = u"vBalanceHistory"_s,
                    .paramColumns = {u"BalanceType"_s},
                    .hiddenColumns = {u"NodeId"_s},
                    .restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
                        // The balances of a kind are read with the right on that kind; the
                        // receivables-age trend reads the receivables with its own.
                        const bool payables = c.text(u"BalanceType"_s) == u"应付账款";
                        if (payables || !c.hasErpRight(u"账龄趋势"_s, u"CanBrowse"_s))
                            c.requireErpRight(payables ? u"应付账款"_s : u"应收账款"_s, u"CanBrowse"_s);
                        ownShops(c, conditions, params);
                    }});
    server.addDeclaredMethod(Erp, u"GetUniqueCodeState"_s, getUniqueCodeState, MethodAccess::Read);
}

} // namespace kvo::server
