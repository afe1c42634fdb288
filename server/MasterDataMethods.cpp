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
    RequireTexts(row, {{u"AddressBookName", u"名称"}});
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
    RequireTexts(row, {{u"DepotName", u"仓库名称"}});
    const QString name = row.text(u"DepotName");
    if (name == u"在途") throw EKvoError(u"仓库名称不能以 在途 命名"_s);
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
    RequireTexts(row, {{u"BankName", u"银行账户"}});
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
    RequireTexts(row, {{u"PayType", u"支付方式"}});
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
}

// ------------------------------------------------------------------------------- declarations

struct Table {
    const char* method; // without "Get"/"Set"
    const char* source;
    const char* table;
    const char* keys; // the first identifies a row when saving
    const char* readOnly;
    const char* orderBy;
    bool filter;
    bool select;
    bool administrators;   // only administrators save
    bool state;            // State is "启用" or "禁用"
    bool shop;             // NodeId names a shop of the company
    const char* published; // the online-shop flag, "发布" or "不发布"
    const char* counted;   // a column only the server writes
};

using Check = std::function<void(CallContext&, const DeltaSet&, DeltaChange&)>;

} // namespace

void RegisterMasterDataMethods(KvoServer& server) {
    const PriceRules trade{
        u"批发价"_s,     u"ProductTradePrice"_s,       u"TradePrice"_s, u"批发报价"_s, u"MinTradePrice"_s,
        u"最低批发价"_s, u"最低批发价不能大于批发价"_s};
    const PriceRules retail{
        u"零售价"_s,     u"ProductRetailPrice"_s,      u"RetailPrice"_s, u"零售报价"_s, u"MinRetailPrice"_s,
        u"最低零售价"_s, u"最低零售价不能大于零售价"_s};
    const char* const product =
        "ProductType,ProductSubType,ProductBrand,ShopProductName,ProductCode,ProductUnit,State";
    const std::pair<Table, Check> tables[] = {
        {{"AddressBook", "AddressBook", "AddressBook", "AddressBookId", "", "AddressBookCode", true, true,
          false, true, false, nullptr, nullptr},
         checkAddressBook},
        {{"Depot", "vDepot", "Depot", "DepotId,NodeId", "NodeName", "NodeId,DepotName", true, false, true,
          true, true, nullptr, nullptr},
         checkDepot},
        {{"Bank", "vBank", "Bank", "BankId,NodeId", "NodeName", "NodeName,BankName", true, false, true, true,
          true, nullptr, nullptr},
         checkBank},
        {{"PayType", "PayType", "PayType", "PayType", "", "PayType", true, false, true, true, false, nullptr,
          nullptr},
         checkPayType},
        {{"FinanceCategory", "FinanceCategory", "FinanceCategory", "Category", "", "Category", false, false,
          true, false, false, nullptr, nullptr},
         checkFinanceCategory},
        {{"ProductTradePrice", "vProductTradePrice", "ProductTradePrice", "ProductId", product, "ProductCode",
          true, true, false, false, false, "B2BVisible", nullptr},
         [trade](CallContext& c, const DeltaSet& d, DeltaChange& ch) { checkPrice(trade, c, d, ch); }},
        {{"ProductRetailPrice", "vProductRetailPrice", "ProductRetailPrice", "ProductId", product,
          "ProductCode", true, true, false, false, false, "O2OVisible", "ClickCount"},
         [retail](CallContext& c, const DeltaSet& d, DeltaChange& ch) { checkPrice(retail, c, d, ch); }},
    };
    for (const auto& [t, check] : tables) {
        const QString method = QString::fromLatin1(t.method);
        const bool partners = method == u"AddressBook";
        QuerySpec read;
        read.source = QString::fromLatin1(t.source);
        read.keyFields = QString::fromLatin1(t.keys).split(u',', Qt::SkipEmptyParts);
        read.readOnlyFields = QString::fromLatin1(t.readOnly).split(u',', Qt::SkipEmptyParts);
        if (t.counted) read.readOnlyFields << QString::fromLatin1(t.counted);
        read.orderBy = QString::fromLatin1(t.orderBy);
        if (!t.filter) read.filterParam.clear();
        if (!t.select) read.selectParam.clear();

        ApplySpec save;
        save.table = QString::fromLatin1(t.table);
        save.keyFields = {read.keyFields.first()};
        save.check = check;
        if (t.administrators)
            save.authorize = [](CallContext& c) { RequireAdministrator(c.db(), c.session()); };
        if (t.state) save.choices.insert(u"State"_s, {u"启用"_s, u"禁用"_s});
        if (t.shop) save.references = {ShopReference(u"NodeId"_s)};
        if (t.published) save.choices.insert(QString::fromLatin1(t.published), {u"发布"_s, u"不发布"_s});
        if (t.counted) save.serverColumns = {QString::fromLatin1(t.counted)};
        if (partners) {
            // The kind selects the rows read and is forced into every row written.
            read.paramColumns = {u"AddressBookType"_s};
            read.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) { addressBookType(c); };
            save.paramColumns = {u"AddressBookType"_s};
            save.choices.insert(u"AddressBookType"_s, addressBookTypes());
            // The answer is the code given to a new partner, empty when none was given.
            save.answer = [](CallContext& c, const DeltaSet&) {
                if (!c.result()) c.setResult(toSoap(QString()));
            };
        }
        if (partners)
            save.module = [](CallContext& c) {
                const QString kind = c.text(u"AddressBookType");
                return addressBookTypes().contains(kind) ? kind : QString();
            };
        else if (method == u"ProductTradePrice")
            save.module = [module = trade.module](CallContext&) { return module; };
        else if (method == u"ProductRetailPrice")
            save.module = [module = retail.module](CallContext&) { return module; };
        AddQueryMethod(server, Erp, u"Get"_s + method, read);
        AddApplyMethod(server, Erp, u"Set"_s + method, save);
    }
}

} // namespace kvo::server
