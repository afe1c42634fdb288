// The demo company's data keeps the rules a user's data is held to: the commission bands end where
// the server's own rule ends them, goods moved between shops keep their additional codes, the
// members' ledgers hold only what approved bills booked, a product's name says its brand once and
// reads its model apart from its colour, today's bills were made by the time the history was
// seeded, no follower was seen after the demo was made, and its purchases are assessed at the
// company's markups.

#include "core/Global.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoHistory.h"
#include "server/DemoMembers.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dmb = kvo::server::demo_members;

class DemoData : public ::testing::Test {
protected:
    static server::ServerOptions withHistory() {
        server::ServerOptions o = test::demoServerOptions();
        o.demoHistoryDays = 30;
        return o;
    }
    QStringList Column(const QString& sql) {
        QStringList out;
        server::Statement st(Server->db(), sql);
        while (st.next())
            out << st.text(0);
        return out;
    }
    // The first row the query answers, as texts; empty when it answers none.
    QStringList FirstRow(const QString& sql, const std::vector<QVariant>& args) {
        server::Statement st(Server->db(), sql);
        st.bindAll(args);
        QStringList out;
        if (st.next())
            for (int i = 0; i < st.columnCount(); ++i)
                out << st.text(i);
        return out;
    }
    test::DemoServer Server{withHistory()};
    test::ServerClient C{*Server};
};

TEST_F(DemoData, CommissionBandsEndWhereTheServerEndsAUsersBands) {
    const QString id = C.login(dc::Admin, test::AdminPassword);
    auto bands = test::openPacket(C.erp.GetCommissionProfit(id));
    ASSERT_EQ(bands->RecordCount(), 2);
    QStringList ends;
    for (bands->First(); !bands->Eof(); bands->Next())
        ends << bands->FieldByName(u"FromProfit"_s)->AsCurrency().toString(2) + u".."_s +
                    bands->FieldByName(u"ToProfit"_s)->AsCurrency().toString(2);
    EXPECT_EQ(ends, (QStringList{u"0.00..499.99"_s, u"500.00..9999999.00"_s}));
}

TEST_F(DemoData, GoodsTransferredBetweenShopsArriveWithTheirAdditionalCodes) {
    // Every receipt of a transfer against the issue that sent it: the same code, the same
    // additional code, and one where the product asks for one.
    const QStringList receipts =
        Column(u"SELECT i.UniqueCode || '|' || i.AuxCode || '|' || o.AuxCode || '|' || p.HasAuxCode "
               "FROM StockIn i JOIN StockOut o ON o.CompanyCode = i.CompanyCode "
               "AND o.OutSerialNo = i.InSerialNo AND o.UniqueCode = i.UniqueCode "
               "JOIN Product p ON p.CompanyCode = i.CompanyCode AND p.ProductId = i.ProductId "
               "WHERE i.CompanyCode = '10000' AND i.InBillType = '外部调拨单' AND i.UniqueCode <> ''"_s);
    ASSERT_FALSE(receipts.isEmpty());
    int withAux = 0;
    for (const QString& r : receipts) {
        const QStringList f = r.split(u'|');
        EXPECT_EQ(f[1], f[2]) << r.toStdString();
        if (f[3] == u"有附加码") {
            ++withAux;
            EXPECT_FALSE(f[1].isEmpty()) << r.toStdString();
        }
    }
    EXPECT_GT(withAux, 0) << "the month moved goods that carry additional codes";
}

