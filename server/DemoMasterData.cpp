/*
 * Fills one company with fixed demo master data: trading partners, depots, bank accounts, pay
 * types, cost categories and product prices. The rows sit in constant tables at the top; Seed
 * walks them in turn and hands partners and prices to helpers. What is already in the database
 * decides what gets written, so a repeated Seed leaves earlier rows as they are. SchemaStep
 * supplies the SQL for the bank, pay type, category and price tables and must have run before
 * Seed; Company, AddressBook, Depot, Product and ProductPicLink must exist as well, since that
 * script does not create them.
 */
#include "server/DemoMasterData.h"

#include "platform/base/Currency.h"
#include "server/DemoCompany.h"
#include "server/ServerDb.h"

#include <QDateTime>
#include <QStringList>

#include <iterator>

namespace kvo::server::demo_masterdata {

namespace {

// One AddressBook row as UTF-8 literals. The row's position in its table, not a field here, yields
// its id and code, so a new partner belongs at the end: inserting one in the middle would shift
// the ids of those after it.
struct Partner {
    const char* name;
    const char* subType;
    const char* area;
    const char* linkMan;
    const char* mobile;
    const char* tel;
    const char* addr;
    const char* note;
    bool disabled;
};

// clang-format off
const Partner Vendors[] = {
    {"华为终端有限公司", "无", "广东", "陈经理", "13923450001", "0769-22220001", "东莞市松山湖园区新城路2号", "", false},
    {"苹果电子产品商贸（北京）有限公司", "无", "北京", "刘经理", "13801230002", "010-65550002", "北京市朝阳区建国路", "", false},
    {"小米通讯技术有限公司", "无", "北京", "王经理", "13801230003", "010-60600003", "北京市海淀区安宁庄路", "", false},
    {"天音通信有限公司", "无", "广东", "李经理", "13923450004", "0755-83330004", "深圳市福田区深南中路", "省级代理", false},
    {"深圳市爱施德股份有限公司", "无", "广东", "张经理", "13923450005", "0755-21510005", "深圳市南山区高新区", "", false},
    {"华为客户服务中心（深圳华强北）", "无", "广东", "售后专员", "", "400-830-8300", "深圳市福田区华强北路", "售后返厂", false},
    {"诺基亚通信（停止合作）", "无", "北京", "", "", "", "", "", true},
};

const Partner Customs[] = {
    {"龙华通讯城", "核心", "深圳", "黄老板", "13612340001", "0755-28100001", "深圳市龙华区人民路", "开票：龙华通讯城有限公司", false},
    {"宝安手机广场", "重要", "深圳", "吴老板", "13612340002", "0755-27700002", "深圳市宝安区新安街道", "", false},
    {"东莞虎门数码", "一般", "东莞", "郑老板", "13612340003", "0769-85500003", "东莞市虎门镇连升路", "", false},
    {"惠州惠城通讯", "一般", "惠州", "冯老板", "13612340004", "0752-21100004", "惠州市惠城区江北", "", false},
    {"广州天河数码港", "集团", "广州", "何经理", "13612340005", "020-38880005", "广州市天河区天河路", "", false},
    {"坂田手机店（已关闭）", "灰名单", "深圳", "", "", "", "", "", true},
};
// clang-format on

struct Depot {
    const char* id;
    // Points at the node id instead of copying it. The address is known before that QString is
    // constructed, so the table does not depend on the initialization order of static objects; the
    // value is read only when Seed runs.
    const QString* nodeId;
    const char* name;
    bool disabled;
};

// The same depot name may appear under two nodes, but not twice under one: Seed looks depots up by
// node and name and would skip the second.
const Depot Depots[] = {
    {"{A1000000-0000-4000-8000-000000000006}", &demo_company::RootNodeId, "礼品仓", false},
    {"{A1000000-0000-4000-8000-000000000007}", &demo_company::RootNodeId, "旧货仓", true},
    {"{A1000000-0000-4000-8000-000000000008}", &demo_company::WalkNodeId, "保修坏品仓", false},
    {"{A1000000-0000-4000-8000-000000000009}", &demo_company::WalkNodeId, "非保坏品仓", false},
    {"{A1000000-0000-4000-8000-00000000000A}", &demo_company::SegNodeId, "保修坏品仓", false},
    {"{A1000000-0000-4000-8000-00000000000B}", &demo_company::SegNodeId, "非保坏品仓", false},
};

struct Bank {
    const QString* nodeId;
    const char* name;
    const char* note;
    bool disabled;
};

// Names must differ across the whole company, not just within a node, because the index
// BankNameOfCompany covers company and name only. The two shops' cash accounts therefore carry
// different names.
const Bank Banks[] = {
    {&demo_company::RootNodeId, "总部现金", "", false},
    {&demo_company::RootNodeId, "工商银行（尾号730）", "基本户", false},
    {&demo_company::RootNodeId, "农业银行（尾号611）", "", false},
    {&demo_company::RootNodeId, "建设银行（尾号105）", "已销户", true},
    {&demo_company::WalkNodeId, "步行街店现金", "", false},
    {&demo_company::WalkNodeId, "招商银行（尾号288）", "", false},
    {&demo_company::SegNodeId, "赛格店现金", "", false},
};

// Columns are name, note and state. Seed stores the third as it stands, while SeedSystemPayTypes
// ignores it and writes the enabled state itself.
const char* const PayTypeRows[][3] = {
    {"现金", "", "启用"},
    {"刷卡", "银联POS", "启用"},
    {"会员储蓄金", "会员预存款", "启用"},
    {"会员奖励金", "", "启用"},
    {"对公微信", "微信支付码收款", "启用"},
    {"支付宝", "", "启用"},
    {"支票", "", "禁用"},
};

// The pay types of PayTypeRows that the bills' rules know by name.
bool isSystemPayType(const QString& name) {
    // Compares exact spellings, so renaming one of these in PayTypeRows alone would make
    // SeedSystemPayTypes leave it out without any error. Four of the seven rows pass.
    return name == u"现金" || name == u"会员储蓄金" || name == u"会员奖励金" || name == u"对公微信";
}

const char* const CategoryRows[][2] = {
    {"差旅费", ""}, {"交通费", ""}, {"招待费", "客户招待"}, {"办公费", ""},     {"房租", "门店租金"},
    {"水电费", ""}, {"工资", ""},   {"通讯费", ""},         {"广告费", "推广"}, {"其他", ""},
};

// Builds a fixed id from the partner kind and a 1-based number: kind 2, number 3 gives
// {B2000000-0000-4000-8000-000000000003}. The kind must be a single digit, or the first group
// would grow past eight characters.
QString partnerId(int kind, int n) {
    return u"{B"_s + QString::number(kind) + u"000000-0000-4000-8000-"_s +
           u"%1}"_s.arg(n, 12, 10, QLatin1Char('0'));
}

// Gives the same id for the same number on each run; n = 4 ends in 000000000004. The number is
// written in decimal, padded to twelve places.
QString bankId(int n) {
    return u"{C1000000-0000-4000-8000-%1}"_s.arg(n, 12, 10, QLatin1Char('0'));
}

// Tells whether the query finds a row, taking an invalid QVariant as no row. Callers select the
// constant 1, so a NULL in some column cannot be mistaken for a missing row.
bool has(ServerDb& db, const QString& sql, const std::vector<QVariant>& params) {
    return db.scalar(sql, params).isValid();
}

// Takes a pointer and a count because the two partner tables differ in length. Numbers start again
// for each kind, so both kinds have a code 0001, while kindNo keeps their ids apart.
void seedPartners(ServerDb& db, const QString& company, const QString& kind, int kindNo, const Partner* rows,
                  int count, const QString& user, const QDateTime& now) {
    // One partner of this kind is enough to skip the whole table, even one that was entered by
    // hand. The other kind is tested separately.
    if (has(db, u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookType = ?"_s,
            {company, kind}))
        return;
    for (int i = 0; i < count; ++i) {
        const Partner& p = rows[i];
        db.exec(u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, "
                "AddressBookSubType, Area, AddressBookCode, LinkMan, Mobile, Tel, Fax, Addr, Note, State, "
                "ModifyTime, ModifyUser) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?)"_s,
                {company, partnerId(kindNo, i + 1), kind, QString::fromUtf8(p.name),
                 QString::fromUtf8(p.subType), QString::fromUtf8(p.area),
                 u"%1"_s.arg(i + 1, 4, 10, QLatin1Char('0')), QString::fromUtf8(p.linkMan),
                 QString::fromUtf8(p.mobile), QString::fromUtf8(p.tel), QString::fromUtf8(p.addr),
                 QString::fromUtf8(p.note), p.disabled ? u"禁用"_s : u"启用"_s, now, user});
    }
}

// The models whose catalogue pictures the company bought for the online shop (the picture
// service), by brand and model.
struct Pictured {
    const char* brand;
    const char* name;
    const char* cloudProductId;
};
// Matched on exact brand and model name, so a changed product name simply loses its picture and is
// then not published in the online shop.
const Pictured PicturedModels[] = {
    {"华为", "Mate 60 Pro", "{C1000000-0000-4000-8000-000000000001}"},
    {"华为", "nova 12", "{C1000000-0000-4000-8000-000000000002}"},
    {"小米", "14", "{C1000000-0000-4000-8000-000000000003}"},
};

QString pictureOf(const QString& brand, const QString& name) {
    for (const Pictured& p : PicturedModels)
        if (brand == QString::fromUtf8(p.brand) && name == QString::fromUtf8(p.name))
            return QString::fromLatin1(p.cloudProductId);
    return {};
}

// Prices by kind of goods: most enabled products have both prices; every seventh has none. The
// online shop shows only products with a picture, as the price dialog asks of a user: of those
// models, most colours are published with their picture linked.
void seedPrices(ServerDb& db, const QString& company, const QString& user, const QDateTime& now) {
    // A single trade price stands for the whole set: retail prices and picture links are skipped
    // along with it. With no enabled products nothing is written, so a later call tries again.
    if (has(db, u"SELECT 1 FROM ProductTradePrice WHERE CompanyCode = ?"_s, {company})) return;
    // Ordering by ProductCode fixes each product's number n, on which all the choices below
    // depend. A product added with a lower code would shift the n of those after it. The loop
    // inserts into other tables only, so it does not disturb the rows being read.
    Statement products(db, u"SELECT ProductId, ProductType, ProductBrand, ProductName FROM Product "
                           "WHERE CompanyCode = ? AND State = '启用' ORDER BY ProductCode"_s);
    products.bindAll({company});
    int n = 0;
    while (products.next()) {
        ++n;
        // Skipped products still use up their number: of 14 enabled products, the 7th and 14th
        // stay without prices and 12 get them.
        if (n % 7 == 0) continue;
        const QString type = products.text(1);
        // Any type other than the three named falls back to 59.
        const int base = type == u"手机" ? 1999 : type == u"平板电脑" ? 2599 : type == u"智能穿戴" ? 899 : 59;
        // Spreads prices over ten steps of a tenth of the base, cut to a whole number. A phone
        // with n = 1 costs 1999 + 199 = 2198; n = 10 is back at 1999, and n = 9 gives the highest,
        // 3790.
        const int retail = base + (n % 10) * (base / 10);
        const Currency retailPrice = Currency::fromInt(retail);
        // Multiplying before dividing keeps the percentage in whole numbers; dividing 9 by 10
        // first would give 0. From a retail price of 2198 come trade price 1978, lowest trade
        // price 1868 and lowest retail price 2088, so the lowest retail price still lies above the
        // trade price.
        const Currency tradePrice = Currency::fromInt(retail * 9 / 10);
        const Currency minTrade = Currency::fromInt(retail * 85 / 100);
        const Currency minRetail = Currency::fromInt(retail * 95 / 100);
        db.exec(
            u"INSERT INTO ProductTradePrice (CompanyCode, ProductId, TradePrice, MinTradePrice, B2BVisible, "
            "ModifyUser, ModifyTime) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            {company, products.text(0), QVariant::fromValue(tradePrice), QVariant::fromValue(minTrade),
             n % 5 == 0 ? u"不发布"_s : u"发布"_s, user, now});
        const QString picture = pictureOf(products.text(2), products.text(3));
        // Every fourth number is held back even when its model has a picture. The same flag
        // governs both the link and O2OVisible below, so the two agree. Wholesale visibility
        // follows its own rule, n % 5, and needs no picture.
        const bool published = n % 4 != 0 && !picture.isEmpty();
        if (published)
            db.exec(u"INSERT INTO ProductPicLink (CompanyCode, ProductId, CloudProductId, ModifyTime) "
                    "VALUES (?, ?, ?, ?)"_s,
                    {company, products.text(0), picture, now});
        // The click count is made up from n and stays within 0 to 499: n = 1 gives 37, n = 15
        // gives 555 % 500 = 55. SalePoint and HotLabel get an empty QString where the rule does
        // not apply; both columns allow NULL.
        db.exec(u"INSERT INTO ProductRetailPrice (CompanyCode, ProductId, RetailPrice, MinRetailPrice, "
                "O2OVisible, ModifyUser, ClickCount, SalePoint, HotLabel, ModifyTime) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {company, products.text(0), QVariant::fromValue(retailPrice), QVariant::fromValue(minRetail),
                 published ? u"发布"_s : u"不发布"_s, user, (n * 37) % 500,
                 n % 3 == 0 ? u"新品"_s : QString(), n % 6 == 0 ? u"热销"_s : QString(), now});
    }
}

} // namespace

