// The members' sales total, bonus and savings kept beside the member follow every bill and
// ledger row that moves them: a sale approved, unapproved, changed, moved to another member or
// deleted, what a return took off its buyers' totals, and ledger rows added, changed and deleted. After each
// step the overview answers what plain sums over the bills and ledgers give, for every member, and the
// member's class follows.

#include "platform/base/Currency.h"
#include "server/DemoMembers.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dmb = kvo::server::demo_members;

namespace {

// Members whose overview figures differ from plain sums over their bills and ledgers.
QStringList Mismatches(server::ServerDb& db) {
    QStringList out;
    server::Statement st(db, u"SELECT v.MemberId FROM vMemberOverView v WHERE "
                             "v.SalesTotal IS NOT COALESCE((SELECT SUM(r.Total) FROM Retail r "
                             "WHERE r.CompanyCode = v.CompanyCode AND r.MemberId = v.MemberId "
                             "AND r.BillType <> '零售退货入库单' AND r.State <> '未审核'), 0) "
                             "- COALESCE((SELECT SUM(k.Total) FROM RetailSalesBack k "
                             "WHERE k.CompanyCode = v.CompanyCode AND k.MemberId = v.MemberId), 0) "
                             "OR v.Bonuse IS NOT COALESCE((SELECT SUM(b.Bonuse) FROM MemberBonuse b "
                             "WHERE b.CompanyCode = v.CompanyCode AND b.MemberId = v.MemberId), 0) "
                             "OR v.Funds IS NOT COALESCE((SELECT SUM(f.Funds) FROM MemberFunds f "
                             "WHERE f.CompanyCode = v.CompanyCode AND f.MemberId = v.MemberId), 0)"_s);
    while (st.next())
        out << st.text(0);
    return out;
}

class MemberTotals : public ::testing::Test {
protected:
    void SetUp() override { Admin = C.login(dc::Admin, test::AdminPassword); }

    server::ServerDb& Db() { return Server->db(); }
    void Sql(const QString& sql, const std::vector<QVariant>& params = {}) { Db().exec(sql, params); }
    static QVariant Money(int units) { return QVariant::fromValue(Currency::fromInt(units)); }

    // A retail bill of a member, not yet approved.
    void AddSale(const QString& serial, const QString& billType, const QString& memberId, int total) {
        Sql(u"INSERT INTO Retail (CompanyCode, SerialNo, BillType, BillDate, NodeId, Total, Handler, State, "
            "MemberId) VALUES (?, ?, ?, ?, ?, ?, 'admin', '未审核', ?)"_s,
            {dc::CompanyCode, serial, billType, QDateTime(QDate::currentDate(), QTime(0, 0)), dc::RootNodeId,
             Money(total), memberId});
    }
    // The member's row as the overview method answers it.
    std::unique_ptr<TClientDataSet> OverView(const QString& memberId) {
        return test::openPacket(
            C.erp.GetMemberOverView(Admin, u"MemberId = '"_s + memberId + u"'"_s, QString()));
    }

