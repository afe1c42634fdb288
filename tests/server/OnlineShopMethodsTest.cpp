// The online shops and the industry comparison on the stand-in server, over real SOAP, written as
// any caller could: the login codes kept only as hashes and never answered, the mobiles checked,
// the pictures fitted, and the industry's figures only for a session, "own" always its company.

#include "tests/server/BillClient.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "server/DemoMembers.h"
#include "server/PasswordHash.h"
#include "server/ServerDb.h"
#include "server/SettingsLists.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QMap>
#include <QUuid>

#include <array>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

namespace dc = kvo::server::demo_company;
using kvo::test::faultText;
using kvo::test::openPacket;

class OnlineShopMethods : public ::testing::Test {
protected:
    void SetUp() override {
        Server = std::make_unique<kvo::test::DemoServer>(kvo::test::demoServerOptions());
        Client = std::make_unique<kvo::test::ServerClient>(**Server);
        Admin = Client->login(dc::Admin, kvo::test::AdminPassword);
    }
    kvo::server::ServerDb& Db() { return (*Server)->db(); }
    QString Customer(int Index) {
        return Db()
            .scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? AND AddressBookType = "
                    u"'下游批发商' "
                    "ORDER BY AddressBookCode LIMIT 1 OFFSET ?"_s,
                    {dc::CompanyCode, Index})
            .toString();
    }
    // A new account as any caller could send it.
    QString NewAccount(const QString& PartnerId, const QString& Mobile, const QVariant& Code) {
        auto read = openPacket(Client->erp.GetB2BAccount(Admin, QString()));
        read->Append();
        read->FieldByName(u"PartnerId"_s)->setAsString(PartnerId);
        read->FieldByName(u"B2BMobile"_s)->setAsString(Mobile);
        read->FieldByName(u"B2BPassword"_s)->setAsVariant(Code);
        read->Post();
        return faultText([&] { Client->erp.SetB2BAccount(Admin, PackVariant(read->Delta())); });
    }

    std::unique_ptr<kvo::test::DemoServer> Server;
    std::unique_ptr<kvo::test::ServerClient> Client;
    QString Admin;
};

TEST_F(OnlineShopMethods, AccountCodesAreKeptAsHashesAndNeverAnswered) {
    const QString first = Customer(0);
    EXPECT_EQ(NewAccount(first, u"13900001111"_s, u"Kq8-Zt3w"_s), u"<no fault>"_s);
    const QString hash =
        Db().scalar(u"SELECT PasswordHash FROM B2BAccount WHERE PartnerId = ?"_s, {first}).toString();
    EXPECT_TRUE(kvo::server::VerifyPassword(u"Kq8-Zt3w"_s, hash));
    const QByteArray answer = UnpackVariant(Client->erp.GetB2BAccount(Admin, QString())).toByteArray();
    EXPECT_FALSE(answer.contains("Kq8"));
    EXPECT_FALSE(answer.contains(QByteArray(reinterpret_cast<const char*>(u"Kq8"), 6)));
    EXPECT_FALSE(answer.contains("pbkdf2"));
    auto list = openPacket(Client->erp.GetB2BAccount(Admin, QString()));
    ASSERT_EQ(list->RecordCount(), 1);
    EXPECT_TRUE(list->FieldByName(u"B2BPassword"_s)->IsNull());
    // Sent by SMS, it does not show in the company's SMS history.
    Client->system.SubmitSms(Admin, u"13900001111"_s, u"您好！微商城账号 13900001111，验证码 Kq8-Zt3w"_s,
                             true);
    auto history = openPacket(Client->system.GetSmsSuccess(Admin, QString()));
    QStringList texts = kvo::test::columnValues(*history, u"Msg"_s);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_FALSE(texts.join(u'\n').contains(u"Kq8"_s)) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.join(u'\n').contains(u"验证码 ******"_s));
    // The code is never compared, whatever flags a caller sends: no way to test a guess.
    for (const QString& guess : {u"Kq8-Zt3w"_s, u"0000"_s}) {
        auto read = openPacket(Client->erp.GetB2BAccount(Admin, QString()));
        read->Edit();
        read->FieldByName(u"B2BPassword"_s)->setAsString(guess);
        read->Post();
        read->MergeChangeLog();
        const QVariant change =
            kvo::test::rawChange(*read,
                                 {{u"PartnerId"_s, kvo::test::KeyFlags},
                                  {u"B2BMobile"_s},
                                  {u"B2BPassword"_s, TProviderFlags(pfInUpdate) | pfInWhere}},
                                 {{u"B2BMobile"_s, u"13900001112"_s}});
        EXPECT_EQ(faultText([&] { Client->erp.SetB2BAccount(Admin, change); }), u"<no fault>"_s);
    }
    // Bad codes and mobiles are refused in words.
    const QString second = Customer(1);
    EXPECT_EQ(NewAccount(second, u"13900002222"_s, QVariant()), u"验证码 不能空白"_s);
    EXPECT_EQ(NewAccount(second, u"13900002222"_s, u" 12 "_s), u"验证码至少需要4位"_s);
    EXPECT_EQ(NewAccount(second, u"2390000222"_s, u"1234"_s), u"手机号码不正确: 2390000222"_s);
    EXPECT_TRUE(NewAccount(second, u"13900001112"_s, u"1234"_s)
                    .startsWith(u"手机号码不能重复，已存在相同的记录: "_s));
    EXPECT_TRUE(
        NewAccount(Db().scalar(u"SELECT AddressBookId FROM AddressBook WHERE AddressBookType = '下属门店'"_s)
                       .toString(),
                   u"13900003333"_s, u"1234"_s)
            .startsWith(u"下游批发商不存在: "_s));
}

