// The stock views as the stock reports read them: "其它门店库存" opens every shop's stock in depots
// and in transit and nothing else, a transfer line reads as goods in transit from its sending
// shop, and stock carries its product's age ceiling.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

// A month of bills: stock in both shops, transfers confirmed and on their way.
server::ServerOptions withMonthOfHistory() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 30;
    return o;
}

} // namespace

class StockViews : public ::testing::Test {
protected:
    // 赵强 reads the stock of his shop as the real-time stock page reads it.
    void SetUp() override {
        test::OpenSegShop(*Server);
        Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                  "VALUES (?, ?, '实时库存', 1)"_s,
                  {dc::CompanyCode, dc::SegAssistant});
    }
    server::ServerDb& Db() { return Server->db(); }
    // One code received into the shop's first depot.
    void PutInStock(const QString& node, const QString& product, const QString& code, const QString& serial) {
        const QString depot =
            Db().scalar(
                    u"SELECT DepotId FROM Depot WHERE CompanyCode = ? AND NodeId = ? ORDER BY DepotId LIMIT 1"_s,
                    {dc::CompanyCode, node})
                .toString();
        ASSERT_FALSE(depot.isEmpty());
        Db().exec(
            u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
            "InBillType, InSerialNo, InBillDate, FirstInBillDate, Handler, InQuantity, InRemainQuantity, "
            "FirstInPrice, InPrice, AppendTime) VALUES (?, ?, ?, ?, ?, '', '采购入库单', ?, "
            "'2026-01-05 00:00:00.000', '2026-01-05 00:00:00.000', 'admin', 1, 1, 10000, 10000, "
            "'2026-01-05 00:00:00.000')"_s,
            {dc::CompanyCode, node, depot, product, code, serial});
    }
    QSet<QString> Shops(const QVariant& packed) {
        auto rows = test::openPacket(packed);
        QSet<QString> shops;
        for (rows->First(); !rows->Eof(); rows->Next())
            shops << rows->FieldByName(u"NodeName"_s)->AsString();
        return shops;
    }
    test::DemoServer Server{withMonthOfHistory()};
    test::ServerClient C{*Server};
};

TEST_F(StockViews, OtherShopsStockOpensEveryShopsStockAndNothingElse) {
    // The 赛格店 assistant: his shop holds nothing and receives nothing.
    QString seg = C.login(dc::SegAssistant, test::SegPassword);
    const QString all = u"(InRemainQuantity > 0)"_s;
    EXPECT_TRUE(Shops(C.erp.GetInStock(seg, all, QString())).isEmpty());
    EXPECT_TRUE(Shops(C.erp.GetOnWayStock(seg, QString(), QString())).isEmpty());
    EXPECT_TRUE(Shops(C.erp.GetInStock(seg, u"(NodeId = '%1')"_s.arg(dc::RootNodeId), QString())).isEmpty());

    Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
              "VALUES (?, ?, '其它门店库存', 1)"_s,
              {dc::CompanyCode, dc::SegAssistant});
    seg = C.login(dc::SegAssistant, test::SegPassword);
    EXPECT_EQ(Shops(C.erp.GetInStock(seg, all, QString())),
              (QSet<QString>{dc::RootNodeName, dc::WalkNodeName}));
    EXPECT_EQ(Shops(C.erp.GetOnWayStock(seg, QString(), QString())), QSet<QString>{dc::WalkNodeName});
    // Sums keep to the same rows.
    auto sums = test::openPacket(C.erp.GetInStock(seg, all, u"NodeName;Sum(InRemainQuantity)"_s));
    EXPECT_EQ(sums->RecordCount(), 2);
    // What went out, and the bills, stay his shop's.
    EXPECT_TRUE(Shops(C.erp.GetOutStock(seg, QString(), QString())).isEmpty());
    EXPECT_EQ(test::openPacket(C.erp.GetStockBill(seg, QString(), QString()))->RecordCount(), 0);
}

