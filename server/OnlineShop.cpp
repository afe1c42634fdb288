/*
 * Serves the settings and bulletins of a company's wholesale and retail shops, the wholesale
 * customers' sign-in accounts, the places of own shops on the map, and a monthly comparison of
 * retail figures with other companies. RegisterOnlineShopMethods joins the query and apply methods
 * to the tables and views of SchemaStep. A change first passes the right for its kind, then the
 * list's check, which may still alter the row; for accounts a further step after the write stores
 * the code's hash. The comparison reads CloudRetail for the other companies and vOutStock for the
 * caller's own sales.
 */
#include "server/OnlineShop.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "server/AccountData.h"
#include "server/ChangeRow.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/PasswordHash.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/SettingsLists.h"
#include "server/TableMethods.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <cmath>
#include <map>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace online_shop {

// The script replaces the view SmsSuccess and updates ErpPermissionMask, so it has to run after
// the steps that create them: DROP VIEW without IF EXISTS fails on a missing view. Its CREATE
// statements have no IF NOT EXISTS either, so it can run once on a database.
const char* SchemaStep() {
    // vB2BAccount keeps an account whose address-book row is gone, with null names (LEFT JOIN),
    // while vO2ONode drops such a shop (JOIN). PasswordHash is left out of vB2BAccount. In
    // SmsSuccess the mask keeps the text through the marker '，验证码 ', which is five characters
    // long: a marker starting at position 20 gives substr(Msg, 1, 24), and six asterisks replace
    // the rest.
    return R"SQL(
-- What each of the company's two shops shows its customers: one row per company.
CREATE TABLE B2BShop (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE PRIMARY KEY,
  ShopName VARCHAR(60),
  ShopPic BLOB,
  Intro VARCHAR(2000),
  SaleTel VARCHAR(30),
  FinanceTel VARCHAR(30),
  CSTel VARCHAR(30),
  Addr VARCHAR(100),
  Bank VARCHAR(300),
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME);
CREATE TABLE O2OShop (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE PRIMARY KEY,
  ShopName VARCHAR(60),
  ShopPic BLOB,
  Intro VARCHAR(2000),
  SaleTel VARCHAR(30),
  CSTel VARCHAR(30),
  Addr VARCHAR(100),
  Bank VARCHAR(300),
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME);

-- Dated texts of the shops; the date is the day of the last write.
CREATE TABLE B2BBulletin (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Id GUID NOT NULL COLLATE NOCASE,
  FillDate DATETIME NOT NULL,
  Note VARCHAR(2000) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, Id));
CREATE INDEX B2BBulletinDate ON B2BBulletin (CompanyCode, FillDate);
CREATE TABLE O2OBulletin (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Id GUID NOT NULL COLLATE NOCASE,
  FillDate DATETIME NOT NULL,
  Note VARCHAR(2000) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, Id));
CREATE INDEX O2OBulletinDate ON O2OBulletin (CompanyCode, FillDate);

-- A wholesale customer's sign-in to the wholesale shop: his mobile and the hash of his login
-- code (the code itself is kept nowhere).
CREATE TABLE B2BAccount (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  B2BMobile VARCHAR(30) NOT NULL,
  PasswordHash VARCHAR(200),
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, PartnerId));
CREATE UNIQUE INDEX B2BAccountMobile ON B2BAccount (CompanyCode, B2BMobile);
CREATE VIEW vB2BAccount AS
  SELECT a.CompanyCode, p.AddressBookName AS PartnerName, p.AddressBookCode AS PartnerCode, p.LinkMan,
         a.B2BMobile, NULL AS B2BPassword, a.PartnerId, a.ModifyTime, a.ModifyUser
  FROM B2BAccount a
  LEFT JOIN AddressBook p ON p.CompanyCode = a.CompanyCode AND p.AddressBookId = a.PartnerId COLLATE NOCASE;

-- The wholesale customers' recent sign-ins to the wholesale shop (the shop's own service writes
-- them).
CREATE TABLE B2BOnline (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  Device VARCHAR(10) NOT NULL,
  LoginTime DATETIME NOT NULL,
  PRIMARY KEY (CompanyCode, PartnerId, Device));

