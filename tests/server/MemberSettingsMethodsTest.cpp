// The stand-in server's member settings re-check what protects the company's data, whatever
// change set a client sends: the bands of the classes as a whole (their upper bounds are the
// server's), call-backs only by the shop that made them and only about the company's members,
// gifts only of its products with a bonus above zero, and the ranges and right of the bonus rules.

#include "core/Global.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMembers.h"
#include "server/DemoProducts.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <httplib.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dp = kvo::server::demo_products;
namespace dmb = kvo::server::demo_members;

namespace {

using test::faultText;

// A member that really exists once SetUp has run, but under company 20000. A refusal that names
// this id therefore shows that the company is checked along with the id.
const QString OtherMemberId = u"{C1000000-0000-4000-8000-0000000000F2}"_s; // of another company

} // namespace

// Each test gets its own server and client, so changes to bands, gifts or rules do not reach the
// next test. The tests share one pattern: open a data set, edit it locally, send its Delta under
// one of the two sessions, then compare the fault text with the expected one.
class MemberSettingsMethods : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows go straight into the database and before the logins, so both sessions start
        // with the foreign member and the call-back right in place.
        server::ServerDb& db = Server->db();
        db.exec(
            u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName) VALUES ('20000', ?, '13900000002', '别家')"_s,
            {OtherMemberId});
        // The walking-street shop's assistant may write call-backs.
        db.exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify, "
                u"CanDelete) "
                "VALUES (?, ?, '会员回访', 1, 1, 1)"_s,
                {dc::CompanyCode, dc::ShopAssistant});
        // Two sessions with different rights: most settings are written as Admin, while Shop
        // serves as the caller who lacks a right or who owns the walking-street shop's call-backs.
        Admin = C.login(dc::Admin, test::AdminPassword);
        Shop = C.login(dc::ShopAssistant, test::ShopPassword);
    }
    // Each call asks the server again. Tests use this after a refusal to drop the rejected edits,
    // and after a success to see what was really stored.
    std::unique_ptr<TClientDataSet> Classes() { return test::openPacket(C.erp.GetMemberClass(Admin)); }
    std::unique_ptr<TClientDataSet> CallBacks() {
        return test::openPacket(C.erp.GetMemberCommunication(Admin, QString()));
    }
    // Text goes in as a string and everything else passes through double into Currency. A date
    // given here would convert to 0, which is why AddCallBack sets CommunicationDate on the field
    // itself.
    static void Set(TClientDataSet& ds, const char* field, const QVariant& v) {
        TField* f = ds.FieldByName(QString::fromLatin1(field));
        if (v.typeId() == QMetaType::QString)
            f->setAsString(v.toString());
        else
            f->setAsCurrency(Currency::fromDouble(v.toDouble()));
    }
    // Appends a call-back of a shop about a member.
    static void AddCallBack(TClientDataSet& ds, const QString& nodeId, const QString& memberId) {
        // The row has to be posted before the caller takes Delta. The names and mobile of the
        // member and shop are not filled in here; the server supplies them when the call-backs are
        // read.
        ds.Append();
        // A new id for each row keeps repeated calls from clashing on the key. The braces and
        // capitals give it the same form as the member ids in this test.
        Set(ds, "CommunicationId", QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
        Set(ds, "MemberId", memberId);
        Set(ds, "NodeId", nodeId);
        // An invalid QTime beside a valid date gives midnight, so the field holds the bare day
        // that the overview is later compared with.
        ds.FieldByName(u"CommunicationDate"_s)->setAsDateTime(QDateTime(QDate(2026, 12, 1), QTime()));
        Set(ds, "Note", u"问候"_s);
        ds.Post();
    }

    // Server must stay above C: members are built in this order and destroyed in reverse, and C is
    // made from *Server.
    test::DemoServer Server;
    test::ServerClient C{*Server};
    QString Admin, Shop;
};

