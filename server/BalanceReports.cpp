/*
 * Serves read-only history reports straight from SQL views: purchases, settlements, cost changes,
 * unique code changes and WeChat collections, with the bank history view rebuilt alongside.
 * SchemaStep creates the views, and RegisterBalanceReports binds query methods to them by name, so
 * the schema step has to be applied before such a method can run. No report keeps state here: each
 * call builds its conditions and parameters anew from the session, through the restrict function
 * in its query spec. Most of those functions come from reportOf, which checks a report right and
 * then narrows to shops; settlements and WeChat collections bring their own restriction.
 */
#include "server/BalanceReports.h"

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/MemberRights.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace balance_reports {

// Approved bills only: what an unapproved bill says has not happened yet.
const char* SchemaStep() {
    // A return counts negative in vPurchaseStock: 3 pieces sent back at price 10 give Quantity -3,
    // Price 10 and Total -30, so summing both bill types yields the net purchase. Bills join their
    // lines strictly, names only loosely: a bill without lines gives no row, while a missing
    // partner or product just leaves its columns null. A settlement line without a product shows
    // the type of the bill it settles instead. Payment orders and bank bookings carry no state
    // filter here, and an order matching none of the three bill tables has a null NodeId.
    // vBankHistory must already exist, because it is dropped before being recreated.
    return R"SQL(
CREATE VIEW vPurchaseStock AS
  SELECT b.CompanyCode, b.NodeId, n.AddressBookName AS NodeName, d.DepotName, b.BillType, b.BillDate,
         pr.ShopProductName, l.UniqueCode, l.AuxCode,
         CASE WHEN b.BillType = '采购退货出库单' THEN -l.Quantity ELSE l.Quantity END AS Quantity, l.Price,
         CASE WHEN b.BillType = '采购退货出库单' THEN -l.Quantity ELSE l.Quantity END * l.Price AS Total,
         b.SerialNo, b.Handler, p.AddressBookName AS PartnerName, pr.ProductType, pr.ProductSubType,
         pr.ProductCode, pr.ProductEquip, pr.ProductUnit, pr.ProductName, pr.ProductBrand, b.Note, l.Remark
  FROM InOut b
  JOIN InOutDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  WHERE b.BillType IN ('采购入库单', '采购退货出库单') AND b.State = '已完成';

-- A settlement line of an approved receipt or payment: what it took off the open line it names.
CREATE VIEW vDecBalance AS
  SELECT b.CompanyCode, CASE WHEN b.BillType = '收款单' THEN '应收账款' ELSE '应付账款' END AS BalanceType,
         b.NodeId, p.AddressBookName AS PartnerName, p.AddressBookSubType AS PartnerSubType, p.Area,
         b.BillType AS DecBillType, b.BillDate AS DecBillDate, b.SerialNo AS DecSerialNo, l.DecTotal,
         l.IncBillType, l.IncSerialNo, l.IncBillDate, pr.ProductType, pr.ProductSubType,
         COALESCE(pr.ShopProductName, l.IncBillType) AS ShopProductName, pr.ProductBrand, pr.ProductName,
         pr.ProductCode, pr.ProductEquip, pr.ProductUnit, l.ProductId, b.PartnerId, b.Handler, b.Note, l.Remark
  FROM Payment b
  JOIN PaymentDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  WHERE b.State = '已完成';
CREATE INDEX PaymentByTypeDate ON Payment (CompanyCode, BillType, BillDate);

CREATE VIEW vAlterCostHistory AS
  SELECT b.CompanyCode, b.NodeId, b.BillType, b.SerialNo, b.BillDate, b.Handler, b.Note, l.Remark, l.InSerialNo,
         l.UniqueCode, l.Quantity, l.OldPrice, l.NewPrice, n.AddressBookName AS NodeName, pr.ProductType,
         pr.ProductSubType, pr.ProductBrand, pr.ShopProductName, pr.ProductName, pr.ProductEquip,
         COALESCE(l.ProductUnit, pr.ProductUnit) AS ProductUnit, pr.ProductCode,
         fp.AddressBookName AS FirstPartnerName
  FROM AlterCost b
  JOIN AlterCostDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = l.CompanyCode AND fp.AddressBookId = l.FirstPartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  WHERE b.State = '已完成';

CREATE VIEW vAlterUniqueCodeHistory AS
  SELECT b.CompanyCode, b.NodeId, b.SerialNo, b.BillDate, n.AddressBookName AS NodeName, d.DepotName,
         pr.ShopProductName, pr.ProductType, pr.ProductSubType, pr.ProductBrand, pr.ProductName,
         pr.ProductEquip, pr.ProductUnit, pr.ProductCode, l.OldUniqueCode, l.NewUniqueCode, b.Note, l.Remark
  FROM AlterUniqueCode b
  JOIN AlterUniqueCodeDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  WHERE b.State = '已完成';

-- A payment order with the shop of the bill it collects for (a sale, a service sale or an
-- after-sales pick-up); the member by his mobile, as the page shows him.
CREATE VIEW vPayO2OIndent AS
  SELECT o.CompanyCode, o.Id, COALESCE(r.NodeId, v.NodeId, t.NodeId) AS NodeId, o.Collector AS EmployeeName,
         o.BillType, o.SerialNo, o.Total AS PayTotal, m.Mobile AS MemberId, o.Note, o.CollectTime AS AppendTime,
         o.State
  FROM PayO2OIndent o
  LEFT JOIN Retail r ON r.CompanyCode = o.CompanyCode AND r.SerialNo = o.SerialNo
  LEFT JOIN VirtualSales v ON v.CompanyCode = o.CompanyCode AND v.SerialNo = o.SerialNo
  LEFT JOIN CSToCustom t ON t.CompanyCode = o.CompanyCode AND t.SerialNo = o.SerialNo
  LEFT JOIN Member m ON m.CompanyCode = o.CompanyCode AND m.MemberId = o.MemberId;
CREATE INDEX PayO2OIndentByTime ON PayO2OIndent (CompanyCode, CollectTime);

-- The bank report names the partner of a receipt or payment beside its booking.
DROP VIEW vBankHistory;
CREATE VIEW vBankHistory AS
  SELECT k.CompanyCode, k.Id, k.NodeId, n.AddressBookName AS NodeName, k.BankId, b.BankName, k.BillType,
         k.SerialNo, k.BillDate, k.Category, k.Handler, k.Total, k.Remark, pa.AddressBookName AS PartnerName
  FROM BankBook k
  LEFT JOIN Bank b ON b.CompanyCode = k.CompanyCode AND b.BankId = k.BankId
  LEFT JOIN AddressBook n ON n.CompanyCode = k.CompanyCode AND n.AddressBookId = k.NodeId
  LEFT JOIN Payment p ON p.CompanyCode = k.CompanyCode AND p.SerialNo = k.SerialNo
  LEFT JOIN AddressBook pa ON pa.CompanyCode = p.CompanyCode AND pa.AddressBookId = p.PartnerId;
)SQL";
}

} // namespace balance_reports

