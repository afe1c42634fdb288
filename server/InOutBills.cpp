// The in/out bills (采购入库单, 采购退货出库单, 批发出库单, 批发退货入库单, 保修坏品返厂单) on the
// bill engine: their declaration, the rules the server re-checks on a saved bill, and what
// approving them does to the stock and to the order they execute.

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/SettingsLists.h"
#include "server/SmsData.h"
#include "server/StockBook.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

bool isInBill(const QString& billType) {
    return billType == u"采购入库单" || billType == u"批发退货入库单";
}

bool isPurchaseSide(const QString& billType) {
    return billType == u"采购入库单" || billType == u"采购退货出库单" || billType == u"保修坏品返厂单";
}

// The order a bill type may execute: a purchase or wholesale order of its shop and partner; none
// for the other types.
OrderLink inOutOrderLink(const QString& billType) {
    if (billType == u"采购入库单") return {.orderType = u"采购订单"_s};
    if (billType == u"批发出库单") return {.orderType = u"批发订单"_s};
    return {};
}

void checkInOut(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    const QString billType = h.text(u"BillType"_s);
    const QString node = h.text(u"NodeId"_s);
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);

    const QString kind = isPurchaseSide(billType) ? u"上游供货商"_s : u"下游批发商"_s;
    if (!c.db()
             .scalar(u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                     "AND AddressBookType = ?"_s,
                     {c.company, h.text(u"PartnerId"_s), kind})
             .isValid())
        throw EKvoError(u"往来单位必须是%1"_s.arg(kind));

    const QString depotName =
        c.db()
            .scalar(u"SELECT DepotName FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                    "AND NodeId = ? COLLATE NOCASE"_s,
                    {c.company, h.text(u"DepotId"_s), node})
            .toString();
    if (depotName.isEmpty()) throw EKvoError(u"仓库必须是单据所属门店的仓库"_s);
    if (billType == u"保修坏品返厂单" && depotName != u"保修坏品仓")
        throw EKvoError(billType + u"的仓库必须是: 保修坏品仓"_s);

    CheckOrderLink(c, h, inOutOrderLink(billType));
    CheckStockLines(c, bill.linesOf(), billType == u"采购入库单");
}

void approveInOut(BillContext& c, const Bill& bill) {
    CheckStockLines(c, bill.linesOf(), bill.head.text(u"BillType"_s) == u"采购入库单");
    // A delivery below the floor prices or beyond the customer's credit limit is not approved.
    settings_lists::CheckMinimumPrices(c, bill);
    settings_lists::CheckCreditLimit(c, bill);
    const StockDocument doc = StockDocumentOf(bill);
    StockBook book(c.db(), c.company, c.now);
    const bool in = isInBill(doc.billType);
    for (const BillRow& line : bill.linesOf()) {
        const StockItem item = StockItemOf(c, bill.head, line);
        if (!in) {
            book.issue(doc, item);
        } else if (doc.billType == u"批发退货入库单") {
            // Only what was delivered to the customer comes back, at the cost it left with.
            book.receiveReturn(doc, item);
        } else {
            // At the line's price, assessed at it plus the product's markup.
            book.receivePurchase(doc, item);
        }
    }
    ExecuteOrder(c, bill, 1, inOutOrderLink(doc.billType));
    // What the partner now owes or is owed, line by line.
    BookStockBill(c, bill);
    sms::AfterApproval(c, bill);
}

void unapproveInOut(BillContext& c, const Bill& bill) {
    TakeBackStockBill(c, bill); // refused once a receipt or payment settled any of it
    const StockDocument doc = StockDocumentOf(bill);
    StockBook book(c.db(), c.company, c.now);
    if (isInBill(doc.billType))
        book.reverseReceipts(doc.serialNo);
    else
        book.reverseIssues(doc.serialNo);
    ExecuteOrder(c, bill, -1, inOutOrderLink(doc.billType));
}

} // namespace

void RegisterInOutBills(KvoServer& server) {
    BillFamily f = BillFamilyOf(u"Inout"_s, u"InOut"_s);
    f.billTypes = {{u"采购入库单"_s, u"CGRK"_s},
                   {u"采购退货出库单"_s, u"CGTH"_s},
                   {u"批发出库单"_s, u"PFCK"_s},
                   {u"批发退货入库单"_s, u"PFTH"_s},
                   {u"保修坏品返厂单"_s, u"BXFC"_s}};
    f.headReadOnlyFields = {u"DepotName"_s,  u"PartnerName"_s, u"NodeName"_s, u"PartnerTel"_s,
                            u"PartnerFax"_s, u"PartnerAddr"_s, u"LinkMan"_s,  u"Mobile"_s};
    f.approveTimeField = u"Approvetime"_s;
    f.lines = {ProductLinesOf(u"InOutDtl"_s, {u"ProductId"_s, u"UniqueCode"_s})};
    ApprovedByOwnShop(f);
    f.checkBill = checkInOut;
    f.approve = approveInOut;
    f.unapprove = unapproveInOut;
    f.sample = BillFamily::Sample{};
    AddBillFamily(server, std::move(f));

    // The express companies lately used on such bills, most recent first.
    server.addDeclaredMethod(
        soap::ErpWebService, u"GetRecentFreightCompanyName"_s,
        [](CallContext& c) {
            const Session& s = c.session();
            Statement st(
                c.db(),
                u"SELECT FreightCompanyName FROM (SELECT FreightCompanyName, ModifyTime FROM InOut "
                "WHERE CompanyCode = ? AND BillType = ? UNION ALL SELECT FreightCompanyName, "
                "ModifyTime FROM Retail WHERE CompanyCode = ? AND BillType = ? UNION ALL SELECT "
                "FreightCompanyName, "
                "ModifyTime FROM ChannelInOut WHERE CompanyCode = ? AND BillType = ? UNION ALL SELECT "
                "FreightCompanyName, ModifyTime FROM CSToFactory WHERE CompanyCode = ? AND BillType = ?) "
                "WHERE TRIM(COALESCE(FreightCompanyName, '')) <> '' "
                "GROUP BY FreightCompanyName ORDER BY MAX(ModifyTime) DESC LIMIT 20"_s);
            const QString billType = c.text(u"BillType").trimmed();
            st.bindAll({s.companyCode, billType, s.companyCode, billType, s.companyCode, billType,
                        s.companyCode, billType});
            QStringList names;
            while (st.next())
                names << st.text(0).trimmed();
            c.setResult(soap::toSoap(names.join(u',')));
        },
        MethodAccess::Read);
}

} // namespace kvo::server
