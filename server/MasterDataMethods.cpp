// Partners and shops, depots, bank accounts, pay types, finance categories and the wholesale and
// retail prices of the ERP service. Saving re-checks on this side what protects the company's
// data, whatever the client says: the right or the administrator, the kind of partner, the
// company of a named shop or product, required fields and their words, the system's rows
// (depots of faulty goods, the pay types "现金" and "会员储蓄金", the head office), unique names,
// the floor of a price, and that a row bills, ledgers or stock name is disabled, never deleted.

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/ChangeRow.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/EnabledRows.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace {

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

// The key a changed row had when the client read it (an insert: its new key).
QVariant keyOf(const ChangeRow& row, QStringView field) {
    return row.isInsert() ? row.value(field) : row.oldValue(field);
}

// ------------------------------------------------------------------------------- partners

void checkAddressBook(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    const QString kind = addressBookType(c);
    c.requireErpRight(kind, rightOf(change));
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
                        {c.company(), kind})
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
    QStringList takers; // the bills whose lines take their default price from the list
};

// Whether a filter names one product and nothing else, as a bill asks the price of the product a
// line takes: "(ProductTradePrice.ProductId = 'x')", the table before the field optional.
bool namesOneProduct(const QString& filter) {
    static const QRegularExpression one(
        u"^[\\s(]*(?:\\w+\\.)?ProductId\\s*=\\s*'(?:[^']|'')*[^' ](?:[^']|'')*'[\\s)]*$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return one.match(filter).hasMatch();
}

// A price list and its floors are read with the list's view right. Without it, a user who writes a
// bill that takes its default price from the list reads the price of the one product a line takes,
// its floor hidden: the floor is for the approval of a sale below it, never the clerk's.
void readPrices(const PriceRules& r, CallContext& c) {
    if (c.hasErpRight(r.module, u"CanBrowse"_s)) return;
    if (namesOneProduct(c.text(u"Filter"_s)))
        for (const QString& bill : r.takers)
            if (c.hasErpRight(bill, u"CanModify"_s)) return;
    c.requireErpRight(r.module, u"CanBrowse"_s);
}

void checkPrice(const PriceRules& r, CallContext& c, const DeltaSet& d, DeltaChange& change) {
    c.requireErpRight(r.module, rightOf(change));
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

// ------------------------------------------------------------------------------- in use

// A partner or shop is named by bills (a dealer by the work orders he sends in), ledgers and
// stock records, and a shop besides by its depots, bank accounts, employees and members; the lists
// of credit limits, payment terms, safety stock, shop locations and clock-in hosts only describe it.
NamedByRule partnerNamedBy() {
    return {.columns = {u"PartnerId"_s, u"FirstPartnerId"_s, u"FactoryId"_s, u"SellerId"_s, u"NodeId"_s,
                        u"FromNodeId"_s, u"ToNodeId"_s},
            .notCounted = {u"BalanceLimit"_s, u"PartnerPayDays"_s, u"StockAlert"_s, u"O2ONode"_s,
                           u"WorkWifiHost"_s},
            .nameColumn = u"AddressBookName"_s,
            .refusal = [](CallContext& c, const QString& name) {
                const QString kind = c.text(u"AddressBookType");
                const QString what = kind == u"下属门店"     ? u"门店"_s
                                     : kind == u"上游供货商" ? u"供货商"_s
                                                             : u"批发商"_s;
                return DisableInstead(what)(c, name);
            }};
}

// ------------------------------------------------------------------------------- declarations

void administratorsOnly(CallContext& c) {
    c.requireAdministrator();
}

const QMap<QString, QStringList>& stateChoice() {
    static const QMap<QString, QStringList> choice{{u"State"_s, {u"启用"_s, u"禁用"_s}}};
    return choice;
}

// A price list: its rows by product (the product's own columns joined, never written back), the
// rights of its module, the online-shop flag, and a column only the server counts.
void addPriceMethods(KvoServer& server, const QString& method, const PriceRules& rules,
                     const QString& published, const QString& counted) {
    QStringList readOnly{u"ProductType"_s, u"ProductSubType"_s, u"ProductBrand"_s, u"ShopProductName"_s,
                         u"ProductCode"_s, u"ProductUnit"_s,    u"State"_s};
    if (!counted.isEmpty()) readOnly << counted;
    AddQueryMethod(server, Erp, u"Get"_s + method,
                   {.source = u"v"_s + method,
                    .keyFields = {u"ProductId"_s},
                    .readOnlyFields = readOnly,
                    .orderBy = u"ProductCode"_s,
                    .hidden = [rules](CallContext& c) -> std::vector<HiddenColumns> {
                        if (c.hasErpRight(rules.module, u"CanBrowse"_s)) return {};
                        return {{{rules.minPrice}, {}}};
                    },
                    .restrict = [rules](CallContext& c, QStringList&,
                                        std::vector<QVariant>&) { readPrices(rules, c); }});
    AddApplyMethod(server, Erp, u"Set"_s + method,
                   {.table = method,
                    .keyFields = {u"ProductId"_s},
                    .choices = {{published, {u"发布"_s, u"不发布"_s}}},
                    .serverColumns = counted.isEmpty() ? QStringList() : QStringList{counted},
                    .module = [module = rules.module](CallContext&) { return module; },
                    .check = [rules](CallContext& c, const DeltaSet& d,
                                     DeltaChange& ch) { checkPrice(rules, c, d, ch); }});
}

} // namespace

// ------------------------------------------------------------------------------- disabled rows

namespace {

enum class Chosen { None, Shop, Depot, Partner, Product, Service, PayType, Handler };

Chosen chosenKind(const QString& table, const QString& column) {
    // Lines that copy what they name from another record (a price adjustment's stock record,
    // the open line a receipt settles, the takings a day-end or an arrival books): nothing in them
    // is chosen, and what they copy was chosen when that record was made.
    static const QStringList copied{u"AlterCostDtl"_s, u"PaymentDtl"_s, u"IncomeDayEndDtl"_s,
                                    u"IncomeArriveDtl"_s};
    if (copied.contains(table, Qt::CaseInsensitive)) return Chosen::None;
    const auto any = [&](std::initializer_list<const char16_t*> names) {
        for (const char16_t* n : names)
            if (column.compare(QStringView(n), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    if (any({u"NodeId", u"FromNodeId", u"ToNodeId"})) return Chosen::Shop;
    if (any({u"DepotId", u"FromDepotId", u"ToDepotId"})) return Chosen::Depot;
    if (any({u"PartnerId", u"FactoryId", u"SellerId"})) return Chosen::Partner;
    if (any({u"ProductId"}))
        return table.compare(u"VirtualSalesDtl", Qt::CaseInsensitive) == 0 ? Chosen::Service
                                                                           : Chosen::Product;
    if (any({u"PayType"})) return Chosen::PayType;
    if (any({u"Handler", u"TestEngineer", u"FixEngineer"})) return Chosen::Handler;
    return Chosen::None;
}

// The words a user knows a column naming an employee by.
QString employeeLabel(const QString& column) {
    if (column.compare(u"TestEngineer", Qt::CaseInsensitive) == 0) return u"检测工程师"_s;
    if (column.compare(u"FixEngineer", Qt::CaseInsensitive) == 0) return u"维修工程师"_s;
    return u"经手人"_s;
}

// The name and state of a row of the company, or nothing when there is none (the families
// refuse a row that does not exist in their own words).
std::optional<std::pair<QString, QString>> nameAndState(BillContext& c, const QString& sql,
                                                        const QString& key) {
    Statement st(c.db(), sql);
    st.bind(c.company).bind(key);
    if (!st.next()) return std::nullopt;
    return std::pair{st.text(0), st.text(1)};
}

void refuseDisabled(BillContext& c, Chosen kind, const QString& value, const QString& before = QString(),
                    const QString& label = QString()) {
    const QString key = value.trimmed();
    if (key.isEmpty()) return;
    const auto disabled = [](const std::optional<std::pair<QString, QString>>& row) {
        return row && row->second == u"禁用";
    };
    switch (kind) {
    case Chosen::None:
        return;
    case Chosen::Shop: {
        // The head office is the company itself: its state never stops a bill.
        if (key.compare(demo_company::RootNodeId, Qt::CaseInsensitive) == 0) return;
        const auto row =
            nameAndState(c,
                         u"SELECT AddressBookName, State FROM AddressBook WHERE CompanyCode = ? "
                         "AND AddressBookType = '下属门店' AND AddressBookId = ? COLLATE NOCASE"_s,
                         key);
        if (disabled(row)) throw EKvoError(u"下属门店已被禁用: "_s + row->first);
        return;
    }
    case Chosen::Depot: {
        const auto row = nameAndState(
            c, u"SELECT DepotName, State FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE"_s,
            key);
        if (disabled(row)) throw EKvoError(u"仓库已被禁用："_s + row->first);
        return;
    }
    case Chosen::Partner: {
        Statement st(c.db(), u"SELECT AddressBookName, State, AddressBookType FROM AddressBook "
                             "WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE"_s);
        st.bind(c.company).bind(key);
        if (!st.next() || st.text(1) != u"禁用") return;
        const QString type = st.text(2);
        if (type == u"下属门店") {
            if (key.compare(demo_company::RootNodeId, Qt::CaseInsensitive) == 0) return;
            throw EKvoError(u"下属门店已被禁用: "_s + st.text(0));
        }
        throw EKvoError((type == u"上游供货商" ? u"供货商"_s : u"批发商"_s) + u"已被禁用："_s + st.text(0));
    }
    case Chosen::Product: {
        const ProductFacts p = FindProduct(c, key);
        if (p.state == u"禁用") throw EKvoError(u"商品已被禁用："_s + p.productCode);
        return;
    }
    case Chosen::Service: {
        const auto row =
            nameAndState(c,
                         u"SELECT ShopProductName, State FROM VirtualProduct WHERE CompanyCode = ? "
                         "AND ProductId = ? COLLATE NOCASE"_s,
                         key);
        if (disabled(row)) throw EKvoError(u"增值服务已被禁用："_s + row->first);
        return;
    }
    case Chosen::PayType: {
        const auto row = nameAndState(
            c, u"SELECT PayType, State FROM PayType WHERE CompanyCode = ? AND PayType = ?"_s, key);
        if (disabled(row)) throw EKvoError(u"支付方式已被禁用："_s + row->first);
        return;
    }
    case Chosen::Handler: {
        // The salesperson the commissions pay, or several joined by "," (names hold no ","), or the
        // engineer who tested or repaired a device: each one added is one of the company's
        // employees still at work; one named before stays.
        QSet<QString> kept;
        for (const QString& part : before.split(u','))
            kept.insert(part.trimmed().toUpper());
        for (const QString& part : key.split(u',')) {
            const QString name = part.trimmed();
            if (name.isEmpty() || kept.contains(name.toUpper())) continue;
            const std::optional<EmployeeRow> e = FindEmployee(c.db(), c.company, name);
            if (!e) throw EKvoError(label + u"不是本企业的员工："_s + name.left(30));
            if (e->disabled) throw EKvoError(label + u"已被禁用："_s + e->employeeName);
        }
        return;
    }
    }
}

} // namespace

bool NamesChosenRow(const QString& table, const QString& column) {
    return chosenKind(table, column) != Chosen::None;
}

void RefuseDisabledRows(BillContext& c, const QString& billType, const std::vector<NamedRowValue>& written) {
    // Opening balances and stock list every partner, account and product of the books, closed
    // ones too: they were there at the start. Their handler is who does it now.
    const bool opening = billType.endsWith(u"初始化单");
    // Goods of a product no longer sold still come back from customers, go back to the supplier,
    // are written off or come in for repair: those bills take what is there, they choose nothing.
    static const QStringList goodsThatAreThere{u"零售退货入库单"_s, u"批发退货入库单"_s, u"渠道退货入库单"_s,
                                               u"增值服务退货单"_s, u"采购退货出库单"_s, u"库存盘亏单"_s,
                                               u"保修坏品返厂单"_s, u"售后工单"_s,       u"售后返厂单"_s,
                                               u"售后返回单"_s};
    const bool goodsThere = goodsThatAreThere.contains(billType);
    QSet<QString> asked;
    for (const NamedRowValue& w : written) {
        const Chosen kind = chosenKind(w.table, w.column);
        if (kind == Chosen::None || (opening && kind != Chosen::Handler)) continue;
        if (goodsThere && (kind == Chosen::Product || kind == Chosen::Service)) continue;
        const QString value = w.value.toString();
        // A handler is asked for the names the save adds to those the column held.
        const QString before = kind == Chosen::Handler ? w.before.toString() : QString();
        const QString label = kind == Chosen::Handler ? employeeLabel(w.column) : QString();
        const QString key =
            QString::number(int(kind)) + u'\n' + value.trimmed().toUpper() + u'\n' + before + u'\n' + label;
        if (asked.contains(key)) continue;
        asked.insert(key);
        refuseDisabled(c, kind, value, before, label);
    }
}

void RefuseDisabledDepot(BillContext& c, const QString& depotId) {
    refuseDisabled(c, Chosen::Depot, depotId);
}

void RegisterMasterDataMethods(KvoServer& server) {
    // Partners: the kind selects the rows read and is forced into every row written; the answer
    // is the code given to a new partner, empty when none was given.
    AddQueryMethod(
        server, Erp, u"GetAddressBook"_s,
        {.source = u"AddressBook"_s,
         .keyFields = {u"AddressBookId"_s},
         .paramColumns = {u"AddressBookType"_s},
         .orderBy = u"AddressBookCode"_s,
         .restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) { addressBookType(c); }});
    QMap<QString, QStringList> partnerChoices = stateChoice();
    partnerChoices.insert(u"AddressBookType"_s, addressBookTypes());
    AddApplyMethod(server, Erp, u"SetAddressBook"_s,
                   {.table = u"AddressBook"_s,
                    .keyFields = {u"AddressBookId"_s},
                    .paramColumns = {u"AddressBookType"_s},
                    .choices = partnerChoices,
                    .module =
                        [](CallContext& c) {
                            const QString kind = c.text(u"AddressBookType");
                            return addressBookTypes().contains(kind) ? kind : QString();
                        },
                    .check = checkAddressBook,
                    .namedBy = partnerNamedBy(),
                    .answer =
                        [](CallContext& c, const DeltaSet&) {
                            if (!c.result()) c.setResult(toSoap(QString()));
                        }});

    AddQueryMethod(server, Erp, u"GetDepot"_s,
                   {.source = u"vDepot"_s,
                    .keyFields = {u"DepotId"_s, u"NodeId"_s},
                    .readOnlyFields = {u"NodeName"_s},
                    .selectParam = {},
                    .orderBy = u"NodeId,DepotName"_s});
    AddApplyMethod(server, Erp, u"SetDepot"_s,
                   {.table = u"Depot"_s,
                    .keyFields = {u"DepotId"_s},
                    .choices = stateChoice(),
                    .references = {ShopReference(u"NodeId"_s)},
                    .authorize = administratorsOnly,
                    .check = checkDepot,
                    .namedBy = {.columns = {u"DepotId"_s, u"FromDepotId"_s, u"ToDepotId"_s},
                                .notCounted = {u"StockAlert"_s},
                                .nameColumn = u"DepotName"_s,
                                .refusal = DisableInstead(u"仓库"_s),
                                // Stock and bills read a depot's shop from it.
                                .fixedColumns = {{u"NodeId"_s, u"所属门店"_s}},
                                .changeRefusal = KeepWhileNamed(u"仓库"_s)}});

    AddQueryMethod(server, Erp, u"GetBank"_s,
                   {.source = u"vBank"_s,
                    .keyFields = {u"BankId"_s, u"NodeId"_s},
                    .readOnlyFields = {u"NodeName"_s},
                    .selectParam = {},
                    .orderBy = u"NodeName,BankName"_s});
    AddApplyMethod(server, Erp, u"SetBank"_s,
                   {.table = u"Bank"_s,
                    .keyFields = {u"BankId"_s},
                    .choices = stateChoice(),
                    .references = {ShopReference(u"NodeId"_s)},
                    .authorize = administratorsOnly,
                    .check = checkBank,
                    .namedBy = {.columns = {u"BankId"_s, u"FromBankId"_s, u"ToBankId"_s},
                                .nameColumn = u"BankName"_s,
                                .refusal = DisableInstead(u"银行账户"_s),
                                // Its bookings count under its shop.
                                .fixedColumns = {{u"NodeId"_s, u"所属门店"_s}},
                                .changeRefusal = KeepWhileNamed(u"银行账户"_s)}});

    AddQueryMethod(
        server, Erp, u"GetPayType"_s,
        {.source = u"PayType"_s, .keyFields = {u"PayType"_s}, .selectParam = {}, .orderBy = u"PayType"_s});
    AddApplyMethod(server, Erp, u"SetPayType"_s,
                   {.table = u"PayType"_s,
                    .keyFields = {u"PayType"_s},
                    .labels = {{u"PayType"_s, u"支付方式"_s}},
                    .choices = stateChoice(),
                    .authorize = administratorsOnly,
                    .check = checkPayType,
                    .namedBy = {.columns = {u"PayType"_s},
                                .nameColumn = u"PayType"_s,
                                .refusal = DisableInstead(u"支付方式"_s)}});

    AddQueryMethod(server, Erp, u"GetFinanceCategory"_s,
                   {.source = u"FinanceCategory"_s,
                    .keyFields = {u"Category"_s},
                    .filterParam = {},
                    .selectParam = {},
                    .orderBy = u"Category"_s});
    AddApplyMethod(server, Erp, u"SetFinanceCategory"_s,
                   {.table = u"FinanceCategory"_s,
                    .keyFields = {u"Category"_s},
                    .labels = {{u"Category"_s, u"科目"_s}},
                    .authorize = administratorsOnly,
                    .check = checkFinanceCategory,
                    // Categories have no state: one in use stays.
                    .namedBy = {.columns = {u"Category"_s},
                                .nameColumn = u"Category"_s,
                                .refusal = [](CallContext&, const QString& name) {
                                    return u"科目已经存在业务数据，不能删除: "_s + name;
                                }}});

    addPriceMethods(server, u"ProductTradePrice"_s,
                    {u"批发价"_s,
                     u"ProductTradePrice"_s,
                     u"TradePrice"_s,
                     u"批发报价"_s,
                     u"MinTradePrice"_s,
                     u"最低批发价"_s,
                     u"最低批发价不能大于批发价"_s,
                     {u"批发出库单"_s, u"批发退货入库单"_s, u"采购订单"_s, u"批发订单"_s, u"渠道结算单"_s}},
                    u"B2BVisible"_s, QString());
    addPriceMethods(server, u"ProductRetailPrice"_s,
                    {u"零售价"_s,
                     u"ProductRetailPrice"_s,
                     u"RetailPrice"_s,
                     u"零售报价"_s,
                     u"MinRetailPrice"_s,
                     u"最低零售价"_s,
                     u"最低零售价不能大于零售价"_s,
                     {u"零售出库单"_s, u"零售退货入库单"_s, u"零售订单"_s, u"售后工单"_s}},
                    u"O2OVisible"_s, u"ClickCount"_s);
}

} // namespace kvo::server