// What the demo company has in stock it can sell at the till: every product it stocks has a
// retail price (only products it never trades are left without one, for the price pages).
TEST_F(StockViews, EveryProductTheDemoStocksHasARetailPrice) {
    EXPECT_GT(Db().scalar(u"SELECT COUNT(*) FROM StockIn WHERE CompanyCode = ?"_s, {dc::CompanyCode}).toInt(),
              0);
    EXPECT_EQ(
        Db().scalar(u"SELECT COUNT(DISTINCT s.ProductId) FROM StockIn s WHERE s.CompanyCode = ? "
                    "AND NOT EXISTS (SELECT 1 FROM ProductRetailPrice r WHERE r.CompanyCode = s.CompanyCode "
                    "AND r.ProductId = s.ProductId AND r.RetailPrice > 0)"_s,
                    {dc::CompanyCode})
            .toInt(),
        0);
    EXPECT_GT(
        Db().scalar(u"SELECT COUNT(*) FROM Product p WHERE p.CompanyCode = ? AND p.State = '启用' "
                    "AND NOT EXISTS (SELECT 1 FROM ProductRetailPrice r WHERE r.CompanyCode = p.CompanyCode "
                    "AND r.ProductId = p.ProductId)"_s,
                    {dc::CompanyCode})
            .toInt(),
        0)
        << "enabled products without a price remain, never stocked";
}

TEST_F(StockViews, ATransferReadsAsInTransitFromItsSendingShop) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    auto moved = test::openPacket(
        C.erp.GetMoveStock(admin, u"(DepotName = '在途') and (BillState = '未确认')"_s, QString()));
    ASSERT_GT(moved->RecordCount(), 0);
    for (moved->First(); !moved->Eof(); moved->Next()) {
        EXPECT_EQ(moved->FieldByName(u"PartnerName"_s)->AsString(), dc::RootNodeName);
        EXPECT_EQ(moved->FieldByName(u"ToNodeName"_s)->AsString(), dc::WalkNodeName);
        EXPECT_EQ(moved->FieldByName(u"State"_s)->AsString(), u"启用"_s); // the product's
    }
    EXPECT_EQ(
        test::openPacket(C.erp.GetMoveStock(admin, u"(DepotName = '总仓')"_s, QString()))->RecordCount(), 0);
    // Goods in transit answer a condition on their first supplier.
    EXPECT_EQ(
        test::faultText([&] { C.erp.GetOnWayStock(admin, u"(FirstPartnerName like '%a%')"_s, QString()); }),
        u"<no fault>"_s);

    // Stock carries its product's age ceiling, 0 without one (the history gives its phones one).
    const QString product =
        Db().scalar(u"SELECT ProductId FROM StockIn s WHERE CompanyCode = ? AND InRemainQuantity > 0 AND NOT "
                    "EXISTS (SELECT 1 FROM PeriodAlert a WHERE a.CompanyCode = s.CompanyCode AND "
                    "a.ProductId = s.ProductId) ORDER BY Id LIMIT 1"_s,
                    {dc::CompanyCode})
            .toString();
    auto before = test::openPacket(C.erp.GetInStock(admin, u"(ProductId = '%1')"_s.arg(product), QString()));
    ASSERT_GT(before->RecordCount(), 0);
    EXPECT_EQ(before->FieldByName(u"HighPeriod"_s)->AsInteger(), 0);
    Db().exec(u"INSERT INTO PeriodAlert (CompanyCode, ProductId, HighPeriod) VALUES (?, ?, 45)"_s,
              {dc::CompanyCode, product});
    auto after = test::openPacket(C.erp.GetInStock(admin, u"(ProductId = '%1')"_s.arg(product), QString()));
    EXPECT_EQ(after->FieldByName(u"HighPeriod"_s)->AsInteger(), 45);
}

