// Purchase and wholesale orders (采购订单, 批发订单) on the bill engine. Approving an order opens
// it ("未执行") for the in/out bills that execute it; their approval counts what they deliver into
// the order's lines and completes it. An order is never tied to one shop's users.

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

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
    QSet<QString> products;
    for (const BillRow& line : bill.linesOf()) {
        const ProductFacts p = FindProduct(c, line.text(u"ProductId"_s));
        if (products.contains(p.productId.toUpper()))
            throw EKvoError(u"商品不能重复：%1"_s.arg(p.productCode));
        products.insert(p.productId.toUpper());
        const qint64 q = line.integer(u"Quantity"_s);
        if (q < 1) throw EKvoError(u"数量必须大于0：%1"_s.arg(p.productCode));
        if (q > 10000) throw EKvoError(u"数量 数值太大：%1"_s.arg(p.productCode));
        const Currency price = line.money(u"Price"_s);
        if (price < Currency()) throw EKvoError(u"单价 不能小于零：%1"_s.arg(p.productCode));
        if (price > Currency::fromInt(10000000)) throw EKvoError(u"单价 数值太大：%1"_s.arg(p.productCode));
    }
}

void unapproveOrder(BillContext&, const Bill& bill) {
    for (const BillRow& line : bill.linesOf())
        if (line.integer(u"ExecuteQuantity"_s) > 0) throw EKvoError(u"订单已经有发货的单据，不能反审核"_s);
}

} // namespace

void RegisterIndentBills(KvoServer& server) {
    BillFamily f;
    f.name = u"B2BIndent"_s;
    f.billTypes = {{u"采购订单"_s, u"CGDD"_s}, {u"批发订单"_s, u"PFDD"_s}};
    f.headTable = u"B2BIndent"_s;
    f.headView = u"vB2BIndent"_s;
    f.headReadOnlyFields = {u"DepotName"_s,   u"NodeName"_s, u"PartnerName"_s, u"PartnerTel"_s,
                            u"PartnerAddr"_s, u"LinkMan"_s,  u"Mobile"_s,      u"Note"_s};
    f.openState = u"未执行"_s;
    f.shopRule = BillShopRule::AnyShop;
    f.noteShopRule = BillShopRule::AnyShop;
    f.terminatedField = u"Terminated"_s;
    f.serverColumns = {u"ExecuteQuantity"_s};
    BillLineSpec lines;
    lines.field = u"AdsB2BIndentDtl"_s;
    lines.table = u"B2BIndentDtl"_s;
    lines.view = u"vB2BIndentDtl"_s;
    lines.keyFields = {u"ProductId"_s, u"ExecuteQuantity"_s};
    lines.readOnlyFields = {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s};
    lines.whereOnlyFields = {u"ProductUnit"_s};
    lines.hiddenColumns = {u"LineId"_s};
    f.lines = {lines};
    f.checkBill = checkOrder;
    f.unapprove = unapproveOrder;
    AddBillFamily(server, std::move(f));
}

} // namespace kvo::server