// Every row of the members' savings and bonus ledgers is one an approved bill of the demo booked,
// as its approval books it: the bill of the row's type and number exists, names the member, is of
// the row's shop and date, and the row's amount is the bill's (its line's, the sale's credit, the
// sale's rebate under the company's rule). And every approved member bill's line was booked.
TEST_F(DemoData, EveryMemberLedgerRowIsWhatAnApprovedBillOfTheDemoBooked) {
    QStringList wrong;
    std::map<QString, int> seen;
    // The row's shop, date and amount against the bill's (shop, date, state, amount).
    auto compare = [&](const QString& row, const QStringList& bill, const QString& node, const QString& date,
                       qint64 amount, qint64 expected) {
        if (bill.isEmpty())
            wrong << row + u": no such bill of the member"_s;
        else if (bill[0] != node || bill[1] != date || bill[2] != u"已完成" || amount != expected)
            wrong << row + u": "_s + bill.join(u' ') + u" books "_s + QString::number(expected);
    };

    server::Statement funds(Server->db(),
                            u"SELECT MemberId, BillType, SerialNo, BillDate, NodeId, Funds, Remark "
                            "FROM MemberFunds WHERE CompanyCode = '10000'"_s);
    while (funds.next()) {
        const QString member = funds.text(0), type = funds.text(1), no = funds.text(2);
        const QString row = type + u' ' + no + u' ' + funds.text(6);
        QStringList bill;
        qint64 expected = 0;
        if (type == u"会员缴费单" || type == u"会员退款单") {
            bill = FirstRow(
                u"SELECT b.NodeId, b.BillDate, b.State, l.Funds FROM FundsAdjust b JOIN FundsAdjustDtl l "
                "ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo WHERE b.CompanyCode = "
                "'10000' AND b.SerialNo = ? AND b.BillType = ? AND l.MemberId = ?"_s,
                {no, type, member});
            expected = bill.value(3).toLongLong() * (type == u"会员退款单" ? -1 : 1);
        } else if (type == u"零售出库单" && funds.text(6) == u"赊欠") {
            bill =
                FirstRow(u"SELECT NodeId, BillDate, State, Debt FROM Retail WHERE CompanyCode = '10000' AND "
                         "SerialNo = ? AND BillType = ? AND MemberId = ?"_s,
                         {no, type, member});
            expected = -bill.value(3).toLongLong();
        }
        ++seen[type + u' ' + funds.text(6)];
        compare(row, bill, funds.text(4), funds.text(3), funds.integer(5), expected);
    }

    const QStringList rule =
        FirstRow(u"SELECT SelfRebate, ParentRebate FROM MemberBonusRule WHERE CompanyCode = '10000'"_s, {});
    server::Statement bonuse(
        Server->db(), u"SELECT MemberId, BillType, SerialNo, BillDate, NodeId, Bonuse, Source, SubMemberId "
                      "FROM MemberBonuse WHERE CompanyCode = '10000'"_s);
    while (bonuse.next()) {
        const QString member = bonuse.text(0), type = bonuse.text(1), no = bonuse.text(2),
                      source = bonuse.text(6);
        const QString row = type + u' ' + no + u' ' + source;
        QStringList bill;
        qint64 expected = 0;
        if (type == u"奖励金调整单") {
            bill = FirstRow(
                u"SELECT b.NodeId, b.BillDate, b.State, l.Bonuse FROM BonuseAdjust b JOIN BonuseAdjustDtl "
                "l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo WHERE b.CompanyCode = "
                "'10000' AND b.SerialNo = ? AND b.BillType = ? AND l.MemberId = ?"_s,
                {no, type, member});
            expected = bill.value(3).toLongLong();
        } else if ((type == u"零售出库单" || type == u"零售退货入库单") &&
                   (source == u"消费奖励" || source == u"下级会员消费")) {
            // The introducer's share names the buyer; the buyer's own names nobody.
            const bool parent = source == u"下级会员消费";
            bill = FirstRow(
                u"SELECT r.NodeId, r.BillDate, r.State, r.Total, (SELECT f.ParentMemberId FROM WeiXinFans f "
                "WHERE f.CompanyCode = r.CompanyCode AND f.MemberId = r.MemberId AND f.ParentMemberId "
                "IS NOT NULL) FROM Retail r WHERE r.CompanyCode = '10000' AND r.SerialNo = ? AND "
                "r.BillType = ? AND r.MemberId = ?"_s,
                {no, type, parent ? bonuse.text(7) : member});
            if (!bill.isEmpty() && parent != (bill[4] == member)) bill.clear();
            // The rule's share of the sale's assessed gross profit as the sales report has it;
            // nothing at a loss. A return takes back what the sale of its code earned (the demo
            // brings back a phone sold alone on its bill): the code's last till issue before the
            // return received it.
            const bool back = type == u"零售退货入库单";
            const int sign = back ? -1 : 1;
            const QString earner =
                back ? FirstRow(
                           u"SELECT o.OutSerialNo FROM RetailDtl d JOIN StockIn r ON r.CompanyCode = "
                           "d.CompanyCode AND r.InSerialNo = d.SerialNo AND r.UniqueCode = d.UniqueCode "
                           "JOIN StockOut o ON o.CompanyCode = r.CompanyCode AND o.UniqueCode = r.UniqueCode "
                           "AND o.OutBillType = '零售出库单' AND o.InId < r.Id WHERE d.CompanyCode = '10000' "
                           "AND d.SerialNo = ? ORDER BY o.Id DESC LIMIT 1"_s,
                           {no})
                           .value(0)
                     : no;
            const Currency profit = Currency::fromRaw(
                FirstRow(u"SELECT COALESCE(SUM(InProfitTotal), 0) FROM vSalesStock WHERE "
                         "CompanyCode = '10000' AND SerialNo = ? AND BillType = '零售出库单'"_s,
                         {earner})
                    .value(0)
                    .toLongLong());
            const Currency share = Currency::fromRaw(rule.value(parent ? 1 : 0).toLongLong());
            expected =
                profit > Currency() ? ((profit * share).rounded(2) * Currency::fromInt(sign)).raw() : 0;
        }
        ++seen[type + u' ' + source];
        compare(row, bill, bonuse.text(4), bonuse.text(3), bonuse.integer(5), expected);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size()
                                 << " rows, first: " << wrong.mid(0, 5).join(u'\n').toStdString();

    // Each kind the demo books is there: deposits, refunds, bonus given, a sale on credit (the member
    // who owes), the sales' rebates, an introducer's share and a rebate a return took back.
    for (const char* kind :
         {"会员缴费单 预存储蓄金", "会员退款单 ", "奖励金调整单 奖励金调整", "零售出库单 赊欠",
          "零售出库单 消费奖励", "零售出库单 下级会员消费", "零售退货入库单 消费奖励"})
        EXPECT_GT(seen[QString::fromUtf8(kind)], 0) << kind;
    // And every member's sale that made an assessed profit earned its rebate.
    EXPECT_EQ(
        Column(u"SELECT COUNT(*) FROM Retail r WHERE r.CompanyCode = '10000' AND r.MemberId IS NOT NULL "
               "AND r.State = '已完成' AND r.BillType = '零售出库单' AND (SELECT SUM(s.InProfitTotal) FROM "
               "vSalesStock s WHERE s.CompanyCode = r.CompanyCode AND s.SerialNo = r.SerialNo) > 0"_s),
        QStringList{QString::number(seen[u"零售出库单 消费奖励"_s])});
    EXPECT_FALSE(
        FirstRow(
            u"SELECT 1 FROM MemberFunds f JOIN Member m ON m.CompanyCode = f.CompanyCode AND "
            "m.MemberId = f.MemberId WHERE f.CompanyCode = '10000' AND m.Mobile = ? AND f.Remark = '赊欠'"_s,
            {dmb::OwingMobile})
            .isEmpty());

    // The other way round: every line of an approved member bill booked its row.
    EXPECT_EQ(
        Column(u"SELECT COUNT(*) FROM FundsAdjust b JOIN FundsAdjustDtl l ON l.CompanyCode = b.CompanyCode "
               "AND l.SerialNo = b.SerialNo WHERE b.CompanyCode = '10000' AND b.State = '已完成'"_s),
        Column(u"SELECT COUNT(*) FROM MemberFunds WHERE CompanyCode = '10000' AND BillType IN ('会员缴费单', "
               "'会员退款单')"_s));
    EXPECT_EQ(
        Column(u"SELECT COUNT(*) FROM BonuseAdjust b JOIN BonuseAdjustDtl l ON l.CompanyCode = b.CompanyCode "
               "AND l.SerialNo = b.SerialNo WHERE b.CompanyCode = '10000' AND b.State = '已完成'"_s),
        Column(
            u"SELECT COUNT(*) FROM MemberBonuse WHERE CompanyCode = '10000' AND BillType = '奖励金调整单'"_s));
}

// The full name is the brand and the model: no model of the demo repeats its brand ("小米小米14").
TEST(DemoDataNames, AProductsNameSaysItsBrandOnce) {
    test::DemoServer server;
    QStringList repeated;
    for (const char* table : {"Product", "VirtualProduct"}) {
        server::Statement st(
            server->db(),
            u"SELECT ShopProductName FROM %1 WHERE CompanyCode = '10000' AND "
            "substr(ProductName, 1, length(ProductBrand)) = ProductBrand"_s.arg(QString::fromLatin1(table)));
        while (st.next())
            repeated << st.text(0);
    }
    EXPECT_EQ(repeated, QStringList());
    for (const char* known : {"小米14黑色(12G+256G)", "荣耀100亮黑色(12G+256G)", "小米平板6黑色(8G+128G)"})
        EXPECT_TRUE(
            server->db()
                .scalar(u"SELECT 1 FROM Product WHERE CompanyCode = '10000' AND ShopProductName = ?"_s,
                        {QString::fromUtf8(known)})
                .isValid())
            << known;
}

// A model and its colour read apart in the full name, which joins them without a separator: no
// model of the demo ending in a digit or a Latin letter has a colour beginning with one
// ("华为nova 12" and "12号色" would read "nova 1212号色").
TEST(DemoDataNames, AModelAndItsColourReadApartInTheFullName) {
    test::DemoServer server;
    server::Statement st(server->db(), u"SELECT ShopProductName FROM Product WHERE CompanyCode = '10000' AND "
                                       "substr(ProductName, -1) GLOB '[0-9A-Za-z]' AND "
                                       "substr(ProductColor, 1, 1) GLOB '[0-9A-Za-z]'"_s);
    QStringList joined;
    while (st.next())
        joined << st.text(0);
    EXPECT_EQ(joined, QStringList());
}

// The WeChat followers of the demo followed after they registered and were last seen since, both
// by the time the demo was made: no time of theirs lies after it.
TEST(DemoDataClock, NoFollowerFollowedOrWasSeenAfterTheDemoWasMade) {
    test::DemoServer server;
    const QString by = server::dbDateTimeText(QDateTime::currentDateTime());
    server::Statement st(
        server->db(),
        u"SELECT COUNT(*), "
        "SUM(f.SubscribeTime > ?), SUM(f.LastActiveTime > ?), "
        "SUM(substr(f.SubscribeTime, 1, 10) < substr(m.RegisterDate, 1, 10)), "
        "SUM(f.LastActiveTime < f.SubscribeTime), COUNT(DISTINCT substr(f.LastActiveTime, 1, 10)) "
        "FROM WeiXinFans f JOIN Member m ON m.CompanyCode = f.CompanyCode AND m.MemberId = f.MemberId "
        "WHERE f.CompanyCode = '10000'"_s);
    st.bindAll({by, by});
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.integer(0), 751) << "followers";
    EXPECT_EQ(st.integer(1), 0) << "followed after " << by.toStdString();
    EXPECT_EQ(st.integer(2), 0) << "last seen after " << by.toStdString();
    EXPECT_EQ(st.integer(3), 0) << "followed before registering";
    EXPECT_EQ(st.integer(4), 0) << "last seen before following";
    EXPECT_GT(st.integer(5), 300) << "days the followers were last seen on";
}

