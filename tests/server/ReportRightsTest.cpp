// Report methods answer only a user who holds the report's right, and only the shops he reads
// (the members' histories excepted: a member's money is his in every shop): the raw SOAP call of
// a user without them gets a refusal or his own shops' rows, never the company's.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMembers.h"
#include "server/ServerDb.h"
#include "tests/server/BillClient.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;

namespace {

// The demo company with a few weeks of bills: members earn and spend bonus in the head office
// and the walking-street shop, and save in the head office.
server::ServerOptions reportServerOptions() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 20;
    return o;
}

} // namespace

class ReportRights : public ::testing::Test {
protected:
    // 赵强 is another shop's user without the reports' rights.
    void SetUp() override { test::OpenSegShop(*Server); }
    server::ServerDb& Db() { return Server->db(); }
    void SetBrowse(const QString& user, const QString& module, bool may) {
        Db().exec(
            u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND ModuleName = ?"_s,
            {dc::CompanyCode, user, module});
        Db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                  "VALUES (?, ?, ?, ?)"_s,
                  {dc::CompanyCode, user, module, may});
    }
    static QSet<QString> Shops(TClientDataSet& rows) {
        QSet<QString> shops;
        for (rows.First(); !rows.Eof(); rows.Next())
            shops << rows.FieldByName(u"NodeName"_s)->AsString();
        return shops;
    }

    test::DemoServer Server{reportServerOptions()};
    test::ServerClient C{*Server};
};

namespace {

using TReportCall = std::function<QVariant(IKvoErpWeb&, const QString& LoginId, const QString& Filter,
                                           const QString& SelectFields)>;

struct MemberHistory {
    const char* method;
    QString report; // the report's right
    QString amount;
    TReportCall call;
};

const MemberHistory Histories[] = {
    {"GetBonuseHistory", u"会员奖励金报表"_s, u"Bonuse"_s,
     [](IKvoErpWeb& e, const QString& id, const QString& filter, const QString& select) {
         return e.GetBonuseHistory(id, filter, select);
     }},
    {"GetFundsHistory", u"会员储蓄金报表"_s, u"Funds"_s,
     [](IKvoErpWeb& e, const QString& id, const QString& filter, const QString& select) {
         return e.GetFundsHistory(id, filter, select);
     }},
};

} // namespace

// The member histories name every member's mobile and amounts: the report's right (or the
// member right of the member card that shows them). A member's money is his in every shop, so
// whoever may read them reads his whole history, in rows and in sums.
TEST_F(ReportRights, MemberHistoriesNeedTheReportsRightAndAreTheMembersWholeHistories) {
    for (const MemberHistory& h : Histories) {
        SCOPED_TRACE(h.method);
        const QString admin = C.login(dc::Admin, test::AdminPassword);
        auto all = test::openPacket(h.call(C.erp, admin, QString(), QString()));
        ASSERT_TRUE(Shops(*all).contains(dc::RootNodeName));
        ASSERT_TRUE(Shops(*all).contains(dc::WalkNodeName));

        // 赵强 holds neither right: nothing, in the report's words.
        const QString zhao = C.login(dc::SegAssistant, test::SegPassword);
        EXPECT_EQ(test::faultText([&] { h.call(C.erp, zhao, QString(), QString()); }),
                  u"没有%1的权限"_s.arg(h.report));
        EXPECT_EQ(test::faultText([&] {
                      h.call(C.erp, zhao, QString(), u"Mobile, MemberName, Sum(%1)"_s.arg(h.amount));
                  }),
                  u"没有%1的权限"_s.arg(h.report));

        // 李明 of 步行街店 views members: every shop's movements, in rows and in sums.
        const QString li = C.login(dc::ShopAssistant, test::ShopPassword);
        auto own = test::openPacket(h.call(C.erp, li, QString(), QString()));
        EXPECT_EQ(own->RecordCount(), all->RecordCount());
        EXPECT_EQ(Shops(*own), Shops(*all));
        const QString sum = u"NodeName, Sum(%1)"_s.arg(h.amount);
        EXPECT_EQ(test::openPacket(h.call(C.erp, li, QString(), sum))->RecordCount(),
                  test::openPacket(h.call(C.erp, admin, QString(), sum))->RecordCount());

        // Without the member right only the report's right opens them, to the same rows.
        SetBrowse(dc::ShopAssistant, u"会员"_s, false);
        const QString li2 = C.login(dc::ShopAssistant, test::ShopPassword);
        EXPECT_EQ(test::faultText([&] { h.call(C.erp, li2, QString(), QString()); }),
                  u"没有%1的权限"_s.arg(h.report));
        SetBrowse(dc::ShopAssistant, h.report, true);
        const QString li3 = C.login(dc::ShopAssistant, test::ShopPassword);
        EXPECT_EQ(test::openPacket(h.call(C.erp, li3, QString(), QString()))->RecordCount(),
                  all->RecordCount());
        SetBrowse(dc::ShopAssistant, u"会员"_s, true);
        SetBrowse(dc::ShopAssistant, h.report, false);
    }
}