namespace {

// The till's look-up of a scanned code ("this code, in stock, in this shop") and a code's trail
// read the code's index, not every record of the shop, also while the statistics do not tell
// (they are taken at start; a shop's stock grows after).
TEST_F(StockViews, AScannedCodeIsFoundByItsIndexWhateverElseTheFilterNames) {
    Db().execScript(u"DELETE FROM sqlite_stat1 WHERE tbl = 'StockIn'; ANALYZE sqlite_schema;"_s);
    const QString wheres[] = {
        u"(\"UniqueCode\" = ?) AND (\"InRemainQuantity\" > 0) AND (\"NodeId\" = ? COLLATE NOCASE)"_s,
        u"(\"NodeId\" = ? COLLATE NOCASE) AND (\"InRemainQuantity\" > 0) AND (\"UniqueCode\" = ?)"_s,
        u"(\"UniqueCode\" = ?)"_s,
    };
    for (const QString& where : wheres) {
        server::Statement st(
            Db(), u"EXPLAIN QUERY PLAN SELECT * FROM vInStock WHERE (\"CompanyCode\" = ?) AND "_s + where);
        QString plan;
        while (st.next())
            plan += st.text(3) + u'\n';
        EXPECT_TRUE(plan.contains(u"USING INDEX StockInByCode (CompanyCode=? AND UniqueCode=?"_s) ||
                    plan.contains(u"USING COVERING INDEX StockInByCode (CompanyCode=? AND UniqueCode=?"_s))
            << where.toStdString() << "\n"
            << plan.toStdString();
    }
}

} // namespace

// A filter naming one code and nothing else reads that code's records in every shop (its
// history), however it is written; a filter naming more keeps to the caller's shops.
TEST_F(StockViews, OneCodeIsTracedInEveryShopOnlyWhenTheFilterNamesItAlone) {
    // The 赛格店 assistant: his shop holds nothing; the code lies in the head office's.
    const QString seg = C.login(dc::SegAssistant, test::SegPassword);
    const QString code =
        Db().scalar(
                u"SELECT UniqueCode FROM StockIn WHERE CompanyCode = ? AND NodeId = ? AND UniqueCode <> '' "
                "ORDER BY Id LIMIT 1"_s,
                {dc::CompanyCode, dc::RootNodeId})
            .toString();
    ASSERT_FALSE(code.isEmpty());
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    const QSet<QString> everyShop =
        Shops(C.erp.GetInStock(admin, u"(UniqueCode = '%1')"_s.arg(code), QString()));
    ASSERT_TRUE(everyShop.contains(dc::RootNodeName));
    const struct {
        QString filter;
        bool traced;
    } cases[] = {
        {u"(UniqueCode = '%1')"_s, true},
        {u" \t( uniquecode='%1' ) \n"_s, true},
        {u"(UNIQUECODE   =   '%1')"_s, true},
        {u"(UniqueCode = '%1') and (InRemainQuantity > -1)"_s, false},
        {u"(UniqueCode = '%1') or (UniqueCode = 'none')"_s, false},
        {u"(UniqueCode <> '%1')"_s, false},
        {u"(AuxCode <> '%1')"_s, false},
    };
    for (const auto& c : cases) {
        const QString filter = c.filter.arg(code);
        EXPECT_EQ(Shops(C.erp.GetInStock(seg, filter, QString())), c.traced ? everyShop : QSet<QString>())
            << filter.toStdString();
    }
}

// A scan's plan is kept for its session while the data stay as they were: callers of other shops
// scanning alike keep to their own shops, a right given meanwhile counts at the next scan, and a
// filter naming one code alone still reads that code in every shop.
TEST_F(StockViews, AKeptScanPlanKeepsToEachCallersShopsAndFollowsARightGiven) {
    const QString product =
        Db().scalar(u"SELECT ProductId FROM Product WHERE CompanyCode = ? AND HasUniqueCode = '有唯一码' "
                    "ORDER BY ProductId LIMIT 1"_s,
                    {dc::CompanyCode})
            .toString();
    const QString rootCode = u"861111111111111"_s, walkCode = u"862222222222222"_s;
    for (const auto& [node, code] : {std::pair{dc::RootNodeId, rootCode}, {dc::WalkNodeId, walkCode}}) {
        PutInStock(node, product, code, u"CGRK-T2"_s);
    }
    const QString walk = C.login(dc::ShopAssistant, test::ShopPassword);
    const QString seg = C.login(dc::SegAssistant, test::SegPassword);
    const auto found = [&](const QString& login, const QString& code, bool alone = false) {
        const QString filter = alone ? u"(UniqueCode = '%1')"_s.arg(code)
                                     : u"(UniqueCode = '%1') and (InRemainQuantity > 0)"_s.arg(code);
        auto rows = test::openPacket(C.erp.GetInStock(login, filter, u"UniqueCode, NodeId"_s));
        return rows->RecordCount() == 1 && rows->FieldByName(u"UniqueCode"_s)->AsString() == code;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(found(walk, walkCode));
        EXPECT_FALSE(found(seg, walkCode));
        EXPECT_FALSE(found(walk, rootCode));
        EXPECT_FALSE(found(seg, rootCode));
        EXPECT_TRUE(found(walk, rootCode, true)) << "one code alone is traced in every shop";
    }
    Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
              "VALUES (?, ?, '其它门店库存', 1)"_s,
              {dc::CompanyCode, dc::SegAssistant});
    EXPECT_TRUE(found(seg, rootCode));
    EXPECT_TRUE(found(seg, walkCode));
    EXPECT_FALSE(found(walk, rootCode));
}