TEST_F(OnlineShopMethods, AShopPictureIsAJpegFittedInto1080) {
    auto read = openPacket(Client->erp.GetO2OShop(Admin));
    read->Append();
    for (const char16_t* f : {u"ShopName", u"Intro", u"SaleTel", u"CSTel", u"Addr", u"Bank"})
        read->FieldByName(QString::fromUtf16(f))->setAsString(u"x"_s);
    read->FieldByName(u"ShopPic"_s)->setAsBytes("no picture");
    read->Post();
    EXPECT_EQ(faultText([&] { Client->erp.SetO2OShop(Admin, PackVariant(read->Delta())); }),
              u"商城图片不是JPEG图片"_s);
    read->Edit();
    read->FieldByName(u"ShopPic"_s)->setAsBytes(kvo::server::settings_lists::GeneratedJpeg(3000, 2000, 1));
    read->Post();
    EXPECT_EQ(faultText([&] { Client->erp.SetO2OShop(Admin, PackVariant(read->Delta())); }), u"<no fault>"_s);
    const QByteArray stored = Db().scalar(u"SELECT ShopPic FROM O2OShop"_s).toByteArray();
    EXPECT_EQ(kvo::server::settings_lists::JpegSize(stored), (std::pair<int, int>{1080, 720}));
}