TEST_F(MemberSettingsMethods, TheBandsHoldTogetherAndTheirEndsAreTheServers) {
    auto classes = Classes();
    EXPECT_EQ(test::columnValues(*classes, u"MemberClassName"_s),
              (QStringList{u"普通会员"_s, u"银卡会员"_s, u"金卡会员"_s}));
    // Each end is one cent below the next start: starts of 3000 and 8000 give 2999.99 and 7999.99.
    // The last band has no next start and ends at 99999999.
    EXPECT_EQ(test::columnValues(*classes, u"ToSalesTotal"_s),
              (QStringList{u"2999.99"_s, u"7999.99"_s, u"99999999"_s}));
    // Starts changed by a crafted change set, its ends left wrong on purpose.
    struct Case {
        // The new start of the silver class; the other two classes keep their starts of 0 and 8000
        // throughout.
        double silverStart;
        QString fault;
    };
    // The cases build on each other, as an accepted start stays stored. 80 lies less than 100
    // above the first class's 0 and is refused, as is 0 itself with a gap of nothing. 79900 is
    // accepted although it moves silver past gold, so the order of the classes may change.
    for (const Case& c :
         {Case{3000.5, u"<no fault>"_s}, Case{80.0, u"级别之间的起始消费金额差距必须大于100"_s},
          Case{79900.0, u"<no fault>"_s}, Case{0.0, u"级别之间的起始消费金额差距必须大于100"_s}}) {
        SCOPED_TRACE(c.silverStart);
        // Opened again for each case, so that a refused start does not travel along in the next
        // Delta.
        classes = Classes();
        ASSERT_TRUE(classes->Locate(u"MemberClassName"_s, u"银卡会员"_s));
        classes->Edit();
        Set(*classes, "FromSalesTotal", c.silverStart);
        // An end of 1 lies below both accepted starts. If the server stored what the client sent,
        // this value would show up in the list read after the loop.
        Set(*classes, "ToSalesTotal", 1.0);
        classes->Post();
        EXPECT_EQ(faultText([&] { C.erp.SetMemberClass(Admin, PackVariant(classes->Delta())); }), c.fault);
    }
    // The last accepted start was 79900, and the refused 0 after it changed nothing. Sorted by
    // start the classes are now 0, 8000 and 79900, so gold ends at 79899.99 and silver takes the
    // open end.
    classes = Classes();
    EXPECT_EQ(test::columnValues(*classes, u"MemberClassName"_s),
              (QStringList{u"普通会员"_s, u"金卡会员"_s, u"银卡会员"_s}));
    EXPECT_EQ(test::columnValues(*classes, u"ToSalesTotal"_s),
              (QStringList{u"7999.99"_s, u"79899.99"_s, u"99999999"_s}));

    // The first class must start at 0; a repeated name is refused in words.
    ASSERT_TRUE(classes->Locate(u"MemberClassName"_s, u"普通会员"_s));
    // Without the class at 0 the lowest remaining start is 8000, so a deletion is checked against
    // the classes that would be left, not just against the deleted row.
    classes->Delete();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberClass(Admin, PackVariant(classes->Delta())); }),
              u"第一个级别的起始消费金额必须为0"_s);
    classes = Classes();
    classes->Append();
    Set(*classes, "MemberClassName", u"金卡会员"_s);
    // 500000 is far more than 100 above the highest start, 79900, so the gap rule is met and the
    // repeated name is what gets refused.
    Set(*classes, "FromSalesTotal", 500000.0);
    classes->Post();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberClass(Admin, PackVariant(classes->Delta())); }),
              u"级别名称不能重复: 金卡会员"_s);
    // No class at all is a company that has not set them up.
    classes = Classes();
    // Delete moves the cursor to a neighbouring row, so the loop needs no Next and ends when the
    // set is empty.
    while (!classes->IsEmpty())
        classes->Delete();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberClass(Admin, PackVariant(classes->Delta())); }),
              u"<no fault>"_s);
    EXPECT_EQ(Classes()->RecordCount(), 0);
}

TEST_F(MemberSettingsMethods, ClassesNeedTheRightOfTheModule) {
    // The rows are read as Admin and sent as Shop. Only the note changes, so the bands stay valid
    // and the refusal comes from the missing right.
    auto classes = Classes();
    classes->Edit();
    Set(*classes, "Note", u"x"_s);
    classes->Post();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberClass(Shop, PackVariant(classes->Delta())); }),
              u"没有会员级别的权限"_s);
}