-- Where an own shop lies and how it looks, for the retail shop's map.
CREATE TABLE O2ONode (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  Longitude DOUBLE NOT NULL DEFAULT 0,
  Altitudes DOUBLE NOT NULL DEFAULT 0,
  NodePic BLOB,
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, NodeId));
CREATE VIEW vO2ONode AS
  SELECT o.CompanyCode, o.NodeId, o.Longitude, o.Altitudes, o.NodePic, o.ModifyTime,
         n.AddressBookName, n.Area, n.Tel, n.Addr
  FROM O2ONode o
  JOIN AddressBook n ON n.CompanyCode = o.CompanyCode AND n.AddressBookId = o.NodeId COLLATE NOCASE;

-- The platform's monthly retail figures of products with unique codes, per company, brand and
-- price band (1: 1-499 … 8: 5000 and more): units sold, their retail total and gross profit in
-- yuan, and the days between purchase and sale summed over the units.
CREATE TABLE CloudRetail (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Y INTEGER NOT NULL,
  M INTEGER NOT NULL,
  ProductBrand VARCHAR(30) NOT NULL,
  Sequence INTEGER NOT NULL,
  RetailQuantity BIGINT NOT NULL DEFAULT 0,
  RetailTotal BIGINT NOT NULL DEFAULT 0,
  RetailProfit BIGINT NOT NULL DEFAULT 0,
  RetailDays BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Y, M, CompanyCode, ProductBrand, Sequence));

-- A wholesale account's login code sent by SMS never shows in the company's SMS history.
DROP VIEW SmsSuccess;
CREATE VIEW SmsSuccess AS
  SELECT Id, CompanyCode, Mobile,
         CASE WHEN instr(Msg, '微商城账号 ') > 0 AND instr(Msg, '，验证码 ') > 0
              THEN substr(Msg, 1, instr(Msg, '，验证码 ') + 4) || '******' ELSE Msg END AS Msg,
         EmployeeName, SubmitTime, SendTime, IP
  FROM SmsOutbox WHERE EmployeeName IS NOT NULL;

-- The shops' settings and bulletins are edited under rights of their own.
UPDATE ErpPermissionMask SET CanModify = 'Custom', CanDelete = 'Custom'
  WHERE ModuleName IN ('零售商城', '零售商城客服', '零售公告', '批发商城');
)SQL";
}

// The figures follow from the loop counters and today's month, so they are repeatable. The rows
// under CompanyCode are what other companies see of it; cloudSum leaves them out when that company
// itself asks.
void SeedCloud(ServerDb& db, const QString& CompanyCode) {
    // The demo company and three other companies of the platform, for the last seven months: the
    // industry as each company sees it (its own figures are computed from its sales).
    const QDate today = QDate::currentDate();
    // The loops index these two arrays with written-out bounds, 4 and 5, so an added entry needs
    // its bound raised too. The first place is special, because the vivo test takes c == 0 to be
    // CompanyCode.
    const QString companies[] = {CompanyCode, u"20001"_s, u"20002"_s, u"20003"_s};
    const QString brands[] = {u"苹果"_s, u"华为"_s, u"小米"_s, u"OPPO"_s, u"vivo"_s};
    // OR IGNORE leaves a row alone when its month, company, brand and band are already there, so
    // seeding again neither fails nor doubles the figures.
    Statement insert(db,
                     u"INSERT OR IGNORE INTO CloudRetail (CompanyCode, Y, M, ProductBrand, Sequence, "
                     "RetailQuantity, RetailTotal, RetailProfit, RetailDays) VALUES (?,?,?,?,?,?,?,?,?)"_s);
    // Starts at 1, so the running month gets no rows.
    for (int back = 1; back <= 7; ++back) {
        // addMonths moves the 31st to the last day of a shorter month, so no month is skipped or
        // met twice; just its year and number are used.
        const QDate month = today.addMonths(-back);
        for (int c = 0; c < 4; ++c)
            for (int b = 0; b < 5; ++b) {
                // The demo company sells no vivo: a brand only the industry has.
                if (c == 0 && b == 4) continue;
                for (int band = 1; band <= 8; ++band) {
                    // The remainder scatters the quantities over bands and months, and bands 1 to
                    // 5 get 3 units on top. With c = 0, b = 0, band = 1 and back = 1: 2 * 3 * 2 =
                    // 12, 12 % 17 = 12, and 3 more make 15 units.
                    const int quantity = ((c + 2) * (b + 3) * (band + back)) % 17 + (band < 6 ? 3 : 0);
                    if (quantity == 0) continue;
                    const qint64 price = 250 + (band - 1) * 700;
                    // One prepared statement serves all rows, and SQLite takes no new bindings on
                    // a statement that has been run until it is reset.
                    insert.reset();
                    // In the same case the price is 250, the total 250 * 15 = 3750, the profit 8
                    // percent of it, 300, and the days 15 * 13 = 195. The profit is multiplied
                    // before it is divided by 100, so the fraction is dropped once, at the end.
                    insert.bindAll({companies[c], month.year(), month.month(), brands[b], band, quantity,
                                    price * quantity, price * quantity * (8 + (b + c) % 7) / 100,
                                    qint64(quantity) * (12 + (b * 5 + c * 3 + back) % 40)});
                    insert.exec();
                }
            }
    }
}

} // namespace online_shop