// A shop's or a location's picture of any size is fitted into 1080 × 1080, or refused in words a
// user understands: never stored as sent. A picture of 41 megapixels is decoded at a fraction and
// fitted; a small file whose header claims 20000 × 20000 pixels is refused as damaged. A new picture
// replaces a stored one, and settings saved again without one keep it.
TEST_F(OnlineShopMethods, EveryPictureIsFittedOrRefusedWhateverItsSize) {
    using kvo::server::settings_lists::GeneratedJpeg;
    using kvo::server::settings_lists::JpegSize;
    // A small JPEG whose frame header says 20000 × 20000: its data ends long before.
    QByteArray claims = GeneratedJpeg(64, 48, 2);
    const qsizetype sof = claims.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    for (int k : {5, 7}) {
        claims[sof + k] = char(20000 >> 8);
        claims[sof + k + 1] = char(20000 & 0xFF);
    }
    ASSERT_EQ(JpegSize(claims), (std::pair<int, int>{20000, 20000}));
    const QString node =
        Db().scalar(u"SELECT AddressBookId FROM AddressBook WHERE AddressBookType = '下属门店'"_s).toString();
    const struct {
        bool shop; // the retail shop's picture, else a shop location's
        QByteArray jpeg;
        const char* fault;
        std::pair<int, int> stored;
    } cases[] = {
        {true, GeneratedJpeg(8000, 5100, 3), "<no fault>", {1080, 688}},
        {false, GeneratedJpeg(5100, 8000, 4), "<no fault>", {688, 1080}},
        {true, claims, "商城图片的数据不完整或已损坏，请另选一张图片", {}},
        {false, claims, "门店图片的数据不完整或已损坏，请另选一张图片", {}},
        {true, GeneratedJpeg(800, 600, 5), "<no fault>", {800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        QString fault;
        QByteArray stored;
        if (c.shop) {
            auto shop = openPacket(Client->erp.GetO2OShop(Admin));
            if (shop->IsEmpty()) {
                shop->Append();
                for (const char16_t* f : {u"ShopName", u"Intro", u"SaleTel", u"CSTel", u"Addr", u"Bank"})
                    shop->FieldByName(QString::fromUtf16(f))->setAsString(u"x"_s);
            } else {
                shop->Edit();
            }
            shop->FieldByName(u"ShopPic"_s)->setAsBytes(c.jpeg);
            shop->Post();
            fault = faultText([&] { Client->erp.SetO2OShop(Admin, PackVariant(shop->Delta())); });
            stored = Db().scalar(u"SELECT ShopPic FROM O2OShop"_s).toByteArray();
        } else {
            Db().exec(u"DELETE FROM O2ONode"_s);
            auto nodes = openPacket(Client->erp.GetO2ONode(Admin, u"(NodeId = '%1')"_s.arg(node), QString()));
            nodes->Append();
            nodes->FieldByName(u"NodeId"_s)->setAsString(node);
            nodes->FieldByName(u"Longitude"_s)->setAsVariant(114.05);
            nodes->FieldByName(u"Altitudes"_s)->setAsVariant(22.54);
            nodes->FieldByName(u"NodePic"_s)->setAsBytes(c.jpeg);
            nodes->Post();
            fault = faultText([&] { Client->erp.SetO2ONode(Admin, PackVariant(nodes->Delta())); });
            stored = Db().scalar(u"SELECT NodePic FROM O2ONode"_s).toByteArray();
        }
        EXPECT_EQ(fault, QString::fromUtf8(c.fault));
        if (c.stored.first > 0)
            EXPECT_EQ(JpegSize(stored), c.stored);
        else
            EXPECT_NE(stored, c.jpeg);
    }
    // Settings saved again without a new picture keep the one stored.
    auto shop = openPacket(Client->erp.GetO2OShop(Admin));
    shop->Edit();
    shop->FieldByName(u"ShopName"_s)->setAsString(u"y"_s);
    shop->Post();
    EXPECT_EQ(faultText([&] { Client->erp.SetO2OShop(Admin, PackVariant(shop->Delta())); }), u"<no fault>"_s);
    EXPECT_EQ(JpegSize(Db().scalar(u"SELECT ShopPic FROM O2OShop"_s).toByteArray()),
              (std::pair<int, int>{800, 600}));
}

TEST_F(OnlineShopMethods, IndustryFiguresNeedASessionAndAreTheOtherCompaniesSample) {
    const QDate month = QDate::currentDate().addMonths(-1);
    EXPECT_NE(faultText([&] {
                  Client->system.GetCloudSaleAgeSum(u"{00000000-0000-0000-0000-000000000000}"_s, month.year(),
                                                    month.month(), false);
              }),
              u"<no fault>"_s);
    auto days = [&](const QString& Login) {
        auto rows = openPacket(Client->system.GetCloudSaleAgeSum(Login, month.year(), month.month(), false));
        qint64 sum = 0;
        for (rows->First(); !rows->Eof(); rows->Next())
            sum += rows->FieldByName(u"RetailDays"_s)->AsVariant().toLongLong();
        return sum;
    };
    const qint64 stored =
        Db().scalar(u"SELECT SUM(RetailDays) FROM CloudRetail WHERE Y = ? AND M = ? AND CompanyCode <> ?"_s,
                    {month.year(), month.month(), dc::CompanyCode})
            .toLongLong();
    EXPECT_GT(stored, 0);
    EXPECT_EQ(days(Admin), stored);
}

// The own figures are the company's retail sales of the month of goods with unique codes, in every
// shop: units per price band, total and gross profit over their cost per brand, the days from the
// unit's purchase to its sale per brand. Goods without codes, bills not approved, returns and other
// months count nothing; the sample rows the platform keeps for the company are not its figures.
TEST_F(OnlineShopMethods, OwnIndustryFiguresAreTheCompanysCodedRetailSalesOfTheMonth) {
    kvo::test::BillClient admin(**Server, dc::Admin, kvo::test::AdminPassword);
    kvo::test::BillClient li(**Server, dc::ShopAssistant, kvo::test::ShopPassword);
    const QDate today = QDate::currentDate();
    const QDate lastMonth = QDate(today.year(), today.month(), 1).addDays(-1);
    auto phoneOf = [&](const QString& brand) {
        return admin.Product(
            u"(ProductBrand = '%1') and (HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码')"_s.arg(
                brand));
    };
    const QString apple = phoneOf(u"苹果"_s), mi = phoneOf(u"小米"_s), oppo = phoneOf(u"OPPO"_s);
    const QString part = admin.AccessoryId();
    ASSERT_FALSE(apple.isEmpty() || mi.isEmpty() || oppo.isEmpty());
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"行业对比供货商"_s);
    // The apples are assessed above their cost: the gross profit is over what they cost.
    {
        auto markups =
            openPacket(admin.c.erp.GetProductInPrice(admin.id, u"(ProductId = '%1')"_s.arg(apple)));
        ASSERT_TRUE(markups->IsEmpty());
        markups->Append();
        markups->FieldByName(u"ProductId"_s)->setAsString(apple);
        markups->FieldByName(u"DiffPrice"_s)->setAsString(u"50"_s);
        markups->Post();
        admin.c.erp.SetProductInPrice(admin.id, PackVariant(markups->Delta()));
    }
    // Bought 40 days ago at the head office, 10 days ago at the walking-street shop (by its own
    // user, who may date bills).
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, kvo::test::MainDepotId, vendor,
                {{apple, u"HY01"_s, 1, u"400"_s},
                 {mi, u"HY02"_s, 1, u"450"_s},
                 {oppo, u"HY03"_s, 1, u"4000"_s},
                 {apple, u"HY04"_s, 1, u"4100"_s},
                 {oppo, u"HY05"_s, 1, u"3000"_s},
                 {mi, u"HY06"_s, 1, u"2500"_s},
                 {apple, u"HY07"_s, 1, u"1000"_s},
                 {part, QString(), 10, u"5"_s}},
                true, today.addDays(-40));
    // The band edges sell below the demo's floors: the shop's user may approve that.
    for (const auto& [module, modify] :
         {std::pair{u"采购入库单"_s, true}, {u"单据日期"_s, true}, {u"最低价"_s, false}})
        Db().exec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                  "CanModify, CanApprove) VALUES (?, ?, ?, 1, ?, 1)"_s,
                  {dc::CompanyCode, dc::ShopAssistant, module, modify});
    li.InOut(u"采购入库单"_s, dc::WalkNodeId, kvo::test::WalkDepotId, vendor,
             {{apple, u"HY11"_s, 1, u"1500"_s}, {mi, u"HY12"_s, 1, u"1600"_s}}, true, today.addDays(-10));
    const QString member = kvo::server::demo_members::KnownMemberId;
    // This month's sales: the bands' edges, a member's, the other shop's.
    admin.Till(
        u"零售出库单"_s, dc::RootNodeId, kvo::test::MainDepotId,
        {{apple, u"HY01"_s, 1, u"499.99"_s}, {mi, u"HY02"_s, 1, u"500"_s}, {part, QString(), 4, u"20"_s}});
    admin.Till(u"零售出库单"_s, dc::RootNodeId, kvo::test::MainDepotId,
               {{oppo, u"HY03"_s, 1, u"5000"_s}, {apple, u"HY04"_s, 1, u"4999.99"_s}}, member);
    li.Till(u"零售出库单"_s, dc::WalkNodeId, kvo::test::WalkDepotId,
            {{apple, u"HY11"_s, 1, u"1999"_s}, {mi, u"HY12"_s, 1, u"2000"_s}});
    // Not counted: a bill not approved, a sale of last month, a sale brought back (a return is no
    // sale, the sale still is).
    admin.Till(u"零售出库单"_s, dc::RootNodeId, kvo::test::MainDepotId, {{oppo, u"HY05"_s, 1, u"3500"_s}},
               QString(), today, false);
    admin.Till(u"零售出库单"_s, dc::RootNodeId, kvo::test::MainDepotId, {{mi, u"HY06"_s, 1, u"3000"_s}},
               QString(), lastMonth);
    admin.Till(u"零售出库单"_s, dc::RootNodeId, kvo::test::MainDepotId, {{apple, u"HY07"_s, 1, u"1200"_s}});
    admin.Till(u"零售退货入库单"_s, dc::RootNodeId, kvo::test::MainDepotId,
               {{apple, u"HY07"_s, 1, u"1200"_s}});

    const int daysIn = int(today.addDays(-40).daysTo(today));
    struct Sale {
        QString brand;
        int band;
        qint64 price, cost, days; // yuan, and days from purchase to sale
    };
    const Sale sold[] = {
        {u"苹果"_s, 1, 49999, 40000, daysIn},   {u"小米"_s, 2, 50000, 45000, daysIn},
        {u"OPPO"_s, 8, 500000, 400000, daysIn}, {u"苹果"_s, 7, 499999, 410000, daysIn},
        {u"苹果"_s, 4, 199900, 150000, 10},     {u"小米"_s, 5, 200000, 160000, 10},
        {u"苹果"_s, 3, 120000, 100000, daysIn},
    }; // prices and costs in cents
    QMap<int, qint64> bands;
    QMap<QString, std::array<qint64, 4>> brands; // quantity, total, profit (cents), days
    for (const Sale& s : sold) {
        bands[s.band] += 1;
        auto& b = brands[s.brand];
        b[0] += 1;
        b[1] += s.price;
        b[2] += s.price - s.cost;
        b[3] += s.days;
    }
    auto yuan = [](qint64 cents) { return qint64(std::llround(double(cents) / 100)); };
    enum Kind { Bands, Margins, Cycles };
    auto answered = [&](Kind kind, const QDate& m, const QStringList& fields) {
        IKvoSystemWeb& sys = Client->system;
        auto rows = openPacket(kind == Bands     ? sys.GetCloudPriceRangeSum(Admin, m.year(), m.month(), true)
                               : kind == Margins ? sys.GetCloudProfitRateSum(Admin, m.year(), m.month(), true)
                                                 : sys.GetCloudSaleAgeSum(Admin, m.year(), m.month(), true));
        QStringList out;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            QStringList cells;
            for (const QString& f : fields)
                cells << rows->FieldByName(f)->AsString();
            out << cells.join(u' ');
        }
        out.sort();
        return out;
    };
    QStringList expected;
    for (auto it = bands.begin(); it != bands.end(); ++it)
        expected << u"%1 %2"_s.arg(it.key()).arg(it.value());
    expected.sort();
    EXPECT_EQ(answered(Bands, today, {u"Sequence"_s, u"RetailQuantity"_s}), expected);
    expected.clear();
    for (auto it = brands.begin(); it != brands.end(); ++it)
        expected << u"%1 %2 %3"_s.arg(it.key()).arg(yuan(it.value()[2])).arg(yuan(it.value()[1]));
    expected.sort();
    EXPECT_EQ(answered(Margins, today, {u"ProductBrand"_s, u"RetailProfit"_s, u"RetailTotal"_s}), expected);
    expected.clear();
    for (auto it = brands.begin(); it != brands.end(); ++it)
        expected << u"%1 %2 %3"_s.arg(it.key()).arg(it.value()[3]).arg(it.value()[0]);
    expected.sort();
    EXPECT_EQ(answered(Cycles, today, {u"ProductBrand"_s, u"RetailDays"_s, u"RetailQuantity"_s}), expected);

    // Last month: the one sale of then, and none of the sample rows kept for the company.
    ASSERT_GT(Db().scalar(u"SELECT COUNT(*) FROM CloudRetail WHERE Y = ? AND M = ? AND CompanyCode = ?"_s,
                          {lastMonth.year(), lastMonth.month(), dc::CompanyCode})
                  .toInt(),
              0);
    EXPECT_EQ(answered(Cycles, lastMonth, {u"ProductBrand"_s, u"RetailDays"_s, u"RetailQuantity"_s}),
              QStringList{u"小米 %1 1"_s.arg(today.addDays(-40).daysTo(lastMonth))});
}