TEST_F(MemberSettingsMethods, ACallBackIsChangedOnlyByItsShopAndNamesAMemberOfTheCompany) {
    auto callBacks = CallBacks();
    AddCallBack(*callBacks, dc::WalkNodeId, dmb::KnownMemberId);
    EXPECT_EQ(faultText([&] { C.erp.SetMemberCommunication(Admin, PackVariant(callBacks->Delta())); }),
              u"不能编辑其它门店的单据"_s)
        << "the head office writes no call-back of a shop";
    // The same Delta that Admin was refused is sent again under the shop's session. The refusal
    // left the local change set intact, so the row needs no second AddCallBack.
    EXPECT_EQ(faultText([&] { C.erp.SetMemberCommunication(Shop, PackVariant(callBacks->Delta())); }),
              u"<no fault>"_s);
    // One id belongs to a member of another company and the other to no member this test creates.
    // Both get the same answer, so the text does not tell the caller that the first one exists
    // elsewhere.
    for (const QString& member : {OtherMemberId, u"{C1000000-0000-4000-8000-0000000000FF}"_s}) {
        callBacks = CallBacks();
        AddCallBack(*callBacks, dc::WalkNodeId, member);
        EXPECT_EQ(faultText([&] { C.erp.SetMemberCommunication(Shop, PackVariant(callBacks->Delta())); }),
                  u"没有找到会员"_s);
    }

    // The member's overview row shows the day of his last call-back and his class.
    auto overView = test::openPacket(
        C.erp.GetMemberOverView(Admin, u"MemberId = '"_s + dmb::KnownMemberId + u"'"_s, QString()));
    ASSERT_EQ(overView->RecordCount(), 1);
    EXPECT_EQ(overView->FieldByName(u"LastCommunicationDate"_s)->AsDateTime().date(), QDate(2026, 12, 1));
    // The expected class is worked out from the member's own total with the starts 0, 3000 and
    // 8000, so the check holds whatever the seeded sales are. A total of exactly 3000 already
    // counts as silver.
    const Currency sales = overView->FieldByName(u"SalesTotal"_s)->AsCurrency();
    EXPECT_EQ(overView->FieldByName(u"MemberClassName"_s)->AsString(),
              sales < Currency::fromInt(3000)   ? u"普通会员"_s
              : sales < Currency::fromInt(8000) ? u"银卡会员"_s
                                                : u"金卡会员"_s);

    callBacks = CallBacks();
    // One row means that the two refused members left nothing behind. It also lets the edits and
    // deletions below work on the current row without a Locate.
    ASSERT_EQ(callBacks->RecordCount(), 1);
    EXPECT_EQ(callBacks->FieldByName(u"NodeName"_s)->AsString(), dc::WalkNodeName);
    EXPECT_EQ(callBacks->FieldByName(u"Mobile"_s)->AsString(), dmb::KnownMobile);
    EXPECT_EQ(callBacks->FieldByName(u"MemberName"_s)->AsString(), dmb::KnownName);
    // The head office neither edits nor deletes it, nor does a shop move it to itself.
    callBacks->Edit();
    Set(*callBacks, "Note", u"改"_s);
    callBacks->Post();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberCommunication(Admin, PackVariant(callBacks->Delta())); }),
              u"不能编辑其它门店的单据"_s);
    callBacks = CallBacks();
    callBacks->Delete();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberCommunication(Admin, PackVariant(callBacks->Delta())); }),
              u"不能删除其它门店的单据"_s);
    callBacks = CallBacks();
    callBacks->Edit();
    // The stored row belongs to the caller's own shop, so the refusal here depends on the new
    // NodeId: a shop cannot hand its call-back to another shop either.
    Set(*callBacks, "NodeId", dc::RootNodeId);
    callBacks->Post();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberCommunication(Shop, PackVariant(callBacks->Delta())); }),
              u"不能编辑其它门店的单据"_s);
    // Its own shop deletes it.
    callBacks = CallBacks();
    callBacks->Delete();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberCommunication(Shop, PackVariant(callBacks->Delta())); }),
              u"<no fault>"_s);
    EXPECT_EQ(CallBacks()->RecordCount(), 0);
}

