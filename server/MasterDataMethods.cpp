// Partners and shops, depots, bank accounts, pay types, finance categories and the wholesale and
// retail prices of the ERP service. Saving re-checks on this side what protects the company's
// data, whatever the client says: the right or the administrator, the kind of partner, the
// company of a named shop or product, required fields and their words, the system's rows
// (depots of faulty goods, the pay types "现金" and "会员储蓄金", the head office), unique names
// and the floor of a price.

#include "platform/base/Errors.h"
#include "server/ChangeRow.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace {

const soap::ServiceInfo& Erp = soap::ErpWebService;

const QStringList& addressBookTypes() {
    static const QStringList kinds{u"上游供货商"_s, u"下游批发商"_s, u"下属门店"_s};
    return kinds;
}

// The kind a partner method names; any other text is refused.
QString addressBookType(CallContext& c) {
    const QString kind = c.text(u"AddressBookType");
    if (!addressBookTypes().contains(kind)) throw EKvoError(u"错误的往来单位类别："_s + kind);
    return kind;
}

QString rightOf(const DeltaChange& change) {
    return change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s;
}

bool isMobile(const QString& text) {
    if (text.size() != 11 || text.at(0) != u'1') return false;
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
}

bool exists(CallContext& c, const QString& sql, std::vector<QVariant> params) {
    params.insert(params.begin(), c.session().companyCode);
    return c.db().scalar(sql, params).isValid();
}

// The key a changed row had when the client read it (an insert: its new key).
QVariant keyOf(const ChangeRow& row, QStringView field) {
    return row.isInsert() ? row.value(field) : row.oldValue(field);
}

void requireState(const ChangeRow& row) {
    RequireWord(row, u"State", u"启用"_s, u"禁用"_s, u"状态的值只能是 启用 或者 禁用"_s);
}

// A row that names its shop names one of the company's own.
void requireOwnShop(CallContext& c, const ChangeRow& row) {
    const QString nodeId = row.text(u"NodeId");
    if (!NodeExists(c.db(), c.session().companyCode, nodeId)) throw EKvoError(u"没有找到门店："_s + nodeId);
}

// ------------------------------------------------------------------------------- partners

void checkAddressBook(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    const QString kind = addressBookType(c);
    RequireErpRight(c.db(), c.session(), kind, rightOf(change));
    ChangeRow row(d, change);
    if (row.isDelete()) {
        // Rights and shops hang on the head office.
        if (kind == u"下属门店" && row.oldValue(u"AddressBookId")
                                           .toString()
                                           .compare(demo_company::RootNodeId, Qt::CaseInsensitive) == 0)
            throw EKvoError(u"不能删除企业的总部"_s);
        return;
    }
    row.trimTexts();
    for (const char16_t* field : {u"Area", u"AddressBookSubType"})
        if (row.column(field) >= 0 && row.text(field).isEmpty()) row.set(field, u"无"_s);
    RequireTexts(row, {{u"AddressBookName", u"名称"}, {u"State", u"启用状态"}});
    requireState(row);
    const QString mobile = row.text(u"Mobile");
    if (!mobile.isEmpty() && !isMobile(mobile)) throw EKvoError(u"手机号码填写不正确"_s);
    if (row.text(u"AddressBookCode").isEmpty()) {
        if (!row.isInsert()) throw EKvoError(u"编码不能空白"_s);
        const qlonglong next =
            c.db()
                .scalar(u"SELECT COALESCE(MAX(CAST(AddressBookCode AS INTEGER)), 0) + 1 FROM AddressBook "
                        "WHERE CompanyCode = ? AND AddressBookType = ?"_s,
                        {c.session().companyCode, kind})
                .toLongLong();
        const QString code = u"%1"_s.arg(next, 4, 10, QLatin1Char('0'));
        row.set(u"AddressBookCode", code);
        c.setResult(toSoap(code)); // the code of the new partner
    }
}

// ------------------------------------------------------------------------------- depots

bool isSystemDepot(const QString& name) {
    return name == u"保修坏品仓" || name == u"非保坏品仓";
}