namespace {

// Per mobile, the sums of a ledger (MemberBonuse, MemberFunds) up to a day, in plain SQL.
std::map<QString, Currency> LedgerByMobile(server::ServerDb& db, const QString& table, const QString& amount,
                                           const QString& upTo) {
    std::map<QString, Currency> out;
    server::Statement st(
        db, u"SELECT m.Mobile, SUM(l.%2) FROM %1 l JOIN Member m ON m.CompanyCode = l.CompanyCode "
            "AND m.MemberId = l.MemberId WHERE l.CompanyCode = ? AND substr(l.BillDate, 1, 10) <= ? "
            "GROUP BY m.Mobile"_s.arg(table, amount));
    st.bindAll({dc::CompanyCode, upTo});
    while (st.next())
        out[st.text(0)] = Currency::fromRaw(st.integer(1));
    return out;
}

std::map<QString, Currency> ByMobile(TClientDataSet& rows, const QString& amount) {
    std::map<QString, Currency> out;
    for (rows.First(); !rows.Eof(); rows.Next())
        out[rows.FieldByName(u"Mobile"_s)->AsString()] += rows.FieldByName(amount)->AsBCD().toCurrency();
    return out;
}

} // namespace

// A member's bonus and savings before a day are what his ledger holds, whichever shop moved them
// and whoever reads them: the reports' opening balances (期初) and their sums to today are the
// members' whole balances, as the member page shows them.
TEST_F(ReportRights, TheMemberReportsBalancesAreWhatTheMembersHoldInEveryShop) {
    // 王丽 earns at both shops and saves at both; another member at the walking-street shop.
    const QString earlier = QDate::currentDate().addDays(-3).toString(u"yyyy-MM-dd"_s);
    const QString cut = QDate::currentDate().addDays(-2).toString(u"yyyy-MM-dd"_s);
    struct Row {
        const char* table;
        QString member, node, day;
        qint64 raw;
    } rows[] = {
        {"MemberBonuse", dm::KnownMemberId, dc::WalkNodeId, earlier, 120000},
        {"MemberBonuse", dm::KnownMemberId, dc::RootNodeId, earlier, 110000},
        {"MemberBonuse", dm::WalkMemberId, dc::WalkNodeId, earlier, 30000},
        {"MemberBonuse", dm::WalkMemberId, dc::RootNodeId, QDate::currentDate().toString(u"yyyy-MM-dd"_s),
         -10000},
        {"MemberFunds", dm::KnownMemberId, dc::RootNodeId, earlier, 7000000},
        {"MemberFunds", dm::KnownMemberId, dc::WalkNodeId, earlier, 1000000},
        {"MemberFunds", dm::WalkMemberId, dc::RootNodeId, earlier, -250000},
    };
    int n = 0;
    for (const Row& r : rows)
        Db().exec(
            u"INSERT INTO %1 (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, %2) "
            "VALUES (?, ?, '会员缴费单', ?, ?, ?, ?)"_s.arg(
                QString::fromLatin1(r.table),
                QString::fromLatin1(r.table) == u"MemberBonuse"_s ? u"Bonuse"_s : u"Funds"_s),
            {dc::CompanyCode, r.member, u"TEST-%1"_s.arg(++n), r.day + u" 00:00:00.000"_s, r.node, r.raw});
    SetBrowse(dc::SegAssistant, u"会员奖励金报表"_s, true);
    SetBrowse(dc::SegAssistant, u"会员储蓄金报表"_s, true);
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    auto members = test::openPacket(C.erp.GetMemberOverView(admin, QString(), QString()));
    for (const MemberHistory& h : Histories) {
        SCOPED_TRACE(h.method);
        const QString table = h.amount == u"Bonuse"_s ? u"MemberBonuse"_s : u"MemberFunds"_s;
        std::map<QString, Currency> held;
        for (members->First(); !members->Eof(); members->Next()) {
            const Currency figure = members->FieldByName(h.amount)->AsBCD().toCurrency();
            if (!figure.isZero()) held[members->FieldByName(u"Mobile"_s)->AsString()] = figure;
        }
        for (const auto& [user, password] : {std::pair{dc::Admin, test::AdminPassword},
                                             {dc::ShopAssistant, test::ShopPassword},
                                             {dc::SegAssistant, test::SegPassword}}) {
            SCOPED_TRACE(user.toStdString());
            const QString id = C.login(user, password);
            const QString select = u"Mobile, MemberName, Sum(%1)"_s.arg(h.amount);
            for (const QString& day : {cut, today}) {
                auto answer = test::openPacket(h.call(C.erp, id, u"(BillDate <= '%1')"_s.arg(day), select));
                EXPECT_EQ(ByMobile(*answer, h.amount), LedgerByMobile(Db(), table, h.amount, day))
                    << day.toStdString();
            }
            // Up to today: what the member page shows each member holding.
            std::map<QString, Currency> whole = ByMobile(
                *test::openPacket(h.call(C.erp, id, u"(BillDate <= '%1')"_s.arg(today), select)), h.amount);
            std::erase_if(whole, [](const auto& m) { return m.second.isZero(); });
            EXPECT_EQ(whole, held);
        }
    }
}