// The till's scans share one filter but for the code: each scan answers its own code's record
// (never the one scanned before), in whichever shop the filter names, a code of letters whatever
// its case, and a text of digits read as a number or a month where the filter compares it so.
TEST_F(StockViews, EachScanOfOneFilterFindsItsOwnCode) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    const QString product =
        Db().scalar(u"SELECT ProductId FROM Product WHERE CompanyCode = ? AND HasUniqueCode = '有唯一码' "
                    "ORDER BY ProductId LIMIT 1"_s,
                    {dc::CompanyCode})
            .toString();
    // Codes put into stock beside the demo's: one of letters in the head office, two of digits
    // in another shop.
    const QString shop =
        Db().scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? AND "
                    "AddressBookType = '下属门店' AND AddressBookId <> ? ORDER BY AddressBookId LIMIT 1"_s,
                    {dc::CompanyCode, dc::RootNodeId})
            .toString();
    ASSERT_FALSE(shop.isEmpty());
    for (const auto& [node, code] : {std::pair{dc::RootNodeId, u"SnAbC0012"_s},
                                     {shop, u"861234567890123"_s},
                                     {shop, u"861234567890124"_s}}) {
        PutInStock(node, product, code, u"CGRK-T1"_s);
    }
    struct Record {
        QString code, node;
    };
    std::vector<Record> stock;
    {
        server::Statement st(Db(), u"SELECT UniqueCode, NodeId FROM StockIn WHERE CompanyCode = ? AND "
                                   "UniqueCode <> '' AND InRemainQuantity > 0 ORDER BY NodeId, Id"_s);
        st.bind(dc::CompanyCode);
        while (st.next())
            stock.push_back({st.text(0), st.text(1)});
    }
    QSet<QString> nodes;
    for (const Record& r : stock)
        nodes << r.node;
    ASSERT_GE(nodes.size(), 2) << "codes in stock in more than one shop";
    const auto codes = [&](const QString& filter) {
        auto rows = test::openPacket(C.erp.GetInStock(admin, filter, u"UniqueCode, NodeId"_s));
        QStringList out;
        for (rows->First(); !rows->Eof(); rows->Next())
            out << rows->FieldByName(u"UniqueCode"_s)->AsString();
        return out;
    };
    const auto scan = [](const QString& code, const QString& node) {
        return u"(UniqueCode = '%1') and (InRemainQuantity > 0) and (NodeId = '%2')"_s.arg(code, node);
    };
    // Every code in turn, each twice, the shops alternating; a code asked in the wrong shop and
    // one never stocked answer nothing.
    int asked = 0;
    for (int round = 0; round < 2; ++round)
        for (size_t i = round; i < stock.size() && asked < 60; i += 3, ++asked) {
            const Record& r = stock[i];
            EXPECT_EQ(codes(scan(r.code, r.node)), QStringList{r.code}) << r.code.toStdString();
            for (const QString& other : nodes) {
                if (other != r.node) {
                    EXPECT_TRUE(codes(scan(r.code, other)).isEmpty()) << r.code.toStdString();
                }
            }
        }
    EXPECT_TRUE(codes(scan(u"000000000000000"_s, dc::RootNodeId)).isEmpty());
    for (const QString& written : {u"SnAbC0012"_s, u"SNABC0012"_s, u"snabc0012"_s})
        EXPECT_EQ(codes(scan(written, dc::RootNodeId)), QStringList{u"SnAbC0012"_s}) << written.toStdString();
    // Digits that a compare reads as a number (a month, a quantity) are read so, whichever digits.
    for (const char* month : {"1", "01", "12", "5"}) {
        const QString filter =
            u"(Month(InBillDate) = '%1') and (NodeId = '%2')"_s.arg(QLatin1String(month), dc::RootNodeId);
        const qlonglong expected =
            Db().scalar(u"SELECT COUNT(*) FROM StockIn WHERE CompanyCode = ? AND NodeId = ? AND "
                        "CAST(strftime('%m', InBillDate) AS INTEGER) = ?"_s,
                        {dc::CompanyCode, dc::RootNodeId, QString::fromLatin1(month).toLongLong()})
                .toLongLong();
        EXPECT_EQ(codes(filter).size(), expected) << month;
    }
}

