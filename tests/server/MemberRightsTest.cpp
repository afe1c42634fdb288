// The member methods answer lists of members (their mobiles, names and money) only to a user who
// holds the member right or the right of a page that reads them for its own purpose, as that page
// reads them; the one member a bill names is looked up by everyone who works with such bills.
// Raw SOAP calls of users given exactly one right each.

#include "server/DemoMembers.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;

namespace {

// The rights 赵强 holds in a case: module and flags in the order 查看, 编辑.
struct HeldRight {
    QString module;
    bool modify = false;
};

using TMemberCall = std::function<QVariant(IKvoErpWeb&, const QString& LoginId)>;

struct MemberCallCase {
    const char* what;
    TMemberCall call;
    std::vector<HeldRight> rights;
    bool customerService; // 赵强 is the online shop's customer service
    bool answers;         // else refused in the member right's words
};

TMemberCall OverView(const QString& filter, const QString& select = QString()) {
    return [=](IKvoErpWeb& e, const QString& id) { return e.GetMemberOverView(id, filter, select); };
}
TMemberCall Members(const QString& filter) {
    return [=](IKvoErpWeb& e, const QString& id) { return e.GetMember(id, filter); };
}
TMemberCall Fans(const QString& filter) {
    return [=](IKvoErpWeb& e, const QString& id) { return e.GetWeiXinFans(id, filter, QString()); };
}
TMemberCall CallBacks(const QString& filter) {
    return [=](IKvoErpWeb& e, const QString& id) { return e.GetMemberCommunication(id, filter); };
}

} // namespace

class MemberRights : public ::testing::Test {
protected:
    // 赵强 (of a shop open here) holds exactly the given rights.
    void Hold(const std::vector<HeldRight>& rights, bool customerService) {
        test::OpenSegShop(*Server);
        server::ServerDb& db = Server->db();
        db.exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                {dc::CompanyCode, dc::SegAssistant});
        for (const HeldRight& r : rights)
            db.exec(
                u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify) "
                "VALUES (?, ?, ?, 1, ?)"_s,
                {dc::CompanyCode, dc::SegAssistant, r.module, r.modify});
        db.exec(u"UPDATE Company SET O2OAssistant = ? WHERE CompanyCode = ?"_s,
                {customerService ? dc::SegAssistant : dc::ShopAssistant, dc::CompanyCode});
    }

    test::DemoServer Server;
    test::ServerClient C{*Server};
};