TEST_F(MemberSettingsMethods, AGiftIsAProductOfTheCompanyWithABonusAboveZero) {
    auto gifts = test::openPacket(C.erp.GetGift(Admin, u"(Product.State = '启用')"_s));
    EXPECT_EQ(gifts->RecordCount(), 0);
    struct Case {
        QString productId;
        double bonuse;
        QString fault;
    };
    // The order matters. The bonus of 10000000 is accepted and shows that the upper limit is
    // included, one cent more having been refused. The last case then meets the stored gift of the
    // same product and is refused as a duplicate, though its bonus of 20 is within range.
    const Case cases[] = {
        {dp::KnownPhoneId, 0.0, u"兑换奖励金必须大于零"_s},
        {dp::KnownPhoneId, -5.0, u"兑换奖励金必须大于零"_s},
        {dp::KnownPhoneId, 10000000.01, u"兑换奖励金 数值太大"_s},
        {u"{D1000000-0000-4000-8000-0000000000FF}"_s, 10.0, u"没有找到商品"_s},
        {dp::KnownPhoneId, 10000000.0, u"<no fault>"_s},
        {dp::KnownPhoneId, 20.0, u"礼品已存在，请重新打开后再保存"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bonuse);
        // Drops the row of the case before. Otherwise the next Delta would carry the old rows as
        // well, and their fault could hide the one under test.
        gifts->CancelUpdates();
        gifts->Append();
        Set(*gifts, "ProductId", c.productId);
        Set(*gifts, "Bonuse", c.bonuse);
        gifts->Post();
        EXPECT_EQ(faultText([&] { C.erp.SetGift(Admin, PackVariant(gifts->Delta())); }), c.fault);
    }
    gifts = test::openPacket(C.erp.GetGift(Admin, u"Gift.ProductId = '"_s + dp::KnownPhoneId + u"'"_s));
    ASSERT_EQ(gifts->RecordCount(), 1);
    EXPECT_EQ(gifts->FieldByName(u"ShopProductName"_s)->AsString(), dp::KnownPhoneName);
    // Still 10000000, so the refused duplicate did not overwrite the bonus with 20.
    EXPECT_EQ(gifts->FieldByName(u"Bonuse"_s)->AsCurrency(), Currency::fromInt(10000000));
    // A gift of a disabled product is not listed.
    Server->db().exec(u"UPDATE Product SET State = '禁用' WHERE ProductId = ?"_s, {dp::KnownPhoneId});
    // The gift row itself was not touched. It drops out because the filter looks at the state of
    // the joined product, which is read when the gifts are listed.
    EXPECT_EQ(test::openPacket(C.erp.GetGift(Admin, u"(Product.State = '启用')"_s))->RecordCount(), 0);
}

TEST_F(MemberSettingsMethods, BonusRulesKeepTheirRangesAndRight) {
    Currency self, parent;
    C.erp.GetWeiXinSubscribeBonuse(Admin, self, parent);
    // Nothing has been set yet, and a rule that is not set reads as zero.
    EXPECT_EQ(self, Currency());
    // 5000 and 0 are the two ends of the allowed range, and both are accepted.
    C.erp.SetWeiXinSubscribeBonuse(Admin, Currency::fromInt(5000), Currency());
    // Rebates are stored as fractions: 0.125 is 12.5 percent and 1 is 100 percent. Using two
    // different amounts would also reveal self and parent being swapped.
    C.erp.SetProfitRebate(Admin, *Currency::fromString(u"0.125"), Currency::fromInt(1));
    C.erp.GetWeiXinSubscribeBonuse(Admin, self, parent);
    EXPECT_EQ(self, Currency::fromInt(5000));
    EXPECT_EQ(parent, Currency());
    // Read under the shop's session, which works although the same session is refused when it
    // tries to set the rebate below.
    C.erp.GetProfitRebate(Shop, self, parent);
    EXPECT_EQ(self, *Currency::fromString(u"0.125"));
    EXPECT_EQ(parent, Currency::fromInt(1));

    // One cent above the accepted 5000. In each refusal below the other amount is a valid 0, so
    // the message has to name the amount that is out of range.
    const Currency over = *Currency::fromString(u"5000.01");
    EXPECT_EQ(faultText([&] { C.erp.SetWeiXinSubscribeBonuse(Admin, over, Currency()); }),
              u"发展新会员奖励金中，本人奖励金数值必须介于0和5000之间"_s);
    EXPECT_EQ(faultText([&] { C.erp.SetWeiXinSubscribeBonuse(Admin, Currency(), -Currency::fromInt(1)); }),
              u"发展新会员奖励金中，上级奖励金数值必须介于0和5000之间"_s);
    // 1.0001 is 100.01 percent. The message speaks of 0 to 100 while the value passed runs from 0
    // to 1.
    EXPECT_EQ(faultText([&] { C.erp.SetProfitRebate(Admin, *Currency::fromString(u"1.0001"), Currency()); }),
              u"会员消费奖励金中，本人奖励金比例必须介于0和100之间"_s);
    EXPECT_EQ(faultText([&] { C.erp.SetProfitRebate(Shop, Currency(), Currency()); }),
              u"没有奖励金规则的权限"_s);
    C.erp.GetWeiXinSubscribeBonuse(Admin, self, parent);
    EXPECT_EQ(self, Currency::fromInt(5000)) << "a refusal stores nothing";
}