// Several SQL statements in one string, to be run as a script and only once per database, as the
// CREATEs have no IF NOT EXISTS. vBank uses a LEFT JOIN, so a bank whose node is missing still
// shows, with a NULL NodeName; the price views use an inner join and drop a price whose product is
// gone. The pointer refers to a literal and must not be freed.
const char* SchemaStep() {
    return R"SQL(
CREATE TABLE Bank (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  BankId GUID NOT NULL,
  NodeId GUID NOT NULL,
  BankName VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, BankId));
CREATE UNIQUE INDEX BankNameOfCompany ON Bank (CompanyCode, BankName);

CREATE VIEW vBank AS
  SELECT b.CompanyCode, b.NodeId, n.AddressBookName AS NodeName, b.BankId, b.BankName, b.Note, b.State,
         b.ModifyUser, b.ModifyTime
  FROM Bank b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE TABLE PayType (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  PayType VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  ModifyUser VARCHAR(30),
  State VARCHAR(10) NOT NULL,
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, PayType));

CREATE TABLE FinanceCategory (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Category VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, Category));

CREATE TABLE ProductTradePrice (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL,
  TradePrice CURRENCY NOT NULL DEFAULT 0,
  MinTradePrice CURRENCY NOT NULL DEFAULT 0,
  B2BVisible VARCHAR(10) NOT NULL DEFAULT '发布',
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));