void checkDepot(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    ChangeRow row(d, change);
    if (!row.isInsert() && row.readStored(c, u"Depot"_s, {u"DepotId"})) {
        // The stored name decides, not the one the client says it read.
        const QString stored = row.storedValue(u"DepotName").toString();
        if (row.isDelete() && isSystemDepot(stored)) throw EKvoError(u"不能删除系统仓库: "_s + stored);
        if (!row.isDelete() && isSystemDepot(stored)) throw EKvoError(u"不能更改系统仓库: "_s + stored);
    }
    if (row.isDelete()) return;
    row.trimTexts();
    RequireTexts(row, {{u"DepotName", u"仓库名称"}, {u"State", u"启用状态"}});
    requireState(row);
    const QString name = row.text(u"DepotName");
    if (name == u"在途") throw EKvoError(u"仓库名称不能以 在途 命名"_s);
    requireOwnShop(c, row);
    if (exists(c,
               u"SELECT 1 FROM Depot WHERE CompanyCode = ? AND NodeId = ? COLLATE NOCASE AND DepotName = ? "
               "AND DepotId <> ?"_s,
               {row.text(u"NodeId"), name, keyOf(row, u"DepotId")}))
        throw EKvoError(u"所属门店+仓库名称的组合不能重复: "_s + name);
}

// ------------------------------------------------------------------------------- bank accounts

void checkBank(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    row.trimTexts();
    RequireTexts(row, {{u"BankName", u"银行账户"}, {u"State", u"启用状态"}});
    requireState(row);
    requireOwnShop(c, row);
    const QString name = row.text(u"BankName");
    if (exists(c, u"SELECT 1 FROM Bank WHERE CompanyCode = ? AND BankName = ? AND BankId <> ?"_s,
               {name, keyOf(row, u"BankId")}))
        throw EKvoError(u"银行账户不能重复: "_s + name);
}

// ------------------------------------------------------------------------------- pay types

bool isSystemPayType(const QString& name) {
    return name == u"现金" || name == u"会员储蓄金";
}

void checkPayType(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    ChangeRow row(d, change);
    if (!row.isInsert()) {
        const QString stored = row.oldValue(u"PayType").toString();
        if (row.isDelete() && isSystemPayType(stored)) throw EKvoError(u"不能删除系统支付方式: "_s + stored);
        if (!row.isDelete() && isSystemPayType(stored)) throw EKvoError(u"不能更改系统支付方式: "_s + stored);
    }
    if (row.isDelete()) return;
    row.trimTexts();
    RequireTexts(row, {{u"PayType", u"支付方式"}, {u"State", u"启用状态"}});
    requireState(row);
    const QString name = row.text(u"PayType");
    if ((row.isInsert() || row.changed(u"PayType")) &&
        exists(c, u"SELECT 1 FROM PayType WHERE CompanyCode = ? AND PayType = ?"_s, {name}))
        throw EKvoError(u"支付方式不能重复: "_s + name);
}

// ------------------------------------------------------------------------------- finance categories

void checkFinanceCategory(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    row.trimTexts();
    RequireTexts(row, {{u"Category", u"科目"}});
    const QString name = row.text(u"Category");
    if ((row.isInsert() || row.changed(u"Category")) &&
        exists(c, u"SELECT 1 FROM FinanceCategory WHERE CompanyCode = ? AND Category = ?"_s, {name}))
        throw EKvoError(u"科目不能重复: "_s + name);
}

// ------------------------------------------------------------------------------- prices

struct PriceRules {
    QString module; // the permission module
    QString table;  // the stored rows
    QString price;  // field and label of the price
    QString priceLabel;
    QString minPrice; // field and label of the floor
    QString minPriceLabel;
    QString minMessage; // the floor above the price
    QString visible;    // field and label of the online-shop flag
    QString visibleLabel;
};

void checkPrice(const PriceRules& r, CallContext& c, const DeltaSet& d, DeltaChange& change) {
    RequireErpRight(c.db(), c.session(), r.module, rightOf(change));
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    // Unchanged values are the stored ones.
    if (!row.isInsert()) row.readStored(c, r.table, {u"ProductId"});
    row.trimTexts();
    const QString productId = row.text(u"ProductId");
    if (!exists(c, u"SELECT 1 FROM Product WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s,
                {productId}))
        throw EKvoError(u"没有找到商品"_s);
    if (row.isInsert() &&
        exists(c, u"SELECT 1 FROM %1 WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s.arg(r.table),
               {productId}))
        throw EKvoError(r.module + u"已存在，请重新打开后再保存"_s);
    RequireMoneyRange(row, r.price, r.priceLabel);
    RequireMoneyRange(row, r.minPrice, r.minPriceLabel);
    if (MoneyOf(row.value(r.minPrice)).value_or(Currency()) >
        MoneyOf(row.value(r.price)).value_or(Currency()))
        throw EKvoError(r.minMessage);
    RequireWord(row, r.visible, u"发布"_s, u"不发布"_s, r.visibleLabel + u"的值只能是 发布 或者 不发布"_s);
    row.keepServerValue(u"ClickCount", 0); // counted by the online shop
}