// The savings report's condition dialog offers the goods: a till bill's savings are shared out
// over its lines by their amounts, the shares adding up to the movement exactly; savings without
// goods (deposits, refunds) leave such a condition.
TEST_F(ReportRights, TheSavingsReportAnswersConditionsOnTheGoodsWithEachLinesShare) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    // Two lines of different types: 300.00 and 2 × 100.00; 137.33 paid with savings.
    server::Statement products(Db(), u"SELECT ProductId, ProductType FROM Product WHERE CompanyCode = ? "
                                     "GROUP BY ProductType ORDER BY ProductType LIMIT 2"_s);
    products.bind(dc::CompanyCode);
    QStringList ids, types;
    while (products.next()) {
        ids << products.text(0);
        types << products.text(1);
    }
    ASSERT_EQ(ids.size(), 2);
    const QString serial = u"LSCK-SHARE-1"_s, day = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    Db().exec(
        u"INSERT INTO Retail (CompanyCode, SerialNo, BillType, BillDate, NodeId, Total, Handler, State, "
        "MemberId) VALUES (?, ?, '零售出库单', ?, ?, 5000000, 'admin', '已完成', ?)"_s,
        {dc::CompanyCode, serial, day, dc::RootNodeId, dm::KnownMemberId});
    Db().exec(
        u"INSERT INTO RetailDtl (CompanyCode, SerialNo, ProductId, DepotId, Quantity, Price, UniqueCode) "
        "VALUES (?, ?, ?, ?, 1, 3000000, ''), (?, ?, ?, ?, 2, 1000000, '')"_s,
        {dc::CompanyCode, serial, ids[0], test::MainDepotId, dc::CompanyCode, serial, ids[1],
         test::MainDepotId});
    Db().exec(u"INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Funds) "
              "VALUES (?, ?, '零售出库单', ?, ?, ?, -1373300)"_s,
              {dc::CompanyCode, dm::KnownMemberId, serial, day, dc::RootNodeId});
    const auto funds = [&](const QString& filter, const QString& select) {
        return test::openPacket(C.erp.GetFundsHistory(admin, filter, select));
    };
    const auto total = [](TClientDataSet& rows) {
        Currency sum;
        for (rows.First(); !rows.Eof(); rows.Next())
            sum += rows.FieldByName(u"Funds"_s)->AsBCD().toCurrency();
        return sum;
    };
    // Each condition the dialog offers is answered.
    for (const char16_t* field : {u"ShopProductName", u"ProductType", u"ProductCode", u"ProductSubType"}) {
        SCOPED_TRACE(QString::fromUtf16(field).toStdString());
        auto shares = funds(
            u"(SerialNo = '%1') and (%2 Is Not Null)"_s.arg(serial, QString::fromUtf16(field)), QString());
        EXPECT_EQ(shares->RecordCount(), 2);
        EXPECT_EQ(total(*shares), Currency::fromRaw(-1373300));
    }
    auto first = funds(u"(SerialNo = '%1') and (ProductType = '%2')"_s.arg(serial, types[0]), QString());
    ASSERT_EQ(first->RecordCount(), 1);
    EXPECT_EQ(first->FieldByName(u"Funds"_s)->AsBCD().toCurrency(), Currency::fromRaw(-824000))
        << "3/5 of it, in cents";
    // A deposit has no goods: a condition on them leaves it out, the whole history keeps it.
    const QString deposits = u"(BillType = '会员缴费单') or (BillType = '会员退款单')"_s;
    EXPECT_GT(funds(deposits, QString())->RecordCount(), 0);
    EXPECT_EQ(funds(u"(%1) and (ProductType Is Not Null)"_s.arg(deposits), QString())->RecordCount(), 0);
    // Without a condition on the goods the movement is one row, as the ledger holds it.
    EXPECT_EQ(funds(u"(SerialNo = '%1')"_s.arg(serial), QString())->RecordCount(), 1);
}