CREATE TABLE ProductRetailPrice (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL,
  RetailPrice CURRENCY NOT NULL DEFAULT 0,
  MinRetailPrice CURRENCY NOT NULL DEFAULT 0,
  O2OVisible VARCHAR(10) NOT NULL DEFAULT '发布',
  ModifyUser VARCHAR(30),
  ClickCount INTEGER NOT NULL DEFAULT 0,
  SalePoint VARCHAR(10),
  HotLabel VARCHAR(100),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));

-- A price row with its product's descriptive fields (and its state, for filters on it).
CREATE VIEW vProductTradePrice AS
  SELECT t.CompanyCode, t.ProductId, p.ProductType, p.ProductSubType, p.ProductBrand, p.ShopProductName,
         p.ProductCode, p.ProductUnit, t.TradePrice, t.MinTradePrice, t.B2BVisible, t.ModifyUser, t.ModifyTime,
         p.State
  FROM ProductTradePrice t
  JOIN Product p ON p.CompanyCode = t.CompanyCode AND p.ProductId = t.ProductId;

CREATE VIEW vProductRetailPrice AS
  SELECT r.CompanyCode, r.ProductId, p.ProductType, p.ProductSubType, p.ProductBrand, p.ShopProductName,
         p.ProductCode, p.ProductUnit, r.RetailPrice, r.MinRetailPrice, r.O2OVisible, r.ModifyUser, r.ClickCount,
         r.SalePoint, r.HotLabel, r.ModifyTime, p.State
  FROM ProductRetailPrice r
  JOIN Product p ON p.CompanyCode = r.CompanyCode AND p.ProductId = r.ProductId;
)SQL";
}