// Seeded early in the morning, the history's bills of today are made by then, in the order of the
// day's plan: every time a row the seeding wrote holds for today is at or before its clock, in local
// time as the server keeps and answers times.
TEST(DemoDataClock, TodaysBillsAreMadeByTheTimeTheHistoryIsSeeded) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 0;
    test::DemoServer server(o);
    server::ServerDb& db = server->db();
    // Every column of times, and the rows its table held before the history.
    struct TimeColumn {
        QString table, column;
        qint64 before = 0;
    };
    std::vector<TimeColumn> columns;
    {
        server::Statement st(db, u"SELECT m.name, c.name FROM sqlite_master m, pragma_table_info(m.name) c "
                                 "WHERE m.type = 'table' AND c.type = 'DATETIME' "
                                 "AND m.sql NOT LIKE '%WITHOUT ROWID%'"_s);
        while (st.next())
            columns.push_back({st.text(0), st.text(1)});
    }
    ASSERT_GT(columns.size(), 20u);
    for (TimeColumn& c : columns)
        c.before = db.scalar(u"SELECT COALESCE(MAX(rowid), 0) FROM \"%1\""_s.arg(c.table)).toLongLong();

    const QDateTime clock(QDate::currentDate(), QTime(6, 0));
    server::demo_history::EnsureSeeded(db, dc::CompanyCode, 30, clock);
    const QString today = clock.date().toString(u"yyyy-MM-dd"_s);
    const QString by = server::dbDateTimeText(clock);
    QStringList late;
    int todays = 0;
    for (const TimeColumn& c : columns) {
        server::Statement st(db, u"SELECT COUNT(*), MAX(\"%2\") FROM \"%1\" WHERE rowid > ? AND "
                                 "substr(\"%2\", 1, 10) = ?"_s.arg(c.table, c.column));
        st.bindAll({c.before, today});
        if (!st.next()) continue;
        todays += int(st.integer(0));
        if (st.integer(0) > 0 && st.text(1) > by) late << c.table + u'.' + c.column + u' ' + st.text(1);
    }
    EXPECT_EQ(late, QStringList()) << "seeded at " << by.toStdString();
    EXPECT_GT(todays, 20) << "the history has bills of today";
    // The day's stock records keep the order their bills were made in.
    EXPECT_GT(db.scalar(u"SELECT COUNT(*) FROM StockIn WHERE CompanyCode = '10000' AND "
                        "substr(AppendTime, 1, 10) = ?"_s,
                        {today})
                  .toInt(),
              1);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM StockIn a JOIN StockIn b ON b.CompanyCode = a.CompanyCode "
                        "AND b.Id > a.Id WHERE a.CompanyCode = '10000' AND substr(a.AppendTime, 1, 10) = ? "
                        "AND substr(b.AppendTime, 1, 10) = ? AND b.AppendTime < a.AppendTime"_s,
                        {today, today})
                  .toInt(),
              0);
}