// A bill's bonus or savings shared out over its lines goes in whole cents, each product's share
// adding up to the bill's movement: a report summing per product in cents never drifts a cent.
TEST_F(ReportRights, MemberMoneySharedOverABillsLinesGoesInCentsAndAddsUp) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    server::Statement products(Db(), u"SELECT ProductId, ShopProductName FROM Product WHERE CompanyCode = ? "
                                     "GROUP BY ShopProductName ORDER BY ShopProductName LIMIT 3"_s);
    products.bind(dc::CompanyCode);
    QStringList ids, names;
    while (products.next()) {
        ids << products.text(0);
        names << products.text(1);
    }
    ASSERT_EQ(ids.size(), 3);
    const QString day = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    struct Case {
        const char* what;
        QString ledger; // MemberBonuse or MemberFunds
        QString billType;
        const char16_t* movement;
        std::vector<const char16_t*> lines; // each line's amount, one product each
        QStringList shares;                 // the products' shares in the lines' order
    };
    const Case cases[] = {
        {"bonus paid over two lines",
         u"MemberBonuse"_s,
         u"零售出库单"_s,
         u"-10",
         {u"300", u"800"},
         {u"-2.73"_s, u"-7.27"_s}},
        {"savings paid over three equal lines",
         u"MemberFunds"_s,
         u"零售出库单"_s,
         u"-10",
         {u"100", u"100", u"100"},
         {u"-3.33"_s, u"-3.34"_s, u"-3.33"_s}},
        // A share on half a cent goes to the even cent, as every derived amount does.
        {"savings paid back over two lines, half a cent to the even one below",
         u"MemberFunds"_s,
         u"零售退货入库单"_s,
         u"0.05",
         {u"1", u"1"},
         {u"0.02"_s, u"0.03"_s}},
        {"bonus paid over two lines, half a cent to the even one below",
         u"MemberBonuse"_s,
         u"零售出库单"_s,
         u"-0.09",
         {u"5", u"5"},
         {u"-0.04"_s, u"-0.05"_s}},
        {"a rebate over two lines, half a cent to the even one above",
         u"MemberBonuse"_s,
         u"零售出库单"_s,
         u"0.07",
         {u"3", u"3"},
         {u"0.04"_s, u"0.03"_s}},
        {"a rebate over three lines",
         u"MemberBonuse"_s,
         u"零售出库单"_s,
         u"1.01",
         {u"10", u"20", u"70"},
         {u"0.10"_s, u"0.20"_s, u"0.71"_s}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString serial = u"LS-CENTS-%1"_s.arg(++n);
        Db().exec(
            u"INSERT INTO Retail (CompanyCode, SerialNo, BillType, BillDate, NodeId, Total, Handler, State, "
            "MemberId) VALUES (?, ?, ?, ?, ?, 0, 'admin', '已完成', ?)"_s,
            {dc::CompanyCode, serial, k.billType, day, dc::RootNodeId, dm::KnownMemberId});
        for (size_t l = 0; l < k.lines.size(); ++l)
            Db().exec(u"INSERT INTO RetailDtl (CompanyCode, SerialNo, ProductId, DepotId, Quantity, Price, "
                      "UniqueCode) VALUES (?, ?, ?, ?, 1, ?, '')"_s,
                      {dc::CompanyCode, serial, ids[int(l)], test::MainDepotId,
                       qlonglong(Currency::fromString(QStringView(k.lines[l]))->raw())});
        const Currency movement = *Currency::fromString(QStringView(k.movement));
        const bool bonus = k.ledger == u"MemberBonuse";
        Db().exec(u"INSERT INTO %1 (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, %2) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)"_s.arg(k.ledger, bonus ? u"Bonuse"_s : u"Funds"_s),
                  {dc::CompanyCode, dm::KnownMemberId, k.billType, serial, day, dc::RootNodeId,
                   qlonglong(movement.raw())});
        const QString amount = bonus ? u"Bonuse"_s : u"Funds"_s;
        const auto history = [&](const QString& filter) {
            return test::openPacket(bonus ? C.erp.GetBonuseHistory(admin, filter, QString())
                                          : C.erp.GetFundsHistory(admin, filter, QString()));
        };
        QStringList shares;
        Currency sum;
        for (size_t l = 0; l < k.lines.size(); ++l) {
            auto rows =
                history(u"(SerialNo = '%1') and (ShopProductName = '%2')"_s.arg(serial, names[int(l)]));
            ASSERT_EQ(rows->RecordCount(), 1);
            const Currency share = rows->FieldByName(amount)->AsBCD().toCurrency();
            shares << share.toString(4);
            sum += share;
        }
        QStringList expected;
        for (const QString& e : k.shares)
            expected << Currency::fromString(e)->toString(4);
        EXPECT_EQ(shares, expected);
        EXPECT_EQ(sum, movement);
    }
}