// Does nothing for an unknown company. Nodes and products should be there beforehand: depots of a
// missing node are left out, and prices are made only for products found. Each group has its own
// test, so one that is already filled does not stop the others.
void Seed(ServerDb& db, const QString& companyCode, const QString& modifyUser) {
    if (!has(db, u"SELECT 1 FROM Company WHERE CompanyCode = ?"_s, {companyCode})) return;
    const QDateTime now = QDateTime::currentDateTime();
    seedPartners(db, companyCode, u"上游供货商"_s, 1, Vendors, int(std::size(Vendors)), modifyUser, now);
    seedPartners(db, companyCode, u"下游批发商"_s, 2, Customs, int(std::size(Customs)), modifyUser, now);

    // Tested row by row, unlike partners and banks, so depots the company already has do not keep
    // the others from being added. A depot is skipped when its node is not in AddressBook or the
    // node already has one of that name.
    for (const Depot& d : Depots) {
        const QString name = QString::fromUtf8(d.name);
        if (!has(db, u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ?"_s,
                 {companyCode, *d.nodeId}) ||
            has(db, u"SELECT 1 FROM Depot WHERE CompanyCode = ? AND NodeId = ? AND DepotName = ?"_s,
                {companyCode, *d.nodeId, name}))
            continue;
        db.exec(u"INSERT INTO Depot (CompanyCode, DepotId, NodeId, DepotName, Note, State, ModifyUser, "
                u"ModifyTime) "
                "VALUES (?, ?, ?, ?, '', ?, ?, ?)"_s,
                {companyCode, QString::fromLatin1(d.id), *d.nodeId, name, d.disabled ? u"禁用"_s : u"启用"_s,
                 modifyUser, now});
    }

    // Any existing bank skips the whole list, which also avoids a clash with the unique bank name.
    // The node is not checked here as it is for depots.
    if (!has(db, u"SELECT 1 FROM Bank WHERE CompanyCode = ?"_s, {companyCode})) {
        int n = 0;
        for (const Bank& b : Banks)
            db.exec(u"INSERT INTO Bank (CompanyCode, BankId, NodeId, BankName, Note, State, ModifyUser, "
                    u"ModifyTime) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                    {companyCode, bankId(++n), *b.nodeId, QString::fromUtf8(b.name),
                     QString::fromUtf8(b.note), b.disabled ? u"禁用"_s : u"启用"_s, modifyUser, now});
    }
    // The pay types every company has may be there already (a later step gives them to every
    // company).
    for (const auto& p : PayTypeRows)
        db.exec(u"INSERT OR IGNORE INTO PayType (CompanyCode, PayType, Note, ModifyUser, State, ModifyTime) "
                "VALUES (?, ?, ?, ?, ?, ?)"_s,
                {companyCode, QString::fromUtf8(p[0]), QString::fromUtf8(p[1]), modifyUser,
                 QString::fromUtf8(p[2]), now});
    // All or nothing again: a company with even one category of its own gets none of these ten.
    if (!has(db, u"SELECT 1 FROM FinanceCategory WHERE CompanyCode = ?"_s, {companyCode}))
        for (const auto& c : CategoryRows)
            db.exec(u"INSERT INTO FinanceCategory (CompanyCode, Category, Note, ModifyUser, ModifyTime) "
                    "VALUES (?, ?, ?, ?, ?)"_s,
                    {companyCode, QString::fromUtf8(c[0]), QString::fromUtf8(c[1]), modifyUser, now});
    seedPrices(db, companyCode, modifyUser, now);
}