TEST_F(MemberRights, MemberListsNeedTheMemberRightAndOneNamedMemberIsOpenToThoseWhoTakeMembers) {
    const QString one = u"(MemberId = '%1')"_s.arg(dm::KnownMemberId);
    const QString byMobile = u"(Mobile = '%1')"_s.arg(dm::KnownMobile);
    const std::vector<HeldRight> none, till{{u"零售出库单"_s}}, member{{u"会员"_s}};
    const std::vector<HeldRight> assets{{u"资产及负债"_s}}, trend{{u"会员趋势"_s}};
    const std::vector<HeldRight> callBacks{{u"会员回访"_s}}, sms{{u"零售短信群发"_s, true}};
    const std::vector<HeldRight> services{{u"增值服务销售单"_s}}, repairs{{u"售后工单"_s}};
    const MemberCallCase cases[] = {
        // Every member with his money: the member right, or the SMS sender who picks from them.
        {"the overview list, no right", OverView(QString()), none, false, false},
        {"the overview list, a till's clerk", OverView(QString()), till, false, false},
        {"the overview list, the member right", OverView(QString()), member, false, true},
        {"the overview list, the SMS sender", OverView(u"(State = '启用')"_s), sms, false, true},
        {"the owing members, a till's clerk", OverView(u"(Funds < 0)"_s), till, false, false},
        {"a member named and more, a till's clerk", OverView(byMobile + u" or (Funds < 0)"_s), till, false,
         false},
        // The assets page sums the money by class with its own right, and reads no member.
        {"the members' money summed, the assets page",
         OverView(u"(Bonuse <> 0) OR (Funds <> 0)"_s, u"SUM(Bonuse),SUM(Funds)"_s), assets, false, true},
        {"the members' money by class, the assets page",
         OverView(u"(Funds <> 0)"_s, u"MemberClassName,SUM(Funds)"_s), assets, false, true},
        {"the members' money by mobile, the assets page", OverView(QString(), u"Mobile,SUM(Funds)"_s), assets,
         false, false},
        {"the members listed, the assets page", OverView(u"(Funds <> 0)"_s), assets, false, false},
        {"the bonus by class, the assets page",
         OverView(u"(Bonuse <> 0)"_s, u"MemberClassName,SUM(Bonuse)"_s), assets, false, true},
        {"the page's filter written otherwise, the assets page",
         OverView(u" ( bonuse<>0 )  or (FUNDS <> 0)"_s, u"Sum(Bonuse), Sum(Funds)"_s), assets, false, true},
        // Sums of one member, or of the members a filter picks, are his money and tell who exists.
        {"one member's money by mobile, the assets page", OverView(byMobile, u"SUM(Bonuse),SUM(Funds)"_s),
         assets, false, false},
        {"one member's money by name, the assets page",
         OverView(u"(MemberName = '%1')"_s.arg(dm::KnownName), u"SUM(Bonuse),SUM(Funds)"_s), assets, false,
         false},
        {"the money of mobiles that begin so, the assets page",
         OverView(u"(Mobile Like '138%')"_s, u"SUM(Bonuse),SUM(Funds)"_s), assets, false, false},
        {"one member's money by id, the assets page", OverView(one, u"SUM(Funds)"_s), assets, false, false},
        {"the page's filter narrowed to a member, the assets page",
         OverView(u"(Funds <> 0) and "_s + byMobile, u"MemberClassName,SUM(Funds)"_s), assets, false, false},
        {"the money of large savers, the assets page", OverView(u"(Funds > 1000)"_s, u"SUM(Funds)"_s), assets,
         false, false},
        {"the money summed, a till's clerk", OverView(QString(), u"SUM(Funds)"_s), till, false, false},
        // The one member the till, a bill or his card names.
        {"the member of a mobile, no right", OverView(byMobile), none, false, false},
        {"the member of a mobile, a till's clerk", OverView(byMobile), till, false, true},
        {"the member of a bill, a till's clerk", OverView(one), till, false, true},
        {"the member of a bill, the value-added services", OverView(one), services, false, true},
        {"the member of a bill, the repair desk", OverView(one), repairs, false, true},
        {"the member of a chat, the customer service", OverView(one), none, true, true},
        // The member records: the member right, or the member trend counting registrations.
        {"the member records, a till's clerk", Members(QString()), till, false, false},
        {"the member records, the member right", Members(QString()), member, false, true},
        {"the month's registrations, the member trend",
         Members(u"(RegisterDate >= '2000-01-01') and (RegisterDate <= '2099-12-31')"_s), trend, false, true},
        {"the month's registrations, a till's clerk",
         Members(u"(RegisterDate >= '2000-01-01') and (RegisterDate <= '2099-12-31')"_s), till, false, false},
        {"the member of a member bill, a till's clerk",
         Members(u"(Member.Mobile = '%1')"_s.arg(dm::KnownMobile)), till, false, true},
        {"the member of the edit dialog, a till's clerk",
         Members(u"(Member.MemberId = '%1')"_s.arg(dm::KnownMemberId)), till, false, true},
        // The WeChat bindings: the list with the member right, one member's and his children on his card.
        {"the WeChat list, a till's clerk", Fans(QString()), till, false, false},
        {"the WeChat list, the member right", Fans(QString()), member, false, true},
        {"a member's WeChat, a till's clerk", Fans(one), till, false, true},
        {"a member's WeChat children, a till's clerk",
         Fans(u"(ParentMemberId = '%1') and (MemberId Is Not Null)"_s.arg(dm::KnownMemberId)), till, false,
         true},
        {"a member's WeChat children, no right",
         Fans(u"(ParentMemberId = '%1') and (MemberId Is Not Null)"_s.arg(dm::KnownMemberId)), none, false,
         false},
        // The call-backs name the members' mobiles: their list's right, or one member's on his card.
        {"the call-backs, a till's clerk", CallBacks(QString()), till, false, false},
        {"the call-backs, their list's right", CallBacks(QString()), callBacks, false, true},
        {"a member's call-backs, a till's clerk",
         CallBacks(u"(MemberCommunication.MemberId = '%1')"_s.arg(dm::KnownMemberId)), till, false, true},
        {"a member's addresses, no right",
         [](IKvoErpWeb& e, const QString& id) { return e.GetMemberAddr(id, dm::KnownMemberId); }, none, false,
         false},
        {"a member's addresses, a till's clerk",
         [](IKvoErpWeb& e, const QString& id) { return e.GetMemberAddr(id, dm::KnownMemberId); }, till, false,
         true},
    };
    const QString zhao = C.login(dc::SegAssistant, test::SegPassword);
    for (const MemberCallCase& c : cases) {
        SCOPED_TRACE(c.what);
        Hold(c.rights, c.customerService);
        const QString fault = test::faultText([&] { c.call(C.erp, zhao); });
        if (c.answers)
            EXPECT_EQ(fault, u"<no fault>"_s);
        else
            EXPECT_EQ(fault, u"没有会员的权限"_s);
    }
}

// What the one-member look-up answers is that member, and the lists answer every member.
TEST_F(MemberRights, TheTillsLookUpAnswersTheMemberItNamesAndTheMemberRightEveryMember) {
    const QString admin = C.login(dc::Admin, test::AdminPassword);
    const int all = test::openPacket(C.erp.GetMemberOverView(admin, QString(), QString()))->RecordCount();
    ASSERT_GT(all, 3);
    Hold({{u"零售出库单"_s}}, false);
    const QString zhao = C.login(dc::SegAssistant, test::SegPassword);
    auto found =
        test::openPacket(C.erp.GetMemberOverView(zhao, u"(Mobile = '%1')"_s.arg(dm::KnownMobile), QString()));
    ASSERT_EQ(found->RecordCount(), 1);
    EXPECT_EQ(found->FieldByName(u"MemberName"_s)->AsString(), dm::KnownName);
    Hold({{u"会员"_s}}, false);
    EXPECT_EQ(test::openPacket(C.erp.GetMemberOverView(zhao, QString(), QString()))->RecordCount(), all);
}