// The assets and liabilities page sums balances, open lines and takings with its own right: a
// user who holds only that right reads the sums it shows; without
// it he is refused as before, and it opens no bank movements.
TEST_F(ReportRights, TheAssetsPageReadsItsSumsWithItsOwnRight) {
    using TSum = std::function<QVariant(IKvoErpWeb&, const QString&)>;
    const std::vector<std::pair<const char*, TSum>> sums{
        {"GetBankTotal",
         [](IKvoErpWeb& e, const QString& id) {
             return e.GetBankTotal(id, u"(Total <> 0)"_s, u"SUM(Total)"_s);
         }},
        {"GetIncIncome",
         [](IKvoErpWeb& e, const QString& id) {
             return e.GetIncIncome(id, u"(IncRemainTotal <> 0)"_s, u"SUM(IncRemainTotal)"_s);
         }},
        {"GetIncBalance 应收账款",
         [](IKvoErpWeb& e, const QString& id) {
             return e.GetIncBalance(id, u"应收账款"_s, u"(IncRemainTotal <> 0)"_s, u"SUM(IncRemainTotal)"_s);
         }},
        {"GetIncBalance 应付账款",
         [](IKvoErpWeb& e, const QString& id) {
             return e.GetIncBalance(id, u"应付账款"_s, u"(IncRemainTotal <> 0)"_s, u"SUM(IncRemainTotal)"_s);
         }},
    };
    const QString before = C.login(dc::SegAssistant, test::SegPassword);
    for (const auto& [what, call] : sums)
        EXPECT_TRUE(test::faultText([&] { call(C.erp, before); }).startsWith(u"没有"_s)) << what;
    SetBrowse(dc::SegAssistant, u"资产及负债"_s, true);
    const QString zhao = C.login(dc::SegAssistant, test::SegPassword);
    for (const auto& [what, call] : sums)
        EXPECT_EQ(test::faultText([&] { call(C.erp, zhao); }), u"<no fault>"_s) << what;
    // The page's right opens the sums, not the bank's movements.
    EXPECT_TRUE(
        test::faultText([&] { C.erp.GetBankHistory(zhao, QString(), QString()); }).startsWith(u"没有"_s));
}