// ------------------------------------------------------------------------------- declarations

struct Table {
    const char* method; // without "Get"/"Set"
    const char* source;
    const char* table;
    const char* keys;
    const char* readOnly;
    const char* orderBy;
    bool filter;
    bool select;
    bool administrators; // only administrators save
};

} // namespace

void RegisterMasterDataMethods(KvoServer& server) {
    const PriceRules trade{u"批发价"_s,
                           u"ProductTradePrice"_s,
                           u"TradePrice"_s,
                           u"批发报价"_s,
                           u"MinTradePrice"_s,
                           u"最低批发价"_s,
                           u"最低批发价不能大于批发价"_s,
                           u"B2BVisible"_s,
                           u"发布到批发商城"_s};
    const PriceRules retail{u"零售价"_s,
                            u"ProductRetailPrice"_s,
                            u"RetailPrice"_s,
                            u"零售报价"_s,
                            u"MinRetailPrice"_s,
                            u"最低零售价"_s,
                            u"最低零售价不能大于零售价"_s,
                            u"O2OVisible"_s,
                            u"发布到零售商城"_s};
    using Check = std::function<void(CallContext&, const DeltaSet&, DeltaChange&)>;
    const std::pair<Table, Check> tables[] = {
        {{"AddressBook", "AddressBook", "AddressBook", "AddressBookId", "", "AddressBookCode", true, true,
          false},
         checkAddressBook},
        {{"Depot", "vDepot", "Depot", "DepotId,NodeId", "NodeName", "NodeId,DepotName", true, false, true},
         checkDepot},
        {{"Bank", "vBank", "Bank", "BankId,NodeId", "NodeName", "NodeName,BankName", true, false, true},
         checkBank},
        {{"PayType", "PayType", "PayType", "PayType", "", "PayType", true, false, true}, checkPayType},
        {{"FinanceCategory", "FinanceCategory", "FinanceCategory", "Category", "", "Category", false, false,
          true},
         checkFinanceCategory},
        {{"ProductTradePrice", "vProductTradePrice", "ProductTradePrice", "ProductId",
          "ProductType,ProductSubType,ProductBrand,ShopProductName,ProductCode,ProductUnit,State",
          "ProductCode", true, true, false},
         [trade](CallContext& c, const DeltaSet& d, DeltaChange& ch) { checkPrice(trade, c, d, ch); }},
        {{"ProductRetailPrice", "vProductRetailPrice", "ProductRetailPrice", "ProductId",
          "ProductType,ProductSubType,ProductBrand,ShopProductName,ProductCode,ProductUnit,State,ClickCount",
          "ProductCode", true, true, false},
         [retail](CallContext& c, const DeltaSet& d, DeltaChange& ch) { checkPrice(retail, c, d, ch); }},
    };
    for (const auto& [t, check] : tables) {
        const QString method = QString::fromLatin1(t.method);
        const bool partners = method == u"AddressBook";
        QuerySpec read;
        read.source = QString::fromLatin1(t.source);
        read.keyFields = QString::fromLatin1(t.keys).split(u',', Qt::SkipEmptyParts);
        read.readOnlyFields = QString::fromLatin1(t.readOnly).split(u',', Qt::SkipEmptyParts);
        read.orderBy = QString::fromLatin1(t.orderBy);
        if (!t.filter) read.filterParam.clear();
        if (!t.select) read.selectParam.clear();
        if (partners) {
            read.paramColumns = {u"AddressBookType"_s};
            read.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) { addressBookType(c); };
        }
        AddQueryMethod(server, Erp, u"Get"_s + method, read);

        ApplySpec save;
        save.table = QString::fromLatin1(t.table);
        save.keyFields = {read.keyFields.first()};
        save.check = check;
        if (t.administrators)
            save.authorize = [](CallContext& c) { RequireAdministrator(c.db(), c.session()); };
        if (partners) {
            save.paramColumns = {u"AddressBookType"_s};
            save.authorize = [](CallContext& c) { addressBookType(c); };
            // The answer is the code given to a new partner, empty when none was given.
            save.answer = [](CallContext& c, const DeltaSet&) {
                if (!c.result()) c.setResult(toSoap(QString()));
            };
        }
        AddApplyMethod(server, Erp, u"Set"_s + method, save);
    }
}

} // namespace kvo::server