namespace {

// A report for the holders of 查看 on it, over the shops they read.
std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)> reportOf(const QString& report) {
    // The name is captured by value because the function outlives this call: it is kept in the
    // query spec and runs later, when the reference passed in may be gone.
    return [report](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        // The right is tested on each call against that call's session, and before any condition
        // is added. A user without it gets an error naming the report, not an empty result that
        // would look like a month without bills.
        if (!HasErpRight(c.db(), c.session(), report, u"CanBrowse"_s))
            throw EKvoError(u"没有%1的查看权限"_s.arg(report));
        // Holding the report right does not widen the shops. Conditions and their values go into
        // the two lists together, so anything added here must keep both in step.
        ownShops(c, conditions, params);
    };
}

} // namespace

void RegisterBalanceReports(KvoServer& server) {
    // Quantity and Total are computed by CASE expressions in the view, so no table column states
    // their type; it is stated here under the view's own column names. Renaming a column in the
    // view means renaming it here too.
    DeclareViewColumnTypes(u"vPurchaseStock"_s, {{u"Quantity"_s, u"INTEGER"_s}, {u"Total"_s, u"BCD"_s}});
    DeclareViewColumnTypes(u"vAlterCostHistory"_s, {{u"Quantity"_s, u"INTEGER"_s}});
    // Here a plain column taken over from Payment has its type stated, so the shop's id is
    // declared a GUID.
    DeclareViewColumnTypes(u"vDecBalance"_s, {{u"NodeId"_s, u"GUID"_s}});
    // Rows are ordered by date and then serial number, which keeps the lines of one bill together
    // when several bills share a day. The order of lines within a bill is not fixed.
    AddQueryMethod(server, Erp, u"GetPurchaseStock"_s,
                   {.source = u"vPurchaseStock"_s,
                    .orderBy = u"BillDate,SerialNo"_s,
                    .restrict = reportOf(u"采购报表"_s)});
    // The settlements, for whoever may read the open lines they settle.
    AddQueryMethod(server, Erp, u"GetDecBalance"_s,
                   {.source = u"vDecBalance"_s,
                    .paramColumns = {u"BalanceType"_s},
                    .orderBy = u"DecBillDate,DecSerialNo"_s,
                    .restrict = RestrictBalanceType});
    // Both reports' prices are the figures of the cost rights (FigureRightsOf).
    AddQueryMethod(server, Erp, u"GetAlterCostHistory"_s,
                   {.source = u"vAlterCostHistory"_s,
                    .selectParam = QString(),
                    .orderBy = u"BillDate,SerialNo"_s,
                    .restrict = reportOf(u"调价报表"_s)});
    // One row per changed code: a bill that changes three codes gives three neighbouring rows,
    // each with its old and new code. The view has no price column, so cost figures do not arise
    // here.
    AddQueryMethod(server, Erp, u"GetAlterUniqueCodeHistory"_s,
                   {.source = u"vAlterUniqueCodeHistory"_s,
                    .selectParam = QString(),
                    .orderBy = u"BillDate,SerialNo"_s,
                    .restrict = reportOf(u"唯一码调整报表"_s)});
    // The WeChat collections name the member by his mobile: read on their page.
    QuerySpec collections{.source = u"vPayO2OIndent"_s,
                          .selectParam = QString(),
                          .orderBy = u"Id"_s,
                          .hiddenColumns = {u"Id"_s, u"NodeId"_s},
                          .restrict = ownShops};
    // This works on the spec itself, so it has to come before the registration below; that is why
    // the spec is a named variable and not written inline like the others. Id and NodeId are
    // hidden from the result but must stay in the view, since Id still gives the order.
    ReadMemberLines(collections, {.pages = {{.module = u"对公微信支付"_s}}});
    // Registered under the system service, unlike the reports above, so callers find it there and
    // not under Erp.
    AddQueryMethod(server, soap::SystemWebService, u"GetPayO2OIndent"_s, collections);
}

} // namespace kvo::server
