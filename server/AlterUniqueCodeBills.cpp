// The unique-code adjustment bills (唯一码调整单) on the bill engine: items in one depot of the
// bill's shop get a new code. Approving issues each old code from the depot under the bill's
// number and receives the item under its new code at the cost it had, so the old code's trail
// ends at the bill and the new one's begins there; un-approving reverses exactly that, refused
// once the new code has left the depot or the old one is in stock again.

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/StockBook.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

void checkAlterUniqueCode(BillContext& c, const Bill& bill) {
    const BillRow& h = bill.head;
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
    if (!c.db()
             .scalar(u"SELECT 1 FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                     "AND NodeId = ? COLLATE NOCASE"_s,
                     {c.company, h.text(u"DepotId"_s), h.text(u"NodeId"_s)})
             .isValid())
        throw EKvoError(u"仓库必须是单据所属门店的仓库"_s);
    // No code twice in a bill, whether as an old or as a new code.
    QSet<QString> codes;
    for (const BillRow& line : bill.linesOf()) {
        const ProductFacts p = FindProduct(c, line.text(u"ProductId"_s));
        const QString oldCode = line.text(u"OldUniqueCode"_s);
        const QString newCode = line.text(u"NewUniqueCode"_s);
        if (p.hasUniqueCode != u"有唯一码") throw EKvoError(u"商品必须是有唯一码的：%1"_s.arg(p.productCode));
        if (oldCode.isEmpty()) throw EKvoError(u"商品需要填写原唯一码：%1"_s.arg(p.productCode));
        if (newCode.isEmpty()) throw EKvoError(u"商品需要填写新唯一码：%1"_s.arg(braced(oldCode)));
        if (oldCode.compare(newCode, Qt::CaseInsensitive) == 0)
            throw EKvoError(u"新唯一码不能和原唯一码相同: %1"_s.arg(braced(oldCode)));
        for (const QString& code : {oldCode, newCode}) {
            if (codes.contains(code.toUpper())) throw EKvoError(u"唯一码不能重复: %1"_s.arg(braced(code)));
            codes.insert(code.toUpper());
        }
    }
}

void approveAlterUniqueCode(BillContext& c, const Bill& bill) {
    checkAlterUniqueCode(c, bill);
    const StockDocument doc = StockDocumentOf(bill);
    const QString depot = bill.head.text(u"DepotId"_s);
    StockBook book(c.db(), c.company, c.now);
    for (const BillRow& line : bill.linesOf()) {
        StockItem old;
        old.depotId = depot;
        old.productId = line.text(u"ProductId"_s);
        old.productCode = FindProduct(c, old.productId).productCode;
        old.uniqueCode = line.text(u"OldUniqueCode"_s);
        old.quantity = 1;
        old.remark = line.text(u"Remark"_s);
        old.atInPrice = true;
        for (const StockBook::Taken& t : book.issue(doc, old)) {
            StockItem renamed = old;
            renamed.uniqueCode = line.text(u"NewUniqueCode"_s);
            renamed.price = t.origin.inPrice;
            renamed.auxCode = t.origin.auxCode;
            book.receive(doc, renamed, t.origin);
        }
    }
}

void unapproveAlterUniqueCode(BillContext& c, const Bill& bill) {
    StockBook book(c.db(), c.company, c.now);
    const QString serial = bill.head.text(u"SerialNo"_s);
    book.reverseReceipts(serial);
    book.reverseIssues(serial);
}

} // namespace

void RegisterAlterUniqueCodeBills(KvoServer& server) {
    BillFamily f = BillFamilyOf(u"AlterUniqueCode"_s);
    f.billTypes = {{u"唯一码调整单"_s, u"WYTZ"_s}};
    f.headReadOnlyFields = {u"DepotName"_s, u"NodeName"_s};
    f.approveTimeField = u"Approvetime"_s;
    f.totalField.clear();
    BillLineSpec lines =
        ProductLinesOf(u"AlterUniqueCodeDtl"_s, {u"ProductId"_s, u"OldUniqueCode"_s}, UnitColumn::ReadOnly);
    lines.uniqueFields = {u"OldUniqueCode"_s};
    f.lines = {lines};
    ApprovedByOwnShop(f);
    f.checkBill = checkAlterUniqueCode;
    f.approve = approveAlterUniqueCode;
    f.unapprove = unapproveAlterUniqueCode;
    f.sample = BillFamily::Sample{};
    AddBillFamily(server, std::move(f));
}

} // namespace kvo::server