TEST_F(MemberSettingsMethods, ARepeatedCallBackIsNamedByItsValue) {
    auto callBacks = CallBacks();
    AddCallBack(*callBacks, dc::WalkNodeId, dmb::KnownMemberId);
    // Kept before sending, while the cursor is still on the appended row.
    const QString id = callBacks->FieldByName(u"CommunicationId"_s)->AsString();
    C.erp.SetMemberCommunication(Shop, PackVariant(callBacks->Delta()));
    callBacks = CallBacks();
    AddCallBack(*callBacks, dc::WalkNodeId, dmb::KnownMemberId);
    // The cursor is still on the second call-back, so this replaces the fresh id from AddCallBack
    // with the stored one before anything is sent. The server then receives a new row with a key
    // it already holds, and its answer quotes that id.
    callBacks->Edit();
    Set(*callBacks, "CommunicationId", id);
    callBacks->Post();
    EXPECT_EQ(faultText([&] { C.erp.SetMemberCommunication(Shop, PackVariant(callBacks->Delta())); }),
              u"数据重复，不能保存：CommunicationId 为“%1”的数据已经存在"_s.arg(id));
}

// The new-member rule acts when a member registers through another's shared code: the new member
// and his referrer are credited the amounts in force when he registers, and the referral is kept.
// A refused registration makes and credits nothing.
TEST_F(MemberSettingsMethods, ARegistrationThroughASharedCodeCreditsBothByTheRuleInForce) {
    server::ServerDb& db = Server->db();
    // Posts a registration with the server's admin token. When no answer arrives the check is
    // recorded and status 0 with an empty object comes back, so the caller's comparisons fail
    // instead of reading a null result.
    const auto post = [&](const QJsonObject& body) {
        httplib::Client http("127.0.0.1", Server->port());
        const auto r = http.Post("/admin/member-register",
                                 {{"Authorization", "Bearer " + Server->adminToken().toStdString()}},
                                 QJsonDocument(body).toJson().toStdString(), "application/json");
        EXPECT_TRUE(r);
        return std::pair{r ? r->status : 0,
                         r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object()
                           : QJsonObject()};
    };
    // Sums the ledger itself rather than reading the overview. The amounts are stored as raw
    // scaled integers, hence fromRaw, and a member without rows counts as zero. Ids are compared
    // whatever their case.
    const auto bonus = [&](const QString& memberId) {
        return Currency::fromRaw(
            db.scalar(
                  u"SELECT COALESCE(SUM(Bonuse), 0) FROM MemberBonuse WHERE MemberId = ? COLLATE NOCASE"_s,
                  {memberId})
                .toLongLong());
    };
    // Gives each registration row as source, amount and the new member's mobile. Other bill types
    // are left out, so seeded ledger rows of the referrer do not disturb the comparison. Where
    // there is no such mobile, as in the new member's own row, the text ends in a space.
    const auto history = [&](const QString& memberId) {
        auto rows =
            test::openPacket(C.erp.GetBonuseHistory(Admin, u"(MemberId = '%1')"_s.arg(memberId), QString()));
        QStringList out;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (rows->FieldByName(u"BillType"_s)->AsString() == u"会员注册")
                out << rows->FieldByName(u"Source"_s)->AsString() + u' ' +
                           rows->FieldByName(u"Bonuse"_s)->AsCurrency().toString(2) + u' ' +
                           rows->FieldByName(u"SubMemberMobile"_s)->AsString();
        return out;
    };
    const QString referrer = dmb::KnownMemberId;
    const QString referrerNode =
        db.scalar(u"SELECT NodeId FROM Member WHERE MemberId = ?"_s, {referrer}).toString();
    // The seeded referrer may already have a bonus, so the credit is checked as a difference:
    // before plus 8.5.
    const Currency referrerBefore = bonus(referrer);

    C.erp.SetWeiXinSubscribeBonuse(Admin, Currency::fromInt(5), *Currency::fromString(u"8.5"));
    // Deliberately not const: the later registrations assign to both names again through std::tie.
    auto [status, answer] = post({{u"CompanyCode"_s, dc::CompanyCode},
                                  {u"ParentMobile"_s, dmb::KnownMobile},
                                  {u"Mobile"_s, u"13712340001"_s},
                                  {u"MemberName"_s, u"新朋友"_s}});
    ASSERT_EQ(status, 200) << QJsonDocument(answer).toJson().toStdString();
    const QString first = answer.value(u"MemberId"_s).toString();
    auto fans = test::openPacket(C.erp.GetWeiXinFans(Admin, u"(MemberId = '%1')"_s.arg(first), QString()));
    ASSERT_EQ(fans->RecordCount(), 1);
    EXPECT_EQ(fans->FieldByName(u"ParentMobile"_s)->AsString(), dmb::KnownMobile);
    auto overview =
        test::openPacket(C.erp.GetMemberOverView(Admin, u"(MemberId = '%1')"_s.arg(first), QString()));
    ASSERT_EQ(overview->RecordCount(), 1);
    EXPECT_EQ(overview->FieldByName(u"MemberName"_s)->AsString(), u"新朋友");
    EXPECT_EQ(overview->FieldByName(u"RegisterAt"_s)->AsString(), u"微信商城");
    // The new member is placed in his referrer's shop, though the request names no shop. Both ids
    // are raised to capitals because their case may differ.
    EXPECT_EQ(overview->FieldByName(u"NodeId"_s)->AsString().toUpper(), referrerNode.toUpper());
    EXPECT_EQ(overview->FieldByName(u"Bonuse"_s)->AsCurrency(), Currency::fromInt(5));
    EXPECT_EQ(history(first), QStringList{u"新会员奖励金 5.00 "_s});
    EXPECT_EQ(history(referrer), QStringList{u"上级推荐人奖励金 8.50 13712340001"_s});
    EXPECT_EQ(bonus(referrer), referrerBefore + *Currency::fromString(u"8.5"));

    // The rule changed since: the next registration, through the new member's own code, takes it.
    // He gives no name: he goes by his WeChat nickname.
    C.erp.SetWeiXinSubscribeBonuse(Admin, Currency::fromInt(10), Currency());
    // This time the referrer is given by id instead of by mobile. A name of blanks counts as none,
    // and the nickname is trimmed before it becomes the name.
    std::tie(status, answer) = post({{u"CompanyCode"_s, dc::CompanyCode},
                                     {u"ParentMemberId"_s, first},
                                     {u"Mobile"_s, u"13712340002"_s},
                                     {u"MemberName"_s, u"  "_s},
                                     {u"Nickname"_s, u" 小雨 "_s}});
    ASSERT_EQ(status, 200);
    const QString second = answer.value(u"MemberId"_s).toString();
    const auto nameOf = [&](const QString& memberId) {
        return db.scalar(u"SELECT MemberName FROM Member WHERE MemberId = ?"_s, {memberId}).toString();
    };
    EXPECT_EQ(nameOf(second), u"小雨"_s);
    EXPECT_EQ(bonus(second), Currency::fromInt(10));
    // The first member still has 5, not 10: a changed rule does not touch what was credited
    // earlier.
    EXPECT_EQ(bonus(first), Currency::fromInt(5)) << "a referrer's amount of 0 credits nothing";
    EXPECT_EQ(history(first), QStringList{u"新会员奖励金 5.00 "_s});
    // Has to be read before the next registration, which also goes through the first member and
    // would add a second mobile to this list.
    fans = test::openPacket(C.erp.GetWeiXinFans(Admin, u"(ParentMemberId = '%1')"_s.arg(first), QString()));
    EXPECT_EQ(test::columnValues(*fans, u"Mobile"_s), QStringList{u"13712340002"_s});
    // A nickname longer than a name may be gives its first 30 characters.
    const QString longNickname = QString(40, u'雨');
    // MemberName is missing altogether here, where the registration before sent blanks; both fall
    // back to the nickname. 40 characters are cut to 30 rather than refused.
    std::tie(status, answer) = post({{u"CompanyCode"_s, dc::CompanyCode},
                                     {u"ParentMemberId"_s, first},
                                     {u"Mobile"_s, u"13712340004"_s},
                                     {u"Nickname"_s, longNickname}});
    ASSERT_EQ(status, 200);
    EXPECT_EQ(nameOf(answer.value(u"MemberId"_s).toString()), longNickname.left(30));

    // Refusals: nothing registered, nothing credited.
    const int members = db.scalar(u"SELECT COUNT(*) FROM Member"_s).toInt();
    const int ledger = db.scalar(u"SELECT COUNT(*) FROM MemberBonuse"_s).toInt();
    // Taken from the seeded members; the sort by mobile makes LIMIT 1 pick the same member on
    // every run.
    const QString disabled = db.scalar(u"SELECT Mobile FROM Member WHERE CompanyCode = ? AND State = '禁用' "
                                       "ORDER BY Mobile LIMIT 1"_s,
                                       {dc::CompanyCode})
                                 .toString();
    // Most cases use the mobile ending in 0003, which no accepted registration has taken, so it
    // cannot itself be the reason for a refusal. The first case repeats the mobile ending in 0001
    // on purpose. Company 20000 is refused although its member exists, since SetUp adds just the
    // member. Missing fields answer 400, while failed lookups and a malformed mobile answer 404.
    const struct {
        QJsonObject body;
        int status;
        QString error;
    } refusals[] = {
        {{{u"CompanyCode"_s, dc::CompanyCode},
          {u"ParentMobile"_s, dmb::KnownMobile},
          {u"Mobile"_s, u"13712340001"_s},
          {u"MemberName"_s, u"甲"_s}},
         404,
         u"会员手机号已经存在：13712340001"_s},
        {{{u"CompanyCode"_s, dc::CompanyCode},
          {u"ParentMobile"_s, u"13700000000"_s},
          {u"Mobile"_s, u"13712340003"_s},
          {u"MemberName"_s, u"乙"_s}},
         404,
         u"没有找到推荐人：13700000000"_s},
        {{{u"CompanyCode"_s, dc::CompanyCode},
          {u"ParentMobile"_s, disabled},
          {u"Mobile"_s, u"13712340003"_s},
          {u"Nickname"_s, u"丙"_s}},
         404,
         u"推荐人已被禁用："_s + disabled},
        {{{u"CompanyCode"_s, u"20000"_s},
          {u"ParentMemberId"_s, OtherMemberId},
          {u"Mobile"_s, u"13712340003"_s},
          {u"MemberName"_s, u"丁"_s}},
         404,
         u"没有找到企业：20000"_s},
        // A member is known by his name: without one, or a nickname to go by, none is made.
        {{{u"CompanyCode"_s, dc::CompanyCode},
          {u"ParentMobile"_s, dmb::KnownMobile},
          {u"Mobile"_s, u"13712340003"_s}},
         400,
         u"会员姓名 不能空白"_s},
        {{{u"CompanyCode"_s, dc::CompanyCode},
          {u"ParentMobile"_s, dmb::KnownMobile},
          {u"Mobile"_s, u"13712340003"_s},
          {u"MemberName"_s, u" "_s},
          {u"Nickname"_s, u"  "_s}},
         400,
         u"会员姓名 不能空白"_s},
        {{{u"CompanyCode"_s, dc::CompanyCode},
          {u"ParentMobile"_s, dmb::KnownMobile},
          {u"Mobile"_s, u"1371234"_s}},
         404,
         u"会员手机号不正确：1371234"_s},
        {{{u"CompanyCode"_s, dc::CompanyCode}, {u"Mobile"_s, u"13712340003"_s}},
         400,
         u"需要 CompanyCode、Mobile 和 ParentMemberId 或 ParentMobile"_s},
    };
    for (const auto& r : refusals) {
        const auto [code, body] = post(r.body);
        // The expected error text is printed with a wrong status, to tell which case of the table
        // failed.
        EXPECT_EQ(code, r.status) << r.error.toStdString();
        EXPECT_EQ(body.value(u"error"_s).toString(), r.error);
    }
    // Both tables are compared after all refusals together: neither a member without his credit
    // nor a credit without its member may remain.
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM Member"_s).toInt(), members);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM MemberBonuse"_s).toInt(), ledger);
}