    test::DemoServer Server;
    test::ServerClient C{*Server};
    QString Admin;
};

TEST_F(MemberTotals, FollowTheBillsAndLedgersThatMoveThem) {
    ASSERT_EQ(Mismatches(Db()), QStringList()) << "the seeded members";
    const QString member = dmb::WalkMemberId, other = dmb::ChildMemberId;
    const Currency start = OverView(member)->FieldByName(u"SalesTotal"_s)->AsCurrency();
    const Currency bonuseStart = OverView(member)->FieldByName(u"Bonuse"_s)->AsCurrency();
    const Currency fundsStart = OverView(member)->FieldByName(u"Funds"_s)->AsCurrency();

    struct Step {
        const char* what;
        std::function<void()> change;
        int sales, bonuse, funds; // the member's figures after it, above the start
    };
    const std::vector<Step> steps = {
        {"a sale saved unapproved", [&] { AddSale(u"T-LS-1"_s, u"零售出库单"_s, member, 4000); }, 0, 0, 0},
        {"approved", [&] { Sql(u"UPDATE Retail SET State = '已审核' WHERE SerialNo = 'T-LS-1'"_s); }, 4000, 0,
         0},
        // A return counts against the buyers of its goods, not against the member it names.
        {"a return approved",
         [&] {
             AddSale(u"T-LS-2"_s, u"零售退货入库单"_s, other, 500);
             Sql(u"UPDATE Retail SET State = '已审核' WHERE SerialNo = 'T-LS-2'"_s);
         },
         4000, 0, 0},
        {"what it took off the buyer's total",
         [&] {
             Sql(u"INSERT INTO RetailSalesBack (CompanyCode, SerialNo, MemberId, Total) "
                 "VALUES (?, 'T-LS-2', ?, ?)"_s,
                 {dc::CompanyCode, member, Money(500)});
         },
         3500, 0, 0},
        {"the sale unapproved",
         [&] { Sql(u"UPDATE Retail SET State = '未审核' WHERE SerialNo = 'T-LS-1'"_s); }, -500, 0, 0},
        {"approved again with another total",
         [&] {
             Sql(u"UPDATE Retail SET State = '已审核', Total = ? WHERE SerialNo = 'T-LS-1'"_s, {Money(9000)});
         },
         8500, 0, 0},
        {"a bonus and a savings row added",
         [&] {
             Sql(u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, Bonuse) "
                 "VALUES (?, ?, '奖励金调整单', 'T-JL-1', '2026-12-01', ?)"_s,
                 {dc::CompanyCode, member, Money(12)});
             Sql(u"INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, Funds) "
                 "VALUES (?, ?, '会员缴费单', 'T-JF-1', '2026-12-01', ?)"_s,
                 {dc::CompanyCode, member, Money(300)});
         },
         8500, 12, 300},
        {"the ledger rows changed",
         [&] {
             Sql(u"UPDATE MemberBonuse SET Bonuse = ? WHERE SerialNo = 'T-JL-1'"_s, {Money(20)});
             Sql(u"UPDATE MemberFunds SET Funds = ? WHERE SerialNo = 'T-JF-1'"_s, {Money(-50)});
         },
         8500, 20, -50},
        {"the sale moved to another member, the id written in small letters",
         [&] {
             Sql(u"UPDATE Retail SET MemberId = ? WHERE SerialNo = 'T-LS-1'"_s, {other.toLower()});
             Sql(u"UPDATE MemberBonuse SET MemberId = ? WHERE SerialNo = 'T-JL-1'"_s, {other});
         },
         -500, 0, -50},
        {"moved back, then the return and the ledger rows deleted",
         [&] {
             Sql(u"UPDATE Retail SET MemberId = ? WHERE SerialNo = 'T-LS-1'"_s, {member});
             Sql(u"DELETE FROM Retail WHERE SerialNo = 'T-LS-2'"_s);
             Sql(u"DELETE FROM RetailSalesBack WHERE SerialNo = 'T-LS-2'"_s);
             Sql(u"DELETE FROM MemberFunds WHERE SerialNo = 'T-JF-1'"_s);
         },
         9000, 0, 0},
        {"the sale deleted", [&] { Sql(u"DELETE FROM Retail WHERE SerialNo = 'T-LS-1'"_s); }, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(Mismatches(Db()), QStringList());
        auto row = OverView(member);
        ASSERT_EQ(row->RecordCount(), 1);
        const Currency sales = start + Currency::fromInt(s.sales);
        EXPECT_EQ(row->FieldByName(u"SalesTotal"_s)->AsCurrency(), sales);
        EXPECT_EQ(row->FieldByName(u"Bonuse"_s)->AsCurrency(), bonuseStart + Currency::fromInt(s.bonuse));
        EXPECT_EQ(row->FieldByName(u"Funds"_s)->AsCurrency(), fundsStart + Currency::fromInt(s.funds));
        // The demo company's bands: from 0, 3,000 and 8,000; below 0 none.
        EXPECT_EQ(row->FieldByName(u"MemberClassName"_s)->AsString(),
                  sales < Currency()                ? QString()
                  : sales < Currency::fromInt(3000) ? u"普通会员"_s
                  : sales < Currency::fromInt(8000) ? u"银卡会员"_s
                                                    : u"金卡会员"_s);
    }
}

// The month's registrations (with or without a keyword) and a member's mobile are found through
// an index, not by reading every member of the company; the month's rows and their class are read
// from their indexes alone, not looked up row by row in the tables.
TEST_F(MemberTotals, TheMemberFiltersUseAnIndex) {
    struct Case {
        QString where;
        QString search;
    };
    const QString month = u"SEARCH m USING COVERING INDEX MemberByRegisterDayCovering "_s;
    const Case cases[] = {
        {u"(\"RegisterDate\" >= ?) AND (\"RegisterDate\" <= ?)"_s, month},
        {u"(\"RegisterDate\" >= ?) AND (\"RegisterDate\" <= ?) AND "
         "((\"MemberName\" LIKE ? ESCAPE char(92)) OR (\"Mobile\" LIKE ? ESCAPE char(92)))"_s,
         month},
        {u"(\"Mobile\" = ?)"_s, u"SEARCH m USING INDEX MemberMobile "_s},
    };
    for (const Case& c : cases) {
        server::Statement st(Db(),
                             u"EXPLAIN QUERY PLAN SELECT * FROM vMemberOverView WHERE (\"CompanyCode\" = ?) "
                             "AND "_s +
                                 c.where + u" ORDER BY \"Mobile\""_s);
        QString plan;
        while (st.next())
            plan += st.text(3) + u'\n';
        EXPECT_TRUE(plan.contains(c.search)) << plan.toStdString();
        EXPECT_TRUE(plan.contains(u"SEARCH c USING COVERING INDEX MemberClassByStartNamed "_s))
            << plan.toStdString();
    }
}

// A bill that names a member checks him by his id, whatever its case, on save and approval:
// through an index, not by reading every member of the company.
TEST_F(MemberTotals, AMemberNamedByIdIsFoundThroughAnIndex) {
    server::Statement st(Db(), u"EXPLAIN QUERY PLAN SELECT State FROM Member WHERE CompanyCode = ? AND "
                               "MemberId = ? COLLATE NOCASE"_s);
    QString plan;
    while (st.next())
        plan += st.text(3) + u'\n';
    EXPECT_TRUE(plan.contains(u"USING INDEX MemberIdNoCase "_s)) << plan.toStdString();
}

} // namespace