// The demo's till bills are recorded as an approval records them: the lines of every sale to a
// member have their rows, adding up to the rebates its ledger rows booked, and every return took
// back of them exactly what its own ledger rows booked.
TEST_F(DemoData, TheTillRebatesAreRecordedLineByLineAsTheLedgerBookedThem) {
    const QString booked =
        u"COALESCE((SELECT SUM(b.Bonuse) FROM MemberBonuse b WHERE b.CompanyCode = r.CompanyCode "
        "AND b.SerialNo = r.SerialNo AND b.BillType = r.BillType AND b.Source = '%1'), 0)"_s;
    EXPECT_EQ(
        Column(u"SELECT r.SerialNo FROM Retail r WHERE r.CompanyCode = '10000' AND r.BillType = '零售出库单' "
               "AND r.State = '已完成' AND r.MemberId IS NOT NULL AND ("
               "(SELECT COUNT(*) FROM RetailDtl d WHERE d.CompanyCode = r.CompanyCode AND d.SerialNo = "
               "r.SerialNo) <> (SELECT COUNT(*) FROM RetailRebate x WHERE x.CompanyCode = r.CompanyCode "
               "AND x.SerialNo = r.SerialNo AND x.MemberId = r.MemberId) "
               "OR (SELECT SUM(x.Rebate) FROM RetailRebate x WHERE x.CompanyCode = r.CompanyCode "
               "AND x.SerialNo = r.SerialNo) <> "_s +
               booked.arg(u"消费奖励"_s) +
               u" OR (SELECT SUM(x.ParentRebate) FROM RetailRebate x WHERE x.CompanyCode = r.CompanyCode "
               "AND x.SerialNo = r.SerialNo) <> "_s +
               booked.arg(u"下级会员消费"_s) + u")"_s),
        QStringList());
    EXPECT_EQ(
        Column(u"SELECT r.SerialNo FROM Retail r WHERE r.CompanyCode = '10000' AND r.BillType = "
               u"'零售退货入库单' "
               "AND (COALESCE((SELECT SUM(k.Rebate) FROM RetailRebateBack k WHERE k.CompanyCode = "
               "r.CompanyCode AND k.SerialNo = r.SerialNo), 0) <> -"_s +
               booked.arg(u"消费奖励"_s) +
               u" OR COALESCE((SELECT SUM(k.ParentRebate) FROM RetailRebateBack k WHERE k.CompanyCode = "
               "r.CompanyCode AND k.SerialNo = r.SerialNo), 0) <> -"_s +
               booked.arg(u"下级会员消费"_s) + u")"_s),
        QStringList());
    EXPECT_NE(Column(u"SELECT COUNT(*) FROM RetailRebateBack WHERE CompanyCode = '10000' AND Rebate > 0"_s),
              QStringList{u"0"_s});
}

