// Products and value-added services of the ERP service, and the platform's product types of the
// system service. Saving re-checks on this side what the client's rules check (rights, required
// fields, the words of state and code flags, unique codes), composes the full name itself and
// numbers new rows that came without a code.

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "server/ChangeRow.h"
#include "server/CompanyData.h"
#include "server/DemoProducts.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace {

// The code: a new row without one gets the next number (and it becomes the call's answer); a
// saved row keeps one; no two rows of the company share one.
void settleCode(CallContext& c, ChangeRow& row, const QString& table, const QString& label,
                const std::function<QString()>& next) {
    QString code = row.text(u"ProductCode");
    if (code.isEmpty()) {
        if (row.change().kind != DeltaChange::Insert) throw EKvoError(label + u"不能空白"_s);
        code = next();
        row.set(u"ProductCode", code);
        c.setResult(toSoap(code));
        return;
    }
    if (!row.changed(u"ProductCode")) return;
    if (c.db()
            .scalar(
                u"SELECT 1 FROM %1 WHERE CompanyCode = ? AND ProductCode = ? AND ProductId <> ?"_s.arg(table),
                {c.company(), code, row.text(u"ProductId")})
            .isValid())
        throw EKvoError(label + u"不能重复: "_s + code);
}

void checkProduct(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    c.requireErpRight(u"商品"_s, change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s);
    if (change.kind == DeltaChange::Delete) return;
    ChangeRow row(d, change);
    row.trimTexts();
    RequireTexts(row, {{u"ProductType", u"商品类别"},
                       {u"ProductSubType", u"商品子类别"},
                       {u"ProductBrand", u"商品品牌"},
                       {u"ProductName", u"商品型号"},
                       {u"HasUniqueCode", u"有无唯一码"},
                       {u"HasAuxCode", u"有无附加码"},
                       {u"State", u"启用状态"}});
    RequireWord(row, u"State", u"启用"_s, u"禁用"_s, u"状态的值只能是 启用 或者 禁用"_s);
    RequireWord(row, u"HasUniqueCode", u"有唯一码"_s, u"无唯一码"_s,
                u"是否有唯一码的值只能是 有唯一码 或者 无唯一码"_s);
    RequireWord(row, u"HasAuxCode", u"有附加码"_s, u"无附加码"_s,
                u"是否有附加码的值只能是 有附加码 或者 无附加码"_s);
    if (row.text(u"HasAuxCode") == u"有附加码" && row.text(u"HasUniqueCode") != u"有唯一码")
        throw EKvoError(u"只有启用了 有唯一码，才能启用 有附加码"_s);
    const QString company = c.company();
    settleCode(c, row, u"Product"_s, u"商品编码"_s,
               [&] { return demo_products::NextProductCode(c.db(), company); });
    QString full = row.text(u"ProductBrand") + row.text(u"ProductName") + row.text(u"ProductColor");
    if (!row.text(u"ProductEquip").isEmpty()) full += u'(' + row.text(u"ProductEquip") + u')';
    row.set(u"ShopProductName", full);
}

void checkVirtualProduct(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    c.requireErpRight(u"增值服务"_s, change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s);
    if (change.kind == DeltaChange::Delete) return;
    ChangeRow row(d, change);
    row.trimTexts();
    RequireTexts(row, {{u"ProductType", u"服务类别"},
                       {u"ProductBrand", u"服务品牌"},
                       {u"ProductName", u"服务名称"},
                       {u"State", u"启用状态"}});
    RequireWord(row, u"State", u"启用"_s, u"禁用"_s, u"状态的值只能是 启用 或者 禁用"_s);
    RequireMoneyRange(row, u"Price", u"服务价格"_s);
    const QString company = c.company();
    settleCode(c, row, u"VirtualProduct"_s, u"增值服务编码"_s,
               [&] { return demo_products::NextVirtualProductCode(c.db(), company); });
    row.set(u"ShopProductName", row.text(u"ProductBrand") + row.text(u"ProductName"));
}

} // namespace

void RegisterProductMethods(KvoServer& server) {
    const soap::ServiceInfo& erp = soap::ErpWebService;
    for (const QString& table : {u"Product"_s, u"VirtualProduct"_s}) {
        QuerySpec read;
        read.source = table;
        read.keyFields = {u"ProductId"_s};
        read.orderBy = u"ProductCode"_s;
        AddQueryMethod(server, erp, u"Get"_s + table, read);

        ApplySpec save;
        save.table = table;
        save.keyFields = {u"ProductId"_s};
        save.check = table == u"Product" ? checkProduct : checkVirtualProduct;
        save.module = [module = table == u"Product" ? u"商品"_s : u"增值服务"_s](CallContext&) {
            return module;
        };
        // Bills, stock records and ledgers keep a product; its prices, alerts, gift and commission
        // settings and picture links only describe it.
        save.namedBy = {.columns = {u"ProductId"_s},
                        .notCounted = {u"ProductTradePrice"_s, u"ProductRetailPrice"_s, u"ProductInPrice"_s,
                                       u"PeriodAlert"_s, u"StockAlert"_s, u"Gift"_s, u"CommissionProduct"_s,
                                       u"ProductPicLink"_s},
                        .nameColumn = u"ShopProductName"_s,
                        .refusal = DisableInstead(table == u"Product" ? u"商品"_s : u"增值服务"_s)};
        // Stock records and bill lines of a product hold one code each or none: its kind stays.
        if (table == u"Product") {
            save.namedBy.fixedColumns = {{u"HasUniqueCode"_s, u"有无唯一码"_s}};
            save.namedBy.changeRefusal = KeepWhileNamed(u"商品"_s);
        }
        // The answer is the code given to a new row, empty when none was given.
        save.answer = [](CallContext& c, const DeltaSet&) {
            if (!c.result()) c.setResult(toSoap(QString()));
        };
        AddApplyMethod(server, erp, u"Set"_s + table, save);
    }

    QuerySpec cloudTypes;
    cloudTypes.source = u"CloudProductType"_s;
    cloudTypes.companyScoped = false;
    cloudTypes.needsLogin = false;
    cloudTypes.selectParam.clear();
    cloudTypes.orderBy = u"Sequence"_s;
    AddQueryMethod(server, soap::SystemWebService, u"GetCloudProductType"_s, cloudTypes);
}

} // namespace kvo::server