// The receivables-age trend reads the receivables as they stood at each month's end with the
// right its page is opened with: 账龄趋势 opens the receivables' history to a user who may not
// view the receivables' page, and only that kind of balance.
TEST_F(ReportRights, TheReceivablesAgeTrendReadsTheirHistoryWithItsOwnRight) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    const QString analyst = u"账龄分析员"_s;
    C.erp.SetEmployee(admin, dc::RootNodeId, analyst, u"财务部"_s, QString(), QString(), false, false);
    C.system.ResetPassword(admin, analyst, u"zl-pw-555"_s);
    const QString id = C.login(analyst, u"zl-pw-555"_s);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto sums = [&](const QString& type) {
        auto rows = test::openPacket(C.erp.GetBalanceHistory(id, type, u"(BillDate <= '%1')"_s.arg(today),
                                                             u"PartnerName,Sum(Total),Sum(Period)"_s));
        QStringList out;
        for (rows->First(); !rows->Eof(); rows->Next())
            out << rows->FieldByName(u"PartnerName"_s)->AsString() + u' ' +
                       rows->Fields()->Fields(1)->AsString() + u' ' + rows->Fields()->Fields(2)->AsString();
        out.sort();
        return out;
    };
    const auto refused = [&](const QString& type) { return test::faultText([&] { sums(type); }); };

    EXPECT_TRUE(refused(u"应收账款"_s).startsWith(u"没有"_s));
    SetBrowse(analyst, u"应收账款"_s, true);
    const QStringList receivables = sums(u"应收账款"_s);
    ASSERT_FALSE(receivables.isEmpty()) << "the demo's deliveries leave receivables";
    SetBrowse(analyst, u"应收账款"_s, false);
    EXPECT_TRUE(refused(u"应收账款"_s).startsWith(u"没有"_s));

    SetBrowse(analyst, u"账龄趋势"_s, true);
    EXPECT_EQ(refused(u"应收账款"_s), u"<no fault>"_s);
    EXPECT_EQ(sums(u"应收账款"_s), receivables);
    // The trend is of receivables: the payables stay with their own right.
    EXPECT_TRUE(refused(u"应付账款"_s).startsWith(u"没有"_s));
}