namespace {

// Pictures of the shops are at most this wide and high.
constexpr int MaxPictureSide = 1080;

// A picture the client sent: a readable JPEG, shrunk here when it is larger than the shops show,
// whatever its size; one that cannot be read whole is refused, never stored as sent.
void checkPicture(ChangeRow& row, QStringView field, const QString& label) {
    // A change that keeps the picture keeps the one checked when it was written.
    if (!row.isInsert() && !row.changed(field)) return;
    // An insert gets here whether or not the field is marked as changed, so a new row without a
    // picture is refused as blank. Deletions have to be dealt with by the caller first, as
    // checkShop and checkNode do.
    const QByteArray jpeg = row.value(field).toByteArray();
    if (jpeg.isEmpty()) throw EKvoError(label + u"不能空白"_s);
    const QByteArray fitted = settings_lists::FitJpegOrRefuse(jpeg, MaxPictureSide, MaxPictureSide, label);
    // When the same bytes come back the row is left alone, so a picture that fits is stored as it
    // was sent.
    if (fitted != jpeg) row.set(field, fitted);
}

// Every field of a shop's settings is required (tested trimmed, stored as typed).
void checkShop(ChangeRow& row, bool Wholesale) {
    // Refuses even a user who holds 删除 on the module: rightPerChange has let him through by then.
    if (row.isDelete()) throw EKvoError(u"不能删除商城的设置"_s);
    struct Required {
        const char16_t* field;
        const char16_t* label;
    };
    // Throws at the first blank field, so the order of the calls below is the order in which a
    // user hears of them.
    const auto require = [&](const Required& r) {
        if (row.text(r.field).isEmpty()) throw EKvoError(QString::fromUtf16(r.label) + u"不能空白"_s);
    };
    require({u"ShopName", u"商城名称"});
    checkPicture(row, u"ShopPic", u"商城图片"_s);
    require({u"Intro", u"商城简介"});
    require({u"SaleTel", u"销售电话"});
    // The O2OShop table has no such column, so the retail shop must not be asked for it.
    if (Wholesale) require({u"FinanceTel", u"财务电话"});
    require({u"CSTel", u"售后电话"});
    require({u"Addr", u"地址"});
    require({u"Bank", u"银行账户"});
}

using ChangeCheck = std::function<void(CallContext&, const DeltaSet&, DeltaChange&)>;

// A list's rules behind the right each change needs, as every settings list asks it: an insert
// or a change 编辑 on the list's module, a deletion 删除.
ChangeCheck rightPerChange(const QString& Module, ChangeCheck check) {
    // The right comes first, so a user without it is refused before the check queries the database
    // or alters the row. Module and check are captured by value because the returned function
    // outlives this call.
    return [Module, check = std::move(check)](CallContext& c, const DeltaSet& d, DeltaChange& change) {
        c.requireErpRight(Module, rightOf(change));
        check(c, d, change);
    };
}

// Kind supplies the names: B2B gives the table B2BShop and the methods GetB2BShop and SetB2BShop.
// The Get names also stand in MethodGuards.cpp; for a further kind without a rule there, GuardOf
// would throw.
void addShop(KvoServer& server, const QString& Kind, const QString& Module, bool Wholesale) {
    // No key field is named and both parameter names are cleared: CompanyCode is the table's
    // primary key, so a company has at most one row to read.
    QuerySpec read;
    read.source = Kind + u"Shop"_s;
    read.filterParam.clear();
    read.selectParam.clear();
    // The retail shop's settings are read under its viewing right; the wholesale shop's by
    // anyone of the company (its home entry asks no right).
    if (!Wholesale)
        read.restrict = [Module](CallContext& c, QStringList&, std::vector<QVariant>&) {
            // Adds nothing to the query's two lists and serves just to refuse. It is needed
            // because the rule of GetO2OShop is ByMethod, which Guard does not test.
            c.requireErpRight(Module, u"CanBrowse"_s);
        };
    AddQueryMethod(server, Erp, u"Get"_s + Kind + u"Shop"_s, read);
    AddApplyMethod(
        server, Erp, u"Set"_s + Kind + u"Shop"_s,
        {.table = Kind + u"Shop"_s,
         .module = [Module](CallContext&) { return Module; },
         .check = rightPerChange(Module, [Wholesale](CallContext&, const DeltaSet& d, DeltaChange& change) {
             ChangeRow row(d, change);
             checkShop(row, Wholesale);
         })});
}

// Reading asks CanBrowse through restrict and writing asks the change's right through
// rightPerChange, both on the same module, so the two shops' bulletins can be given to different
// people.
void addBulletins(KvoServer& server, const QString& Kind, const QString& Module) {
    QuerySpec read;
    read.source = Kind + u"Bulletin"_s;
    read.keyFields = {u"Id"_s};
    read.selectParam.clear();
    // A write sets FillDate to the current day, so an edited bulletin moves to the newest end of
    // this order.
    read.orderBy = u"FillDate"_s;
    read.restrict = [Module](CallContext& c, QStringList&, std::vector<QVariant>&) {
        c.requireErpRight(Module, u"CanBrowse"_s);
    };
    AddQueryMethod(server, Erp, u"Get"_s + Kind + u"Bulletin"_s, read);
    AddApplyMethod(
        server, Erp, u"Set"_s + Kind + u"Bulletin"_s,
        {.table = Kind + u"Bulletin"_s,
         .keyFields = {u"Id"_s},
         .module = [Module](CallContext&) { return Module; },
         .check = rightPerChange(Module,
                                 [](CallContext&, const DeltaSet& d, DeltaChange& change) {
                                     ChangeRow row(d, change);
                                     // A deletion brings no text to test and needs no date; its
                                     // right was asked before this check ran.
                                     if (row.isDelete()) return;
                                     if (row.text(u"Note").isEmpty()) throw EKvoError(u"公告内容 不能空白"_s);
                                     // A bulletin is dated by the day it was last written, as the server
                                     // counts days.
                                     row.set(u"FillDate", QDateTime(QDate::currentDate(), QTime(0, 0)));
                                 }),
         // A shop's bulletins are a list kept for its customers, of a bounded length.
         .afterWrite =
             [Kind](CallContext& c) {
                 const int most = c.server().options().limits.stores.bulletinsPerCompany;
                 // The count takes in the rows just written, hence > and not >=: with a limit of
                 // 100 the hundredth bulletin is accepted and the next one refused. The table name
                 // goes into the text because SQL cannot bind a name as a parameter.
                 if (c.db()
                         .scalar(u"SELECT COUNT(*) FROM %1 WHERE CompanyCode = ?"_s.arg(Kind + u"Bulletin"_s),
                                 {c.company()})
                         .toLongLong() > most)
                     throw EKvoError(u"公告太多，最多保存 %1 条，请先删除一些公告"_s.arg(most));
             }});
}

// Returns -1 for a column the change set does not carry, which newCode takes to mean that no code
// was sent.
int columnOf(const DeltaSet& d, QStringView name) {
    for (int i = 0; i < int(d.columns.size()); ++i)
        if (d.columns[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The login code of a change: the new one when the change sets one, else nothing.
QString newCode(const DeltaSet& d, const DeltaChange& change) {
    const int f = columnOf(d, u"B2BPassword");
    if (f < 0 || change.kind == DeltaChange::Delete) return {};
    // The list shows the code as null, so a change that leaves the field alone says nothing about
    // the code and must not count as setting one.
    if (change.kind == DeltaChange::Modify && !change.changed[size_t(f)]) return {};
    // Trimmed here, so checkAccount measures the same text that storeCode hashes: a code typed as
    // 1234 with spaces around it counts four characters and is hashed without them. A field
    // changed to blanks comes out empty and leaves the old code in force.
    return change.newValues[size_t(f)].toString().trimmed();
}

// Decides by the kind of change: an insert must name an existing wholesale customer and bring a
// code, a modification may leave the code out, and a deletion passes at once.
void checkAccount(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    const QString partner = row.value(u"PartnerId").toString();
    if (row.isInsert() &&
        !c.db()
             .scalar(u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                     "AND AddressBookType = '下游批发商'"_s,
                     {c.company(), partner})
             .isValid())
        throw EKvoError(u"下游批发商不存在: "_s + partner);
    const QString mobile = row.text(u"B2BMobile");
    if (mobile.isEmpty()) throw EKvoError(u"手机号码 不能空白"_s);
    if (!accounts::IsMobileNumber(mobile)) throw EKvoError(u"手机号码不正确: "_s + mobile);
    // The tested number goes back into the row, because the search below and the unique index
    // compare exact text; a stray space would make the same number look like another one.
    row.set(u"B2BMobile", mobile);
    // The customer's own row is excluded, so saving an account with its number unchanged passes.
    // The view is asked in order to name the holder in the message; COALESCE gives his id where
    // the LEFT JOIN found no name. The unique index B2BAccountMobile holds the same rule in the
    // database.
    const QVariant other = c.db().scalar(
        u"SELECT COALESCE(PartnerName, PartnerId) FROM vB2BAccount WHERE CompanyCode = ? AND B2BMobile = ? "
        "AND PartnerId <> ? COLLATE NOCASE"_s,
        {c.company(), mobile, partner});
    if (other.isValid()) throw EKvoError(u"手机号码不能重复，已存在相同的记录: "_s + other.toString());
    const QString code = newCode(d, change);
    // On a modification an empty code means that the present one stays, and it passes both tests.
    // A code of 3 characters is refused on an insert and on a modification alike.
    if (row.isInsert() && code.isEmpty()) throw EKvoError(u"验证码 不能空白"_s);
    if ((row.isInsert() || !code.isEmpty()) && code.size() < 4) throw EKvoError(u"验证码至少需要4位"_s);
}

// The code goes in only as its hash, after the row is written.
void storeCode(CallContext& c, const DeltaSet& d, const DeltaChange& change) {
    const QString code = newCode(d, change);
    if (code.isEmpty()) return;
    const int f = columnOf(d, u"PartnerId");
    // An inserted row has no old values; a modified one is identified by the key it had before the
    // change.
    const QVariant partner =
        change.kind == DeltaChange::Insert ? change.newValues[size_t(f)] : change.oldValues[size_t(f)];
    // This is an UPDATE, so the row must exist already: run before the insert it would match
    // nothing, and the code would be lost without an error. B2BPassword is a column of the view
    // and not of B2BAccount, so the code needs a statement of its own.
    c.db().exec(
        u"UPDATE B2BAccount SET PasswordHash = ? WHERE CompanyCode = ? AND PartnerId = ? COLLATE NOCASE"_s,
        {HashPassword(code), c.company(), partner});
}

void checkNode(CallContext&, const DeltaSet& d, DeltaChange& change) {
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    // A missing value reads as 0, which lies in range, so a position left empty passes. The limits
    // themselves, 180 and 90 degrees, pass too.
    const double longitude = row.value(u"Longitude").toDouble();
    // The column named Altitudes is used as the latitude, as the range test below shows.
    const double latitude = row.value(u"Altitudes").toDouble();
    if (longitude < -180 || longitude > 180) throw EKvoError(u"经度不正确"_s);
    if (latitude < -90 || latitude > 90) throw EKvoError(u"纬度不正确"_s);
    checkPicture(row, u"NodePic", u"门店图片"_s);
}

// The industry comparison of one month: every other company of the platform, or the caller's own
// (the company is the session's, never the caller's choice).
enum class CloudKind { PriceRange, ProfitRate, SaleAge };

// The price band (1: 1-499 … 8: 5000 and more) of a unit price in ten-thousandths of a yuan.
int priceBand(qint64 price) {
    // The lower bounds of bands 2 to 8 in whole yuan; the loop scales them to the unit of price.
    static const qint64 ends[] = {500, 1000, 1500, 2000, 3000, 4000, 5000};
    int band = 1;
    // Counts the bounds reached. 1299 yuan reaches 500 and 1000 and ends in band 3; exactly 500 is
    // band 2, while 499.99 stays in band 1. The bounds have to match the meaning of Sequence in
    // CloudRetail, or own and industry bands could not be compared.
    for (const qint64 end : ends)
        if (price >= end * Currency::Scale) ++band;
    return band;
}

// The company's own figures of a month, from its retail sales of goods with unique codes: per
// brand (as first written) and band, the units, their total and gross profit over their cost in
// whole yuan (the cost the unit left with, never its assessed price), and the days from each unit's
// first receipt to its sale.
struct OwnFigures {
    QString brand;
    int band = 0;
    // total and profit are in ten-thousandths of a yuan while ownFigures adds up the sales, and in
    // whole yuan once it returns.
    qint64 quantity = 0, total = 0, profit = 0, days = 0;
};
std::vector<OwnFigures> ownFigures(ServerDb& db, const QString& company, int y, int m) {
    const QDate first(y, m, 1);
    // The reads below go by position: 1 price, 2 quantity, 3 total, 4 cost, 5 days. date() drops
    // the time of day before the subtraction, so a unit received one evening and sold the next
    // morning counts one day.
    Statement st(db,
                 u"SELECT ProductBrand, OutPrice, OutQuantity, OutTotal, FirstInTotal, "
                 "CAST(julianday(date(OutBillDate)) - julianday(date(FirstInBillDate)) AS INTEGER) "
                 "FROM vOutStock WHERE CompanyCode = ? AND OutBillType = '零售出库单' AND OutBillDate >= ? "
                 "AND OutBillDate < ? AND UniqueCode <> ''"_s);
    // The month runs from its first midnight up to, but not including, the first midnight of the
    // next, so sales late on the last day count in full and December ends at January of the
    // following year.
    st.bindAll({company, QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0))});
    std::vector<OwnFigures> rows;
    QHash<QString, size_t> at;
    while (st.next()) {
        const QString brand = st.text(0);
        const int band = priceBand(st.integer(1));
        // Spellings of a brand that differ in case share a row for each band.
        const QString key = brand.toLower() + u'\n' + QString::number(band);
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            // The size before push_back is the index the new element will get. Indexes are kept
            // and not pointers, because the vector may move its elements as it grows.
            it = at.insert(key, rows.size());
            rows.push_back({brand, band});
        }
        OwnFigures& f = rows[*it];
        const qint64 quantity = st.integer(2);
        f.quantity += quantity;
        f.total += st.integer(3);
        f.profit += st.integer(3) - st.integer(4);
        // A sale dated before the first receipt counts 0 days instead of a negative number. The
        // days are weighted by units: 2 units sold after 10 days add 20.
        f.days += quantity * std::max<qint64>(0, st.integer(5));
    }
    // Rounding waits until the sums are complete: two sales of 0.40 yuan make 0.80 and round to 1,
    // whereas rounding each would give 0.
    for (OwnFigures& f : rows) {
        f.total = qint64(std::llround(double(f.total) / Currency::Scale));
        f.profit = qint64(std::llround(double(f.profit) / Currency::Scale));
    }
    return rows;
}

// The kind fixes the columns, and both sources, the caller's sales and CloudRetail, have to fill
// them in that order.
void cloudSum(CallContext& c, CloudKind kind) {
    const QString company = c.company();
    const int y = c.integer(u"Y");
    const int m = c.integer(u"M");
    const bool own = c.boolean(u"Own");
    // Tested before ownFigures builds a date from them; a month 13 would make an invalid QDate.
    if (m < 1 || m > 12 || y < 2000 || y > 9999) throw EKvoError(u"年月不正确"_s);
    // The own gross profit is a figure of the cost price.
    const bool profitShown = !own || HasErpRight(c.db(), c.session(), u"成本价"_s, u"CanBrowse"_s);
    ResultSet result;
    // Columns are added before rows are read, so a month without sales still answers with its
    // columns and no rows.
    auto column = [&](const char* name, TFieldType type, int size = 0) {
        ResultColumn rc;
        rc.name = QString::fromLatin1(name);
        rc.type = type;
        rc.size = size;
        rc.flags = {};
        result.columns.push_back(rc);
    };
    QString sql;
    // In each text %1 stands for the comparison with the caller's company and is filled in where
    // the statement is made. MIN(ProductBrand) picks one spelling for a group that NOCASE has
    // joined.
    switch (kind) {
    case CloudKind::PriceRange:
        column("Sequence", ftInteger);
        column("RetailQuantity", ftLargeint);
        sql = u"SELECT Sequence, SUM(RetailQuantity) FROM CloudRetail WHERE Y = ? AND M = ? AND CompanyCode "
              u"%1 ? "
              "GROUP BY Sequence ORDER BY Sequence"_s;
        break;
    case CloudKind::ProfitRate:
        column("ProductBrand", ftWideString, 30);
        column("RetailProfit", ftLargeint);
        column("RetailTotal", ftLargeint);
        sql = u"SELECT MIN(ProductBrand), SUM(RetailProfit), SUM(RetailTotal) FROM CloudRetail WHERE Y = ? "
              u"AND M = ? "
              "AND CompanyCode %1 ? GROUP BY ProductBrand COLLATE NOCASE ORDER BY 1"_s;
        break;
    case CloudKind::SaleAge:
        column("ProductBrand", ftWideString, 30);
        column("RetailDays", ftLargeint);
        column("RetailQuantity", ftLargeint);
        sql = u"SELECT MIN(ProductBrand), SUM(RetailDays), SUM(RetailQuantity) FROM CloudRetail WHERE Y = ? "
              u"AND M = ? "
              "AND CompanyCode %1 ? GROUP BY ProductBrand COLLATE NOCASE ORDER BY 1"_s;
        break;
    }
    if (own) {
        // Summed as the platform's rows are, band by band or brand by brand (in any case).
        std::map<QString, std::vector<qint64>> sums;
        // Holds the spelling met first for each key, since the key itself is lower-cased and would
        // show the brand differently.
        QHash<QString, QString> names;
        for (const OwnFigures& f : ownFigures(c.db(), company, y, m)) {
            // The leading zero makes the map's text order the numeric order; toInt below turns 03
            // back into 3.
            const QString key = kind == CloudKind::PriceRange ? u"%1"_s.arg(f.band, 2, 10, QLatin1Char('0'))
                                                              : f.brand.toLower();
            if (!names.contains(key)) names.insert(key, f.brand);
            std::vector<qint64>& v = sums[key];
            // Gives a new entry four zeros and changes nothing on later rounds. The places are
            // quantity, total, profit and days.
            v.resize(4);
            v[0] += f.quantity;
            v[1] += f.total;
            v[2] += f.profit;
            v[3] += f.days;
        }
        for (const auto& [key, v] : sums) {
            switch (kind) {
            case CloudKind::PriceRange:
                result.rows.push_back({key.toInt(), v[0]});
                break;
            case CloudKind::ProfitRate:
                // Without the right the profit goes out as null and not as zero, which would read
                // as a real figure; brand and total are still answered.
                result.rows.push_back({names.value(key), profitShown ? QVariant(qlonglong(v[2])) : QVariant(),
                                       qlonglong(v[1])});
                break;
            case CloudKind::SaleAge:
                result.rows.push_back({names.value(key), qlonglong(v[3]), qlonglong(v[0])});
                break;
            }
        }
        c.setResult(soap::toSoap(PackBytes(BuildPacket(result))));
        return;
    }
    // Every company but the caller's is summed, so his own rows in CloudRetail do not colour the
    // industry he is compared with.
    Statement st(c.db(), sql.arg(u"<>"_s));
    st.bindAll({y, m, company});
    while (st.next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < int(result.columns.size()); ++i) {
            if (result.columns[size_t(i)].type == ftWideString)
                row.push_back(st.text(i));
            else if (kind == CloudKind::ProfitRate && i == 1 && !profitShown)
                row.push_back(QVariant());
            else
                row.push_back(qlonglong(st.integer(i)));
        }
        result.rows.push_back(std::move(row));
    }
    c.setResult(soap::toSoap(PackBytes(BuildPacket(result))));
}

