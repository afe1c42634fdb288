// Report methods answer only a user who holds the report's right, and only the shops he reads:
// the raw SOAP call of a user without them gets a refusal or his own shops' rows, never the
// company's.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;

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

using TReportCall = std::function<QVariant(IKvoErpWeb&, const QString& LoginId, const QString& SelectFields)>;

struct MemberHistory {
    const char* method;
    QString report; // the report's right
    QString amount;
    TReportCall call;
};

const MemberHistory Histories[] = {
    {"GetBonuseHistory", u"会员奖励金报表"_s, u"Bonuse"_s,
     [](IKvoErpWeb& e, const QString& id, const QString& select) {
         return e.GetBonuseHistory(id, QString(), select);
     }},
    {"GetFundsHistory", u"会员储蓄金报表"_s, u"Funds"_s,
     [](IKvoErpWeb& e, const QString& id, const QString& select) {
         return e.GetFundsHistory(id, QString(), select);
     }},
};

} // namespace

// The member histories name every member's mobile and amounts: the report's right (or the
// member right of the member card that shows them) and the caller's shops.
TEST_F(ReportRights, MemberHistoriesNeedTheReportsRightAndKeepToTheCallersShops) {
    for (const MemberHistory& h : Histories) {
        SCOPED_TRACE(h.method);
        const QString admin = C.login(dc::Admin, test::AdminPassword);
        auto all = test::openPacket(h.call(C.erp, admin, QString()));
        ASSERT_TRUE(Shops(*all).contains(dc::RootNodeName));
        int walk = 0;
        for (all->First(); !all->Eof(); all->Next())
            walk += all->FieldByName(u"NodeName"_s)->AsString() == dc::WalkNodeName;

        // 赵强 holds neither right: nothing, in the report's words.
        const QString zhao = C.login(dc::SegAssistant, test::SegPassword);
        EXPECT_EQ(test::faultText([&] { h.call(C.erp, zhao, QString()); }), u"没有%1的权限"_s.arg(h.report));
        EXPECT_EQ(
            test::faultText([&] { h.call(C.erp, zhao, u"Mobile, MemberName, Sum(%1)"_s.arg(h.amount)); }),
            u"没有%1的权限"_s.arg(h.report));

        // 李明 views members: his shop's movements only, in rows and in sums.
        const QString li = C.login(dc::ShopAssistant, test::ShopPassword);
        auto own = test::openPacket(h.call(C.erp, li, QString()));
        EXPECT_EQ(own->RecordCount(), walk);
        EXPECT_TRUE(Shops(*own).subtract({dc::WalkNodeName}).isEmpty());
        const QString sum = u"NodeName, Sum(%1)"_s.arg(h.amount);
        auto sums = test::openPacket(h.call(C.erp, li, sum));
        EXPECT_EQ(sums->RecordCount(), walk > 0 ? 1 : 0);
        EXPECT_TRUE(Shops(*sums).subtract({dc::WalkNodeName}).isEmpty());

        // Without the member right only the report's right opens them, to the same rows.
        SetBrowse(dc::ShopAssistant, u"会员"_s, false);
        const QString li2 = C.login(dc::ShopAssistant, test::ShopPassword);
        EXPECT_EQ(test::faultText([&] { h.call(C.erp, li2, QString()); }), u"没有%1的权限"_s.arg(h.report));
        SetBrowse(dc::ShopAssistant, h.report, true);
        const QString li3 = C.login(dc::ShopAssistant, test::ShopPassword);
        EXPECT_EQ(test::openPacket(h.call(C.erp, li3, QString()))->RecordCount(), own->RecordCount());
        SetBrowse(dc::ShopAssistant, u"会员"_s, true);
        SetBrowse(dc::ShopAssistant, h.report, false);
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