// A mean of money is money, as the sum and the maximum are: each shop's mean of its stock's cost
// and assessed prices, read against the rows themselves, and one code's mean its own price.
TEST_F(StockViews, TheMeanOfMoneyIsMoneyInEveryShop) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    const QString stocked = u"(InRemainQuantity > 0)"_s;
    auto rows = test::openPacket(C.erp.GetInStock(admin, stocked, QString()));
    const QStringList columns{u"FirstInPrice"_s, u"InPrice"_s, u"FirstInRemainTotal"_s};
    struct Sums {
        std::vector<qint64> raw = std::vector<qint64>(3);
        int count = 0;
    };
    QMap<QString, Sums> byShop;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        Sums& s = byShop[rows->FieldByName(u"NodeName"_s)->AsString()];
        for (int i = 0; i < columns.size(); ++i)
            s.raw[size_t(i)] += rows->FieldByName(columns[i])->AsCurrency().raw();
        ++s.count;
    }
    ASSERT_GE(byShop.size(), 2);

    auto means = test::openPacket(C.erp.GetInStock(
        admin, stocked, u"NodeName;Avg(FirstInPrice);Avg(InPrice);Avg(FirstInRemainTotal)"_s));
    ASSERT_EQ(means->RecordCount(), byShop.size());
    for (means->First(); !means->Eof(); means->Next()) {
        const QString shop = means->FieldByName(u"NodeName"_s)->AsString();
        ASSERT_TRUE(byShop.contains(shop)) << shop.toStdString();
        const Sums& s = byShop[shop];
        for (int i = 0; i < columns.size(); ++i)
            EXPECT_NEAR(means->FieldByName(columns[i])->AsCurrency().toDouble(),
                        double(s.raw[size_t(i)]) / s.count / 10000.0, 0.0001)
                << shop.toStdString() << ' ' << columns[i].toStdString();
    }

    // One code bought at 3456.78: its mean is its price.
    const QString code =
        Db().scalar(u"SELECT UniqueCode FROM StockIn WHERE CompanyCode = ? AND UniqueCode <> '' AND "
                    "InRemainQuantity > 0 ORDER BY Id LIMIT 1"_s,
                    {dc::CompanyCode})
            .toString();
    ASSERT_FALSE(code.isEmpty());
    Db().exec(u"UPDATE StockIn SET FirstInPrice = 34567800 WHERE CompanyCode = ? AND UniqueCode = ?"_s,
              {dc::CompanyCode, code});
    auto one = test::openPacket(
        C.erp.GetInStock(admin, u"(UniqueCode = '%1') and (InRemainQuantity > 0)"_s.arg(code),
                         u"Avg(FirstInPrice);Sum(FirstInPrice);Max(FirstInPrice)"_s));
    ASSERT_EQ(one->RecordCount(), 1);
    for (const QString& name : {u"FirstInPrice"_s, u"FirstInPrice_2"_s, u"FirstInPrice_3"_s})
        EXPECT_EQ(one->FieldByName(name)->AsCurrency(), Currency::fromDouble(3456.78)) << name.toStdString();
}
