// The stock-adjust bills (库存初始化单, 库存盘盈单, 库存盘亏单) on the bill engine: a depot's opening
// stock and the gains and losses of a stock-take. The head office edits every shop's bills and
// alone approves them; approval receives the lines into the depot (opening stock, gains) or
// issues them from it (losses), and un-approval reverses exactly that.

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/StockBook.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

const QString Loss = u"库存盘亏单"_s;

void checkStockAdjust(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    const QString billType = h.text(u"BillType"_s);
    const QString node = h.text(u"NodeId"_s);
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    if (!c.db()
             .scalar(u"SELECT 1 FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                     "AND NodeId = ? COLLATE NOCASE"_s,
                     {c.company, h.text(u"DepotId"_s), node})
             .isValid())
        throw EKvoError(u"仓库必须是单据所属门店的仓库"_s);
    CheckStockLines(c, bill.linesOf(), billType != Loss);
}

void approveStockAdjust(BillContext& c, const Bill& bill) {
    const QString billType = bill.head.text(u"BillType"_s);
    CheckStockLines(c, bill.linesOf(), billType != Loss);
    const StockDocument doc = StockDocumentOf(bill);
    StockBook book(c.db(), c.company, c.now);
    for (const BillRow& line : bill.linesOf()) {
        const StockItem i = StockItemOf(c, bill.head, line);
        // A loss takes the goods out; opening stock and gains are goods new to the company.
        if (billType == Loss)
            book.issue(doc, i);
        else
            book.receive(doc, i);
    }
}

void unapproveStockAdjust(BillContext& c, const Bill& bill) {
    StockBook book(c.db(), c.company, c.now);
    const QString serial = bill.head.text(u"SerialNo"_s);
    if (bill.head.text(u"BillType"_s) == Loss)
        book.reverseIssues(serial);
    else
        book.reverseReceipts(serial);
}

} // namespace

void RegisterStockAdjustBills(KvoServer& server) {
    BillFamily f = BillFamilyOf(u"StockAdjust"_s);
    f.billTypes = {{u"库存初始化单"_s, u"KCCS"_s}, {u"库存盘盈单"_s, u"KCPY"_s}, {Loss, u"KCPK"_s}};
    f.headReadOnlyFields = {u"DepotName"_s, u"NodeName"_s};
    f.approveTimeField = u"Approvetime"_s;
    f.lines = {ProductLinesOf(u"StockAdjustDtl"_s, {u"ProductId"_s, u"UniqueCode"_s})};
    f.shopRule = BillShopRule::OwnShopUnlessHeadOffice;
    ApprovedByHeadOffice(f);
    f.otherShopsByGrant = true;
    // The head office picks the shop of a bill, also of one saved already.
    HeadOfficeChoosesShop(f);
    f.checkBill = checkStockAdjust;
    f.approve = approveStockAdjust;
    f.unapprove = unapproveStockAdjust;
    f.sample = BillFamily::Sample{.marked = {u"库存初始化单"_s}};
    AddBillFamily(server, std::move(f));
}

} // namespace kvo::server