// Can run before or after Seed: company and pay type form the primary key, and INSERT OR IGNORE
// keeps whichever row came first, with its note and state. Unlike Seed, it does not check that the
// company exists.
void SeedSystemPayTypes(ServerDb& db, const QString& companyCode, const QString& modifyUser) {
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& p : PayTypeRows) {
        const QString name = QString::fromUtf8(p[0]);
        if (!isSystemPayType(name)) continue;
        db.exec(u"INSERT OR IGNORE INTO PayType (CompanyCode, PayType, Note, ModifyUser, State, ModifyTime) "
                "VALUES (?, ?, ?, ?, '启用', ?)"_s,
                {companyCode, name, QString::fromUtf8(p[1]), modifyUser, now});
    }
}

// Counts the rows of the constant table, the disabled partner included, not what a database holds.
int VendorCount() {
    return int(std::size(Vendors));
}

int CustomCount() {
    return int(std::size(Customs));
}

// Lists the names in table order, the disabled one included, so a caller wanting only usable pay
// types must check the state elsewhere.
QStringList PayTypes() {
    QStringList out;
    for (const auto& p : PayTypeRows)
        out << QString::fromUtf8(p[0]);
    return out;
}

// Reads the constant table without touching a database, so categories a company added or already
// had do not appear.
QStringList FinanceCategories() {
    QStringList out;
    for (const auto& c : CategoryRows)
        out << QString::fromUtf8(c[0]);
    return out;
}

} // namespace kvo::server::demo_masterdata