// The right and the employee are checked before the write lock is taken, so a refused call does
// not hold up other writers.
void setO2OAssistant(CallContext& c) {
    c.requireErpRight(u"零售商城客服"_s, u"CanModify"_s);
    const QString name = c.text(u"EmployeeName").trimmed();
    if (name.isEmpty()) throw EKvoError(u"客服人员不能空白"_s);
    const auto employee = FindEmployee(c.db(), c.company(), name);
    // A disabled employee is answered like an unknown one.
    if (!employee || employee->disabled) throw EKvoError(u"没有找到员工: "_s + name);
    // The method is registered as LocksItself, so it has to take the lock before its UPDATE.
    c.lockWrites();
    // Stores the name from the employee's record and not the caller's text, so the two agree to
    // the letter.
    c.db().exec(u"UPDATE Company SET O2OAssistant = ? WHERE CompanyCode = ?"_s,
                {employee->employeeName, c.company()});
}

} // namespace

// The Get names registered here need a rule in MethodGuards.cpp, and the sources and tables named
// here have to exist in SchemaStep; a rename touches all of them.
void RegisterOnlineShopMethods(KvoServer& server) {
    const soap::ServiceInfo& sys = soap::SystemWebService;
    server.addDeclaredMethod(
        sys, u"GetCloudPriceRangeSum"_s, [](CallContext& c) { cloudSum(c, CloudKind::PriceRange); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        sys, u"GetCloudProfitRateSum"_s, [](CallContext& c) { cloudSum(c, CloudKind::ProfitRate); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        sys, u"GetCloudSaleAgeSum"_s, [](CallContext& c) { cloudSum(c, CloudKind::SaleAge); },
        MethodAccess::Read);
    // The last argument marks the wholesale shop: FinanceTel is required and reading asks no
    // right.
    addShop(server, u"B2B"_s, u"批发商城"_s, true);
    addShop(server, u"O2O"_s, u"零售商城"_s, false);
    server.addDeclaredMethod(Erp, u"SetO2OAssistant"_s, setO2OAssistant, MethodAccess::LocksItself);
    addBulletins(server, u"B2B"_s, u"批发公告"_s);
    addBulletins(server, u"O2O"_s, u"零售公告"_s);

    // The code column of the list is always null: the server keeps only the code's hash.
    DeclareViewColumnTypes(u"vB2BAccount"_s, {{u"B2BPassword"_s, u"VARCHAR(60)"_s}});
    // The mask makes Msg a computed column, and SQLite gives a computed column no declared type,
    // so the type is stated here. The same goes for the NULL column above.
    DeclareViewColumnTypes(u"SmsSuccess"_s, {{u"Msg"_s, u"VARCHAR(2000)"_s}});
    QuerySpec accounts;
    accounts.source = u"vB2BAccount"_s;
    accounts.keyFields = {u"PartnerId"_s};
    // These come from the joined AddressBook and are not columns of B2BAccount, so the list can
    // show them but not write them.
    accounts.readOnlyFields = {u"PartnerName"_s, u"PartnerCode"_s, u"LinkMan"_s};
    accounts.selectParam.clear();
    accounts.orderBy = u"PartnerName"_s;
    accounts.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) {
        c.requireErpRight(u"批发商城账号"_s, u"CanBrowse"_s);
    };
    AddQueryMethod(server, Erp, u"GetB2BAccount"_s, accounts);
    // Read from the view, written to the table. checkAccount sees the change before the write and
    // storeCode after it.
    AddApplyMethod(server, Erp, u"SetB2BAccount"_s,
                   {.table = u"B2BAccount"_s,
                    .keyFields = {u"PartnerId"_s},
                    .module = [](CallContext&) { return u"批发商城账号"_s; },
                    .check = rightPerChange(u"批发商城账号"_s, checkAccount),
                    .written = storeCode});

    QuerySpec nodes;
    nodes.source = u"vO2ONode"_s;
    nodes.keyFields = {u"NodeId"_s};
    // Taken from the shop's row in AddressBook and not stored in O2ONode.
    nodes.readOnlyFields = {u"AddressBookName"_s, u"Area"_s, u"Tel"_s, u"Addr"_s};
    nodes.orderBy = u"NodeId"_s;
    nodes.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) {
        c.requireErpRight(u"零售门店"_s, u"CanBrowse"_s);
    };
    AddQueryMethod(server, Erp, u"GetO2ONode"_s, nodes);
    // checkNode looks at the position and the picture; the test of NodeId itself is left to the
    // reference.
    AddApplyMethod(server, Erp, u"SetO2ONode"_s,
                   {.table = u"O2ONode"_s,
                    .keyFields = {u"NodeId"_s},
                    .references = {ShopReference(u"NodeId"_s)},
                    .module = [](CallContext&) { return u"零售门店"_s; },
                    .check = rightPerChange(u"零售门店"_s, checkNode)});
}

} // namespace kvo::server