// One settings list of the online shops: its module, table, a new row as any caller writes it
// (from the administrator's read), and what a deletion by a holder of 删除 answers.
struct ShopList {
    QString module;
    QString table;
    std::function<QVariant(kvo::test::ServerClient&, const QString& admin)> newRow;
    std::function<void(kvo::test::ServerClient&, const QString& id, const QVariant& delta)> save;
    std::function<QVariant(kvo::test::ServerClient&, const QString& admin)> read;
    QString deleted;
};

// A new row appended to what a read answered, with the given texts and pictures.
QVariant appended(const QVariant& read, const std::vector<std::pair<QString, QVariant>>& values) {
    auto cds = openPacket(read);
    cds->Append();
    for (const auto& [field, value] : values)
        cds->FieldByName(field)->setAsVariant(value);
    cds->Post();
    return PackVariant(cds->Delta());
}

// Each list of the online shops asks the right each change needs, on the server, as every other
// settings list does: a new or changed row 编辑, a deletion 删除. A user holding only 查看 and 删除
// writes nothing; one holding only 查看 and 编辑 deletes nothing.
TEST_F(OnlineShopMethods, EveryShopListAsksEditForAWriteAndDeleteForADeletion) {
    const QByteArray jpeg = kvo::server::settings_lists::GeneratedJpeg(64, 48, 3);
    const QString customer = Customer(2);
    auto shopRow = [jpeg](bool wholesale) {
        std::vector<std::pair<QString, QVariant>> v{
            {u"ShopName"_s, u"星笺商城"_s}, {u"ShopPic"_s, jpeg},      {u"Intro"_s, u"手机"_s},
            {u"SaleTel"_s, u"0755-1"_s},    {u"CSTel"_s, u"0755-2"_s}, {u"Addr"_s, u"深圳"_s},
            {u"Bank"_s, u"招商银行"_s}};
        if (wholesale) v.emplace_back(u"FinanceTel"_s, u"0755-3"_s);
        return v;
    };
    auto bulletin = [] {
        return std::vector<std::pair<QString, QVariant>>{
            {u"Id"_s, QUuid::createUuid().toString(QUuid::WithBraces).toUpper()},
            {u"FillDate"_s, QDateTime(QDate::currentDate(), QTime(0, 0))},
            {u"Note"_s, u"周末到店有礼"_s}};
    };
    using SC = kvo::test::ServerClient;
    const ShopList lists[] = {
        {u"批发商城"_s, u"B2BShop"_s,
         [&](SC& c, const QString& a) { return appended(c.erp.GetB2BShop(a), shopRow(true)); },
         [](SC& c, const QString& id, const QVariant& d) { c.erp.SetB2BShop(id, d); },
         [](SC& c, const QString& a) { return c.erp.GetB2BShop(a); }, u"不能删除商城的设置"_s},
        {u"零售商城"_s, u"O2OShop"_s,
         [&](SC& c, const QString& a) { return appended(c.erp.GetO2OShop(a), shopRow(false)); },
         [](SC& c, const QString& id, const QVariant& d) { c.erp.SetO2OShop(id, d); },
         [](SC& c, const QString& a) { return c.erp.GetO2OShop(a); }, u"不能删除商城的设置"_s},
        {u"批发公告"_s, u"B2BBulletin"_s,
         [&](SC& c, const QString& a) { return appended(c.erp.GetB2BBulletin(a, QString()), bulletin()); },
         [](SC& c, const QString& id, const QVariant& d) { c.erp.SetB2BBulletin(id, d); },
         [](SC& c, const QString& a) { return c.erp.GetB2BBulletin(a, QString()); }, u"<no fault>"_s},
        {u"零售公告"_s, u"O2OBulletin"_s,
         [&](SC& c, const QString& a) { return appended(c.erp.GetO2OBulletin(a, QString()), bulletin()); },
         [](SC& c, const QString& id, const QVariant& d) { c.erp.SetO2OBulletin(id, d); },
         [](SC& c, const QString& a) { return c.erp.GetO2OBulletin(a, QString()); }, u"<no fault>"_s},
        {u"批发商城账号"_s, u"B2BAccount"_s,
         [&](SC& c, const QString& a) {
             return appended(c.erp.GetB2BAccount(a, QString()), {{u"PartnerId"_s, customer},
                                                                 {u"B2BMobile"_s, u"13900005555"_s},
                                                                 {u"B2BPassword"_s, u"Qw-4821"_s}});
         },
         [](SC& c, const QString& id, const QVariant& d) { c.erp.SetB2BAccount(id, d); },
         [](SC& c, const QString& a) { return c.erp.GetB2BAccount(a, QString()); }, u"<no fault>"_s},
        {u"零售门店"_s, u"O2ONode"_s,
         [&](SC& c, const QString& a) {
             return appended(c.erp.GetO2ONode(a, QString(), QString()), {{u"NodeId"_s, dc::WalkNodeId},
                                                                         {u"Longitude"_s, 114.05},
                                                                         {u"Altitudes"_s, 22.54},
                                                                         {u"NodePic"_s, jpeg}});
         },
         [](SC& c, const QString& id, const QVariant& d) { c.erp.SetO2ONode(id, d); },
         [](SC& c, const QString& a) { return c.erp.GetO2ONode(a, QString(), QString()); }, u"<no fault>"_s},
    };
    const auto grant = [&](const QString& module, const char* flags) {
        std::vector<QVariant> p{dc::CompanyCode, dc::ShopAssistant, module};
        for (int i = 0; i < 7; ++i)
            p.push_back(flags[i] == '1');
        Db().exec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                  "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
                  "VALUES (?,?,?,?,?,?,?,?,?,?)"_s,
                  p);
    };
    const QString li = Client->login(dc::ShopAssistant, kvo::test::ShopPassword);
    for (const ShopList& l : lists) {
        SCOPED_TRACE(l.module.toStdString());
        const auto count = [&] {
            return Db()
                .scalar(u"SELECT COUNT(*) FROM %1 WHERE CompanyCode = ?"_s.arg(l.table), {dc::CompanyCode})
                .toInt();
        };
        const int before = count();
        const QString refused = u"没有%1的权限"_s.arg(l.module);
        // 查看 and 删除: no new row.
        grant(l.module, "1010000");
        EXPECT_EQ(faultText([&] { l.save(*Client, li, l.newRow(*Client, Admin)); }), refused);
        EXPECT_EQ(count(), before);
        // 查看 and 编辑: a new row, but no deletion.
        grant(l.module, "1100000");
        EXPECT_EQ(faultText([&] { l.save(*Client, li, l.newRow(*Client, Admin)); }), u"<no fault>"_s);
        ASSERT_EQ(count(), before + 1);
        auto stored = openPacket(l.read(*Client, Admin));
        ASSERT_FALSE(stored->IsEmpty());
        stored->Last();
        stored->Delete();
        const QVariant deletion = PackVariant(stored->Delta());
        EXPECT_EQ(faultText([&] { l.save(*Client, li, deletion); }), refused);
        EXPECT_EQ(count(), before + 1);
        // 查看 and 删除: the list's own rules judge the deletion.
        grant(l.module, "1010000");
        EXPECT_EQ(faultText([&] { l.save(*Client, li, deletion); }), l.deleted);
        EXPECT_EQ(count(), l.deleted == u"<no fault>" ? before : before + 1);
    }
}

} // namespace