// The history's purchases are assessed at the company's markups as an approval assesses them, and
// what is read from the assessment price follows: every member's sale earned the rule's share of
// its assessed profit as the sales report has it, which the markups made lower than the profit
// over cost.
TEST(DemoDataMarkups, TheHistorysPurchasesAreAssessedAtTheCompanysMarkups) {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 0;
    test::DemoServer server(o);
    server::ServerDb& db = server->db();
    // A markup of 1.00 to 7.00 on every product but every third.
    db.exec(u"INSERT INTO ProductInPrice (CompanyCode, ProductId, DiffPrice, ModifyUser, ModifyTime) "
            "SELECT CompanyCode, ProductId, (1 + rowid % 7) * 10000, 'admin', datetime('now') FROM Product "
            "WHERE CompanyCode = '10000' AND rowid % 3 <> 0"_s);
    server::demo_history::EnsureSeeded(db, dc::CompanyCode, 30);
    server::demo_members::SeedSalesBonuses(db, dc::CompanyCode);
    const auto count = [&](const QString& sql) { return db.scalar(sql).toInt(); };
    const QString purchases = u"FROM StockIn s LEFT JOIN ProductInPrice x ON x.CompanyCode = s.CompanyCode "
                              "AND x.ProductId = s.ProductId WHERE s.CompanyCode = '10000' "
                              "AND s.InBillType = '采购入库单'"_s;
    EXPECT_GT(count(u"SELECT COUNT(*) "_s + purchases + u" AND x.DiffPrice > 0"_s), 0);
    EXPECT_GT(count(u"SELECT COUNT(*) "_s + purchases + u" AND x.DiffPrice IS NULL"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) "_s + purchases +
                    u" AND s.InPrice <> s.FirstInPrice + "
                    "COALESCE(x.DiffPrice, 0)"_s),
              0);
    // Each member's sale: its 消费奖励 against the rule's share of the report's assessed profit.
    const QString profit = u"(SELECT SUM(v.%1) FROM vSalesStock v WHERE v.CompanyCode = r.CompanyCode "
                           "AND v.SerialNo = r.SerialNo)"_s;
    const QString sales =
        u" FROM Retail r JOIN MemberBonusRule u ON u.CompanyCode = r.CompanyCode "
        "WHERE r.CompanyCode = '10000' AND r.BillType = '零售出库单' AND r.State = '已完成' "
        "AND r.MemberId IS NOT NULL"_s;
    EXPECT_GT(count(u"SELECT COUNT(*)"_s + sales + u" AND "_s + profit.arg(u"InProfitTotal"_s) +
                    u" > 0 AND "_s + profit.arg(u"InProfitTotal"_s) + u" < "_s +
                    profit.arg(u"FirstInProfitTotal"_s)),
              0);
    server::Statement st(db, u"SELECT r.SerialNo, MAX("_s + profit.arg(u"InProfitTotal"_s) +
                                 u", 0), u.SelfRebate, COALESCE((SELECT SUM(b.Bonuse) FROM MemberBonuse b "
                                 "WHERE b.CompanyCode = r.CompanyCode AND b.SerialNo = r.SerialNo "
                                 "AND b.Source = '消费奖励'), 0)"_s +
                                 sales);
    QStringList wrong;
    int checked = 0;
    while (st.next()) {
        ++checked;
        const Currency due = (Currency::fromRaw(st.integer(1)) * Currency::fromRaw(st.integer(2))).rounded(2);
        if (due != Currency::fromRaw(st.integer(3)))
            wrong << st.text(0) + u' ' + due.toString(2) + u' ' +
                         Currency::fromRaw(st.integer(3)).toString(2);
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(wrong, QStringList());
}
