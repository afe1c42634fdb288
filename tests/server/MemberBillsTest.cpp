// The member bills on the stand-in server through raw SOAP calls that keep none of the client's
// rules: savings deposits and refunds and bonus adjustments move the members' ledgers (and the
// figures MemberTotal keeps) on approval and exactly back on un-approval, never beyond what a
// member holds; a mobile change gives the member his new number, his ledgers stay his. The
// shop rules of each family are the server's; two refunds of the same savings approved at once
// pay it once.

#include "tests/server/DemoServerFixture.h"

#include "server/DemoMembers.h"
#include "server/TillRebates.h"
#include "tests/server/BillClient.h"
#include "tests/server/TakingsClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;
using test::BillClient;
using test::fullRights;

namespace {

struct MemberLine {
    QString memberId;
    QString amount;
    QString payType = u"现金"_s;
};

// A savings ("Funds") or bonus ("Bonuse") bill as any caller could send it; its number.
QString SaveMemberBill(BillClient& b, const QString& family, const QString& billType,
                       const std::vector<MemberLine>& lines, const QString& nodeId = dc::RootNodeId) {
    const bool funds = family == u"FundsAdjust";
    auto cds = test::openPacket(funds ? b.c.erp.GetFundsAdjust(b.id, QString())
                                      : b.c.erp.GetBonuseAdjust(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, nodeId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    const QString amountField = funds ? u"Funds"_s : u"Bonuse"_s;
    // The client's total is never taken.
    BillClient::Set(*cds, amountField, u"99999"_s);
    TClientDataSet* dtl = BillClient::Lines(*cds, u"Ads"_s + family + u"Dtl"_s);
    for (const MemberLine& l : lines) {
        dtl->Append();
        BillClient::Set(*dtl, u"MemberId"_s, l.memberId);
        BillClient::Set(*dtl, amountField, l.amount);
        if (funds) BillClient::Set(*dtl, u"PayType"_s, l.payType);
        dtl->Post();
    }
    cds->Post();
    return funds ? b.c.erp.SetFundsAdjust(b.id, PackVariant(cds->Delta()))
                 : b.c.erp.SetBonuseAdjust(b.id, PackVariant(cds->Delta()));
}

// A member's savings and bonus as the overview reads them.
std::pair<Currency, Currency> Figures(BillClient& b, const QString& memberId) {
    auto cds =
        test::openPacket(b.c.erp.GetMemberOverView(b.id, u"(MemberId = '%1')"_s.arg(memberId), QString()));
    return {cds->FieldByName(u"Funds"_s)->AsBCD().toCurrency(),
            cds->FieldByName(u"Bonuse"_s)->AsBCD().toCurrency()};
}

Currency moneyOf(const char16_t* text) {
    return *Currency::fromString(QStringView(text));
}

const QString Member7 = u"{C1000000-0000-4000-8000-000000000007}"_s; // savings 800.00, no bonus

// A till bill of the member at the head office, one line paid in full as given, saved and
// approved; its number.
QString Till(BillClient& b, const QString& billType, const QString& memberId, const test::BillLine& line,
             const QString& payType) {
    auto cds = test::openPacket(b.c.erp.GetRetail(b.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, billType);
    BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
    BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    BillClient::Set(*cds, u"Debt"_s, u"0"_s);
    BillClient::Set(*cds, u"MemberId"_s, memberId);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsRetailDtl"_s);
    dtl->Append();
    BillClient::Set(*dtl, u"ProductId"_s, line.productId);
    BillClient::Set(*dtl, u"DepotId"_s, test::MainDepotId);
    BillClient::Set(*dtl, u"UniqueCode"_s, line.uniqueCode);
    dtl->FieldByName(u"Quantity"_s)->setAsInteger(line.quantity);
    BillClient::Set(*dtl, u"Price"_s, line.price);
    dtl->Post();
    TClientDataSet* pay = BillClient::Lines(*cds, u"AdsRetailPay"_s);
    pay->Append();
    BillClient::Set(*pay, u"PayType"_s, payType);
    BillClient::Set(*pay, u"PayTotal"_s, line.price);
    pay->Post();
    cds->Post();
    const QString serial = b.c.erp.SetRetail(b.id, PackVariant(cds->Delta()));
    b.c.erp.ApproveRetail(b.id, serial);
    return serial;
}

} // namespace

TEST(MemberBills, SavingsMoveOnApprovalAndBackOnUnApprovalNeverBelowWhatTheMemberHolds) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const auto [funds, bonus] = Figures(admin, dm::KnownMemberId);
    const auto seven = Figures(admin, Member7).first;
    const QString deposit = SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s,
                                           {{dm::KnownMemberId, u"100"_s}, {Member7, u"50.5"_s}});
    auto saved = test::openPacket(admin.c.erp.GetFundsAdjust(admin.id, deposit));
    EXPECT_EQ(saved->FieldByName(u"Funds"_s)->AsBCD().toCurrency(), moneyOf(u"150.50"));
    EXPECT_EQ(Figures(admin, dm::KnownMemberId).first, funds); // nothing before approval
    admin.c.erp.ApproveFundsAdjust(admin.id, deposit);
    EXPECT_EQ(Figures(admin, dm::KnownMemberId).first, funds + moneyOf(u"100"));
    EXPECT_EQ(Figures(admin, Member7).first, seven + moneyOf(u"50.5"));
    // The member bills' list has it, a row per member.
    auto listed =
        test::openPacket(admin.c.erp.GetMemberBill(admin.id, u"(SerialNo = '%1')"_s.arg(deposit), QString()));
    EXPECT_EQ(listed->RecordCount(), 2);

    // A refund of everything he holds passes; a cent more is refused.
    const Currency held = Figures(admin, Member7).first;
    const QString tooMuch = SaveMemberBill(admin, u"FundsAdjust"_s, u"会员退款单"_s,
                                           {{Member7, (held + moneyOf(u"0.01")).toString(2)}});
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.ApproveFundsAdjust(admin.id, tooMuch);
                }).contains(u"会员储蓄金不足"_s));
    const QString all =
        SaveMemberBill(admin, u"FundsAdjust"_s, u"会员退款单"_s, {{Member7, held.toString(2)}});
    admin.c.erp.ApproveFundsAdjust(admin.id, all);
    EXPECT_EQ(Figures(admin, Member7).first, Currency());

    admin.c.erp.UnApproveFundsAdjust(admin.id, all);
    admin.c.erp.UnApproveFundsAdjust(admin.id, deposit);
    EXPECT_EQ(Figures(admin, dm::KnownMemberId), std::make_pair(funds, bonus));
    EXPECT_EQ(Figures(admin, Member7).first, seven);
}

TEST(MemberBills, BonusAdjustmentsAreSignedAndTheHeadOfficesAlone) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const Currency bonus = Figures(admin, dm::KnownMemberId).second;
    ASSERT_GT(bonus, Currency());
    const QString bill = SaveMemberBill(admin, u"BonuseAdjust"_s, u"奖励金调整单"_s,
                                        {{dm::KnownMemberId, u"-10"_s}, {Member7, u"50"_s}});
    EXPECT_EQ(test::openPacket(admin.c.erp.GetBonuseAdjust(admin.id, bill))
                  ->FieldByName(u"Bonuse"_s)
                  ->AsBCD()
                  .toCurrency(),
              moneyOf(u"40"));
    admin.c.erp.ApproveBonuseAdjust(admin.id, bill);
    EXPECT_EQ(Figures(admin, dm::KnownMemberId).second, bonus - moneyOf(u"10"));
    EXPECT_EQ(Figures(admin, Member7).second, moneyOf(u"50"));
    // Member 7 spends his bonus elsewhere: taking the addition back would leave him below nothing.
    const QString spend = SaveMemberBill(admin, u"BonuseAdjust"_s, u"奖励金调整单"_s, {{Member7, u"-40"_s}});
    admin.c.erp.ApproveBonuseAdjust(admin.id, spend);
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.UnApproveBonuseAdjust(admin.id, bill);
                }).contains(u"会员奖励金已经使用"_s));
    admin.c.erp.UnApproveBonuseAdjust(admin.id, spend);
    admin.c.erp.UnApproveBonuseAdjust(admin.id, bill);
    EXPECT_EQ(Figures(admin, dm::KnownMemberId).second, bonus);
    EXPECT_EQ(Figures(admin, Member7).second, Currency());
}

TEST(MemberBills, RefusalsOfTheServer) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetPermission(
        admin.id, dc::ShopAssistant,
        fullRights({u"会员缴费单"_s, u"会员退款单"_s, u"奖励金调整单"_s, u"会员手机变更单"_s}));
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    auto disabled =
        test::openPacket(admin.c.erp.GetMember(admin.id, u"(Mobile = '%1')"_s.arg(dm::DisabledMobile)));
    const QString disabledId = disabled->FieldByName(u"MemberId"_s)->AsString();
    const QString bonusBill =
        SaveMemberBill(admin, u"BonuseAdjust"_s, u"奖励金调整单"_s, {{Member7, u"-0.01"_s}});
    const QString shopDeposit =
        SaveMemberBill(shop, u"FundsAdjust"_s, u"会员缴费单"_s, {{Member7, u"10"_s}}, dc::WalkNodeId);
    struct Case {
        const char* what;
        std::function<void()> call;
        QString refusal;
    } cases[] = {
        {"nothing deposited",
         [&] {
             SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s, {{Member7, u"0"_s}});
         },
         u"金额必须大于零"_s},
        {"a negative refund",
         [&] {
             SaveMemberBill(admin, u"FundsAdjust"_s, u"会员退款单"_s, {{Member7, u"-5"_s}});
         },
         u"金额必须大于零"_s},
        {"savings paid with savings",
         [&] {
             SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s, {{Member7, u"5"_s, u"会员储蓄金"_s}});
         },
         u"支付方式不能是会员储蓄金"_s},
        {"an unknown pay type",
         [&] {
             SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s, {{Member7, u"5"_s, u"金条"_s}});
         },
         u"没有找到支付方式"_s},
        {"a disabled member",
         [&] {
             SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s, {{disabledId, u"5"_s}});
         },
         u"该会员已被禁用"_s},
        {"an unknown member",
         [&] {
             SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s,
                            {{u"{C1000000-0000-4000-8000-999999999999}"_s, u"5"_s}});
         },
         u"没有找到会员"_s},
        {"a member twice",
         [&] {
             SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s, {{Member7, u"5"_s}, {Member7, u"6"_s}});
         },
         u"明细数据中会员手机号不能重复"_s},
        {"another shop's bill",
         [&] {
             SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s, {{Member7, u"5"_s}}, dc::WalkNodeId);
         },
         u"不能编辑其它门店的单据"_s},
        {"no bonus at all",
         [&] {
             SaveMemberBill(admin, u"BonuseAdjust"_s, u"奖励金调整单"_s, {{Member7, u"0"_s}});
         },
         u"奖励金不能等于零"_s},
        {"a shop adjusting bonus",
         [&] {
             SaveMemberBill(shop, u"BonuseAdjust"_s, u"奖励金调整单"_s, {{Member7, u"5"_s}}, dc::WalkNodeId);
         },
         u"只有总部的用户才能编辑此类单据"_s},
        {"bonus taken beyond what he has", [&] { admin.c.erp.ApproveBonuseAdjust(admin.id, bonusBill); },
         u"会员奖励金不足"_s},
        {"the head office approving a shop's savings",
         [&] { admin.c.erp.ApproveFundsAdjust(admin.id, shopDeposit); }, u"不能编辑其它门店的单据"_s},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(test::faultText(c.call).contains(c.refusal))
            << c.what << ": " << test::faultText(c.call).toStdString();
    // The shop approves its own savings; the head office may take it back.
    shop.c.erp.ApproveFundsAdjust(shop.id, shopDeposit);
    admin.c.erp.UnApproveFundsAdjust(admin.id, shopDeposit);
}

TEST(MemberBills, AMobileChangeGivesTheMemberHisNewNumberAndKeepsHisLedgers) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, fullRights({u"会员手机变更单"_s}));
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    // A deposit of his, approved: a bill the lists find by his mobile.
    const QString deposit =
        SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s, {{dm::WalkMemberId, u"100"_s}});
    admin.c.erp.ApproveFundsAdjust(admin.id, deposit);
    const auto figures = Figures(admin, dm::WalkMemberId);
    const auto bills = [&](const QString& mobile) {
        QStringList out;
        auto rows = test::openPacket(
            admin.c.erp.GetMemberBill(admin.id, u"(Mobile = '%1')"_s.arg(mobile), QString()));
        for (rows->First(); !rows->Eof(); rows->Next())
            out << rows->FieldByName(u"SerialNo"_s)->AsString();
        out.sort();
        return out;
    };
    const QStringList sold = bills(dm::WalkMobile);
    ASSERT_EQ(sold, QStringList{deposit});
    const auto save = [&](BillClient& b, const QString& memberId, const QString& mobile) {
        auto cds = test::openPacket(b.c.erp.GetAlterMemberMobile(b.id, QString()));
        cds->Append();
        BillClient::Set(*cds, u"BillType"_s, u"会员手机变更单"_s);
        BillClient::Set(*cds, u"NodeId"_s, dc::WalkNodeId);
        BillClient::Set(*cds, u"Handler"_s, u"李明"_s);
        BillClient::Set(*cds, u"State"_s, u"未审核"_s);
        BillClient::Set(*cds, u"MemberId"_s, memberId);
        BillClient::Set(*cds, u"NewMobile"_s, mobile);
        cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        cds->Post();
        return b.c.erp.SetAlterMemberMobile(b.id, PackVariant(cds->Delta()));
    };
    struct Case {
        const char* mobile;
        const char16_t* refusal;
    } cases[] = {{"1390000000", u"新手机号格式不正确"},
                 {"23900000003", u"新手机号格式不正确"},
                 {"1390000000a", u"新手机号格式不正确"},
                 {"13900000003", u"原手机号和新手机号不能相同"},
                 {"13900000001", u"新手机号已被其他会员使用"}};
    for (const Case& c : cases)
        EXPECT_TRUE(test::faultText([&] {
                        save(shop, dm::WalkMemberId, QString::fromLatin1(c.mobile));
                    }).contains(QString::fromUtf16(c.refusal)))
            << c.mobile;

    const QString bill = save(shop, dm::WalkMemberId, u"18800000003"_s);
    auto saved = test::openPacket(shop.c.erp.GetAlterMemberMobile(shop.id, bill));
    EXPECT_EQ(saved->FieldByName(u"OldMobile"_s)->AsString(), dm::WalkMobile); // the server's, never sent
    EXPECT_TRUE(
        test::faultText([&] { shop.c.erp.ApproveAlterMemberMobile(shop.id, bill); }).contains(u"只有总部"_s));
    admin.c.erp.ApproveAlterMemberMobile(admin.id, bill);
    auto found =
        test::openPacket(admin.c.erp.GetMemberOverView(admin.id, u"(Mobile = '18800000003')"_s, QString()));
    ASSERT_EQ(found->RecordCount(), 1);
    EXPECT_EQ(found->FieldByName(u"MemberId"_s)->AsString(), dm::WalkMemberId);
    EXPECT_EQ(Figures(admin, dm::WalkMemberId), figures);
    // His deposit and the change itself, under his new number.
    QStringList now = sold;
    now << bill;
    now.sort();
    EXPECT_EQ(bills(u"18800000003"_s), now);
    EXPECT_EQ(bills(dm::WalkMobile), QStringList());
    EXPECT_EQ(test::openPacket(admin.c.erp.GetMember(admin.id, u"(Mobile = '%1')"_s.arg(dm::WalkMobile)))
                  ->RecordCount(),
              0);
    // The old number is free for another member meanwhile: then the change cannot be taken back.
    const QString other = save(shop, dm::KnownMemberId, dm::WalkMobile);
    admin.c.erp.ApproveAlterMemberMobile(admin.id, other);
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.UnApproveAlterMemberMobile(admin.id, bill);
                }).contains(u"手机号已被其他会员使用"_s));
    admin.c.erp.UnApproveAlterMemberMobile(admin.id, other);
    admin.c.erp.UnApproveAlterMemberMobile(admin.id, bill);
    EXPECT_EQ(test::openPacket(admin.c.erp.GetMember(admin.id, u"(Mobile = '%1')"_s.arg(dm::WalkMobile)))
                  ->FieldByName(u"MemberId"_s)
                  ->AsString(),
              dm::WalkMemberId);
}

TEST(MemberBills, TwoRefundsOfTheSameSavingsApprovedAtOncePayItOnce) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const Currency held = Figures(admin, Member7).first;
    ASSERT_GT(held, Currency());
    constexpr int Clients = 4;
    QStringList refunds;
    for (int i = 0; i < Clients; ++i)
        refunds << SaveMemberBill(admin, u"FundsAdjust"_s, u"会员退款单"_s, {{Member7, held.toString(2)}});
    std::atomic<int> approved = 0;
    {
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                if (test::faultText([&] { c.c.erp.ApproveFundsAdjust(c.id, refunds[t]); }) == u"<no fault>"_s)
                    ++approved;
            });
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    EXPECT_EQ(Figures(admin, Member7).first, Currency());
}

// Money a bill gave a member and he has spent since keeps that bill approved, whichever bill gave
// it: a savings deposit, the rebate of a till sale, a till return paid back into the savings.
// Once the spending is taken back, so is the bill.
TEST(MemberBills, MoneyTheMemberHasSpentKeepsTheBillThatGaveItApproved) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.1"), Currency());
    const QString phone = admin.PhoneId();
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"会员测试供货商"_s),
                {{phone, u"HY0000000001"_s, 1, u"800"_s}, {phone, u"HY0000000002"_s, 1, u"800"_s}});
    const auto unapproveTill = [&](const QString& bill) { admin.c.erp.UnApproveRetail(admin.id, bill); };
    struct Case {
        const char* what;
        std::function<QString()> give; // approved; its number
        std::function<void(const QString&)> unapprove;
        QString spentAs;
        QString refusal;
    };
    const Case cases[] = {
        {"a savings deposit",
         [&] {
             const QString bill =
                 SaveMemberBill(admin, u"FundsAdjust"_s, u"会员缴费单"_s, {{Member7, u"50"_s}});
             admin.c.erp.ApproveFundsAdjust(admin.id, bill);
             return bill;
         },
         [&](const QString& bill) { admin.c.erp.UnApproveFundsAdjust(admin.id, bill); }, u"会员储蓄金"_s,
         u"会员储蓄金已经使用，不能反审核"_s},
        {"the rebate of a till sale",
         [&] {
             return Till(admin, u"零售出库单"_s, Member7, {phone, u"HY0000000001"_s, 1, u"1000"_s},
                         u"现金"_s);
         },
         unapproveTill, u"会员奖励金"_s, u"会员奖励金已经使用，不能反审核"_s},
        {"a till return paid into the savings",
         [&] {
             Till(admin, u"零售出库单"_s, Member7, {phone, u"HY0000000002"_s, 1, u"1000"_s}, u"现金"_s);
             return Till(admin, u"零售退货入库单"_s, Member7, {phone, u"HY0000000002"_s, 1, u"1000"_s},
                         u"会员储蓄金"_s);
         },
         unapproveTill, u"会员储蓄金"_s, u"会员储蓄金已经使用，不能反审核"_s},
    };
    for (const Case& k : cases) {
        const QString bill = k.give();
        const auto [funds, bonus] = Figures(admin, Member7);
        const Currency all = k.spentAs == u"会员储蓄金" ? funds : bonus;
        ASSERT_GT(all, Currency()) << k.what;
        // He spends all of it on a service.
        const QString spent =
            test::takings::ServiceSale(admin.c.erp, admin.id, u"增值服务销售单"_s, dc::RootNodeId,
                                       {{k.spentAs, all.toString(2)}}, Member7);
        EXPECT_TRUE(test::faultText([&] { k.unapprove(bill); }).contains(k.refusal))
            << k.what << ": " << test::faultText([&] { k.unapprove(bill); }).toStdString();
        EXPECT_EQ(Figures(admin, Member7).first, k.spentAs == u"会员储蓄金" ? Currency() : funds) << k.what;
        admin.c.erp.UnApproveVirtualSales(admin.id, spent);
        EXPECT_EQ(test::faultText([&] { k.unapprove(bill); }), u"<no fault>"_s) << k.what;
    }
}

namespace {

// A till bill of the head office as any caller sends it: its lines from the main depot, its pay
// lines; saved, not approved; its number.
QString SaveRebateTill(BillClient& b, const QString& billType, const QString& memberId,
                       const std::vector<test::BillLine>& lines, const QString& payType = u"现金"_s,
                       const QDate& billDate = QDate()) {
    Currency total;
    std::vector<test::Fields> rows;
    for (const test::BillLine& l : lines) {
        total += *Currency::fromString(l.price) * Currency::fromInt(l.quantity);
        rows.push_back({{u"ProductId"_s, l.productId},
                        {u"DepotId"_s, test::MainDepotId},
                        {u"UniqueCode"_s, l.uniqueCode},
                        {u"Quantity"_s, QString::number(l.quantity)},
                        {u"Price"_s, l.price}});
    }
    test::Fields head{{u"BillType"_s, billType},
                      {u"NodeId"_s, dc::RootNodeId},
                      {u"Handler"_s, u"admin"_s},
                      {u"State"_s, u"未审核"_s},
                      {u"Debt"_s, u"0"_s}};
    if (!memberId.isEmpty()) head[u"MemberId"_s] = memberId;
    if (billDate.isValid()) head[u"BillDate"_s] = billDate.toString(Qt::ISODate);
    return test::SaveBill(
        b.c.erp.GetRetail(b.id, QString()), u"AdsRetailDtl"_s, head, rows,
        [&](const QVariant& d) { return b.c.erp.SetRetail(b.id, d); },
        {{u"AdsRetailPay"_s, {{{u"PayType"_s, payType}, {u"PayTotal"_s, total.toString(2)}}}}});
}

// The bonus rows a bill wrote, as "source member amount".
QStringList BonusRows(test::DemoServer& server, const QString& serial) {
    QStringList rows;
    server::Statement st(server->db(),
                         u"SELECT Source, MemberId, Bonuse FROM MemberBonuse WHERE SerialNo = ? "
                         "ORDER BY Source, MemberId"_s);
    st.bind(serial);
    while (st.next())
        rows << st.text(0) + u' ' + st.text(1) + u' ' + Currency::fromRaw(st.integer(2)).toString(2);
    return rows;
}

// The bill's assessed gross profit as the sales report has it.
Currency ReportedProfit(BillClient& b, const QString& serial) {
    auto rows =
        test::openPacket(b.c.erp.GetSalesStock(b.id, u"(SerialNo = '%1')"_s.arg(serial), u"InProfitTotal"_s));
    Currency sum;
    for (rows->First(); !rows->Eof(); rows->Next())
        sum += rows->FieldByName(u"InProfitTotal"_s)->AsBCD().toCurrency();
    return sum;
}

const QString Member11 = u"{C1000000-0000-4000-8000-000000000011}"_s; // no bonus, no purchases

} // namespace

// The buyer earns the rule's share of the bill's assessed gross profit (what the lines sold for
// less the assessment price of the stock they took), his introducer his own share; a bill at a
// loss earns nothing. A return takes back what its sale paid for the goods.
TEST(MemberRebates, TheRebatesAreTheRulesSharesOfTheAssessedProfitAndAReturnTakesBackItsOwn) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.01"), moneyOf(u"0.005"));
    const QString phone = admin.PhoneId(), part = admin.AccessoryId();
    // Assessed at their purchase prices: the phones at 900.00, the parts at 40.00.
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"返利测试供货商"_s),
                {{phone, u"FL0000000001"_s, 1, u"900"_s},
                 {phone, u"FL0000000002"_s, 1, u"900"_s},
                 {phone, u"FL0000000003"_s, 1, u"900"_s},
                 {phone, u"FL0000000004"_s, 1, u"900"_s},
                 {phone, u"FL0000000005"_s, 1, u"900"_s},
                 {part, QString(), 20, u"40"_s}});
    const QString buyer = dm::ChildMemberId, introducer = dm::KnownMemberId;
    const QString sale = u"零售出库单"_s, back = u"零售退货入库单"_s;
    struct Case {
        const char* what;
        QString billType;
        std::vector<test::BillLine> lines;
        const char16_t* reported; // the sales report's assessed profit of the bill
        const char16_t* own;      // the buyer's bonus moves by
        const char16_t* shared;   // the introducer's
    };
    const Case cases[] = {
        {"a phone sold above its assessment",
         sale,
         {{phone, u"FL0000000001"_s, 1, u"1000"_s}},
         u"100",
         u"1",
         u"0.5"},
        {"a phone sold at a loss", sale, {{phone, u"FL0000000002"_s, 1, u"850"_s}}, u"-50", u"0", u"0"},
        {"a loss on one line made up by another",
         sale,
         {{phone, u"FL0000000003"_s, 1, u"880"_s}, {part, QString(), 3, u"60"_s}},
         u"40",
         u"0.4",
         u"0.2"},
        // 36.50 earns 0.365 and 0.1825: rounded half to even.
        {"goods without codes", sale, {{part, QString(), 5, u"47.3"_s}}, u"36.5", u"0.36", u"0.18"},
        {"a phone sold high", sale, {{phone, u"FL0000000004"_s, 1, u"1200"_s}}, u"300", u"3", u"1.5"},
        {"another phone", sale, {{phone, u"FL0000000005"_s, 1, u"1000"_s}}, u"100", u"1", u"0.5"},
        {"a return at the price it sold at",
         back,
         {{phone, u"FL0000000001"_s, 1, u"1000"_s}},
         u"-100",
         u"-1",
         u"-0.5"},
        // All that the goods earned comes back, whatever the return pays back.
        {"a return paid back less than it sold at",
         back,
         {{phone, u"FL0000000004"_s, 1, u"1100"_s}},
         u"-200",
         u"-3",
         u"-1.5"},
        {"a return paid back more than it sold at",
         back,
         {{phone, u"FL0000000005"_s, 1, u"5000"_s}},
         u"-4100",
         u"-1",
         u"-0.5"},
        {"a return of what sold at a loss",
         back,
         {{phone, u"FL0000000002"_s, 1, u"850"_s}},
         u"50",
         u"0",
         u"0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Currency own = Figures(admin, buyer).second, shared = Figures(admin, introducer).second;
        const QString bill = SaveRebateTill(admin, k.billType, buyer, k.lines);
        admin.c.erp.ApproveRetail(admin.id, bill);
        EXPECT_EQ(ReportedProfit(admin, bill), moneyOf(k.reported));
        EXPECT_EQ(Figures(admin, buyer).second - own, moneyOf(k.own));
        EXPECT_EQ(Figures(admin, introducer).second - shared, moneyOf(k.shared));
        QStringList rows;
        if (moneyOf(k.own) != Currency())
            rows << u"下级会员消费 "_s + introducer + u' ' + moneyOf(k.shared).toString(2)
                 << u"消费奖励 "_s + buyer + u' ' + moneyOf(k.own).toString(2);
        EXPECT_EQ(BonusRows(server, bill), rows);
    }
}

// A rebate is the rule's share of the profit rounded once to cents: 7.37 % of 570.76 is 42.065012,
// 42.07, and 3.95 % of it 22.545020, 22.55 (kept to four decimals first, 42.0650 and 22.5450, both
// went to 42.06 and 22.54). What the sale booked is what its return takes back.
TEST(MemberRebates, TheRebatesAreTheExactSharesRoundedOnceToCents) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.0737"), moneyOf(u"0.0395"));
    const QString phone = admin.PhoneId(), part = admin.AccessoryId();
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"返利舍入供货商"_s),
                {{phone, u"FR1000000001"_s, 1, u"900"_s}, {part, QString(), 10, u"40"_s}});
    const QString buyer = dm::ChildMemberId, introducer = dm::KnownMemberId;
    const Currency own = Figures(admin, buyer).second, shared = Figures(admin, introducer).second;
    // 570.76 of profit over two lines: the phone 530.00, the parts 2 × 20.38.
    const QString sale =
        SaveRebateTill(admin, u"零售出库单"_s, buyer,
                       {{phone, u"FR1000000001"_s, 1, u"1430"_s}, {part, QString(), 2, u"60.38"_s}});
    admin.c.erp.ApproveRetail(admin.id, sale);
    EXPECT_EQ(ReportedProfit(admin, sale), moneyOf(u"570.76"));
    EXPECT_EQ(Figures(admin, buyer).second - own, moneyOf(u"42.07"));
    EXPECT_EQ(Figures(admin, introducer).second - shared, moneyOf(u"22.55"));
    EXPECT_EQ(BonusRows(server, sale), (QStringList{u"下级会员消费 "_s + introducer + u" 22.55"_s,
                                                    u"消费奖励 "_s + buyer + u" 42.07"_s}));

    // The phone comes back: its line's share of what the sale booked, by its profit.
    const QString back =
        SaveRebateTill(admin, u"零售退货入库单"_s, buyer, {{phone, u"FR1000000001"_s, 1, u"1430"_s}});
    admin.c.erp.ApproveRetail(admin.id, back);
    // 42.07 × 530 / 570.76 = 39.065…, 22.55 × 530 / 570.76 = 20.939…
    EXPECT_EQ(BonusRows(server, back), (QStringList{u"下级会员消费 "_s + introducer + u" -20.94"_s,
                                                    u"消费奖励 "_s + buyer + u" -39.07"_s}));
    // The parts come back too: together the returns take back exactly what the sale booked.
    admin.c.erp.ApproveRetail(
        admin.id, SaveRebateTill(admin, u"零售退货入库单"_s, buyer, {{part, QString(), 2, u"60.38"_s}}));
    EXPECT_EQ(Figures(admin, buyer).second, own);
    EXPECT_EQ(Figures(admin, introducer).second, shared);
}

// What a return takes back must still be there: a member who has spent his rebate, an introducer
// who has spent his share, a buyer whose goods come back under another member's name are refused
// with what is missing, and nothing moves; with the missing bonus given, the return goes through and leaves
// exactly nothing.
TEST(MemberRebates, AReturnNeverTakesMoreBonusThanAMemberHolds) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.01"), moneyOf(u"0.005"));
    const QString phone = admin.PhoneId();
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"退货测试供货商"_s),
                {{phone, u"TH0000000001"_s, 1, u"900"_s},
                 {phone, u"TH0000000002"_s, 1, u"900"_s},
                 {phone, u"TH0000000003"_s, 1, u"900"_s}});
    // Spends all of a member's bonus on a service.
    const auto spendAll = [&](const QString& member) {
        const Currency all = Figures(admin, member).second;
        if (all > Currency())
            test::takings::ServiceSale(admin.c.erp, admin.id, u"增值服务销售单"_s, dc::RootNodeId,
                                       {{u"会员奖励金"_s, all.toString(2)}}, member);
        ASSERT_EQ(Figures(admin, member).second, Currency());
    };
    struct Case {
        const char* what;
        QString code;
        QString buyer;    // of the sale
        QString returner; // the member on the return
        QString spender;  // who spends his bonus before the return
        QString price;    // of the return
        QString holder;   // who is short
        QString refusal;
    };
    const Case cases[] = {
        {"the buyer spent his rebate", u"TH0000000001"_s, Member7, Member7, Member7, u"1000"_s, Member7,
         u"会员奖励金不足，不能扣回退货的消费奖励：13900000007 可用 0.00，需要扣回 1.00，还差 1.00"_s},
        {"the introducer spent his share", u"TH0000000002"_s, dm::ChildMemberId, dm::ChildMemberId,
         dm::KnownMemberId, u"1000"_s, dm::KnownMemberId,
         u"会员奖励金不足，不能扣回退货的下级会员消费：13900000001 可用 0.00，需要扣回 0.50，还差 0.50"_s},
        // Brought back naming another member: the buyer gives back what he earned.
        {"the return names another member", u"TH0000000003"_s, Member7, Member11, Member7, u"1000"_s, Member7,
         u"会员奖励金不足，不能扣回退货的消费奖励：13900000007 可用 0.00，需要扣回 1.00，还差 1.00"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        admin.c.erp.ApproveRetail(
            admin.id, SaveRebateTill(admin, u"零售出库单"_s, k.buyer, {{phone, k.code, 1, u"1000"_s}}));
        if (!k.spender.isEmpty()) spendAll(k.spender);
        const auto returner = Figures(admin, k.returner), holder = Figures(admin, k.holder);
        const QString bill =
            SaveRebateTill(admin, u"零售退货入库单"_s, k.returner, {{phone, k.code, 1, k.price}});
        EXPECT_EQ(test::faultText([&] { admin.c.erp.ApproveRetail(admin.id, bill); }), k.refusal);
        EXPECT_EQ(Figures(admin, k.returner), returner);
        EXPECT_EQ(Figures(admin, k.holder), holder);
        EXPECT_TRUE(admin.CodesInStock(test::MainDepotId, k.code).isEmpty());
        EXPECT_EQ(
            test::openPacket(admin.c.erp.GetRetail(admin.id, bill))->FieldByName(u"State"_s)->AsString(),
            u"未审核"_s);

        // Given what is missing, the return goes through and leaves the one who was short nothing.
        const Currency missing = *Currency::fromString(k.refusal.section(u"还差 "_s, 1));
        const QString gift =
            SaveMemberBill(admin, u"BonuseAdjust"_s, u"奖励金调整单"_s, {{k.holder, missing.toString(2)}});
        admin.c.erp.ApproveBonuseAdjust(admin.id, gift);
        EXPECT_EQ(test::faultText([&] { admin.c.erp.ApproveRetail(admin.id, bill); }), u"<no fault>"_s);
        EXPECT_EQ(Figures(admin, k.holder).second, Currency());
        EXPECT_EQ(admin.CodesInStock(test::MainDepotId, k.code), QStringList{k.code});
    }
    // Without a member a return takes nothing back from anybody.
    admin.c.erp.ApproveRetail(admin.id, SaveRebateTill(admin, u"零售出库单"_s, QString(),
                                                       {{phone, u"TH0000000001"_s, 1, u"1000"_s}}));
    admin.c.erp.ApproveRetail(admin.id, SaveRebateTill(admin, u"零售退货入库单"_s, QString(),
                                                       {{phone, u"TH0000000001"_s, 1, u"1000"_s}}));
    EXPECT_FALSE(server->db()
                     .scalar(u"SELECT 1 FROM MemberTotal WHERE Bonuse < 0 OR "
                             "(Funds < 0 AND MemberId NOT IN (SELECT MemberId FROM MemberFunds "
                             "WHERE Remark = '赊欠'))"_s)
                     .isValid());
}

// A return takes back what its own sale paid for the goods it brings back, from the members who
// earned it: the sale that issued a code, or for goods without codes the return's member's newest
// sale of the product at the shop that still has rebate to take back; in proportion to the
// quantity, at the sale's figures whatever the rule is now, whatever the return's price and
// whoever the return names. Un-approving a return gives back exactly what it took.
TEST(MemberRebates, AReturnTakesBackWhatItsOwnSalePaidFromThoseWhoEarnedIt) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString phone = admin.PhoneId(), part = admin.AccessoryId();
    // Assessed at their purchase prices: the phones at 900.00, the parts at 40.00.
    std::vector<test::BillLine> bought;
    for (int k = 1; k <= 9; ++k)
        bought.push_back({phone, u"QH00000000%1"_s.arg(k, 2, 10, QLatin1Char('0')), 1, u"900"_s});
    bought.push_back({part, QString(), 80, u"40"_s});
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"扣回测试供货商"_s), bought);
    const auto code = [](int k) { return u"QH00000000%1"_s.arg(k, 2, 10, QLatin1Char('0')); };
    // A buys (his introducer earns his share), B buys without an introducer.
    const QString a = dm::ChildMemberId, introducer = dm::KnownMemberId, b = Member7;
    const auto bonuses = [&] {
        return std::vector<Currency>{Figures(admin, a).second, Figures(admin, introducer).second,
                                     Figures(admin, b).second};
    };
    const auto moved = [](const std::vector<Currency>& after, const std::vector<Currency>& before) {
        QStringList out;
        for (size_t k = 0; k < after.size(); ++k)
            out << (after[k] - before[k]).toString(2);
        return out.join(u' ');
    };
    std::map<QString, QString> sales;
    // A sale approved under the rule given (per cent of the profit for the buyer, his introducer);
    // what it earned A, the introducer and B.
    const auto sell = [&](const QString& name, const QString& member,
                          const std::vector<test::BillLine>& lines, const char16_t* own = u"0.01",
                          const char16_t* shared = u"0.005") {
        admin.c.erp.SetProfitRebate(admin.id, moneyOf(own), moneyOf(shared));
        const auto before = bonuses();
        sales[name] = SaveRebateTill(admin, u"零售出库单"_s, member, lines);
        admin.c.erp.ApproveRetail(admin.id, sales[name]);
        return moved(bonuses(), before);
    };
    struct Case {
        const char* what;
        std::function<void()> sell; // the sales the return brings goods back of
        QString returner;
        std::vector<test::BillLine> returned;
        const char16_t* moves; // A's, the introducer's and B's bonus by the return
    };
    const Case cases[] = {
        {"a profit line and a loss line earned nothing: the profit line comes back",
         [&] {
             EXPECT_EQ(sell(u"netted"_s, a, {{phone, code(1), 1, u"1000"_s}, {phone, code(2), 1, u"800"_s}}),
                       u"0.00 0.00 0.00"_s);
         },
         a,
         {{phone, code(1), 1, u"1000"_s}},
         u"0.00 0.00 0.00"},
        {"the rule raised from 1 % to 50 % after the sale",
         [&] {
             EXPECT_EQ(sell(u"ruled"_s, a, {{phone, code(3), 1, u"1000"_s}}), u"1.00 0.50 0.00"_s);
             admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.5"), moneyOf(u"0.25"));
         },
         a,
         {{phone, code(3), 1, u"1000"_s}},
         u"-1.00 -0.50 0.00"},
        {"A's code brought back naming nobody",
         [&] {
             EXPECT_EQ(sell(u"nobody"_s, a, {{phone, code(4), 1, u"1000"_s}}), u"1.00 0.50 0.00"_s);
         },
         QString(),
         {{phone, code(4), 1, u"1000"_s}},
         u"-1.00 -0.50 0.00"},
        {"A's code brought back naming B",
         [&] {
             EXPECT_EQ(sell(u"named"_s, a, {{phone, code(5), 1, u"1000"_s}}), u"1.00 0.50 0.00"_s);
         },
         b,
         {{phone, code(5), 1, u"1000"_s}},
         u"-1.00 -0.50 0.00"},
        {"a code sold to nobody brought back naming B at any price",
         [&] {
             EXPECT_EQ(sell(u"anonymous"_s, QString(), {{phone, code(6), 1, u"1000"_s}}),
                       u"0.00 0.00 0.00"_s);
         },
         b,
         {{phone, code(6), 1, u"9999999"_s}},
         u"0.00 0.00 0.00"},
        {"goods without codes bought by A and by B: A's return",
         [&] {
             EXPECT_EQ(sell(u"partsA"_s, a, {{part, QString(), 16, u"98"_s}}), u"9.28 4.64 0.00"_s);
             EXPECT_EQ(sell(u"partsB"_s, b, {{part, QString(), 14, u"92"_s}}), u"0.00 0.00 7.28"_s);
         },
         a,
         {{part, QString(), 16, u"98"_s}},
         u"-9.28 -4.64 0.00"},
        {"… and B's", [] {}, b, {{part, QString(), 14, u"92"_s}}, u"0.00 0.00 -7.28"},
        {"a return priced below its sale",
         [&] {
             EXPECT_EQ(sell(u"cheaper"_s, b, {{phone, code(7), 1, u"1000"_s}}), u"0.00 0.00 1.00"_s);
         },
         b,
         {{phone, code(7), 1, u"850"_s}},
         u"0.00 0.00 -1.00"},
        // 350.00 of profit earns 3.50 and 1.75: the lines paid 2.00/1.00, 0.50/0.25 and 1.00/0.50.
        {"several lines, part of the quantity",
         [&] {
             EXPECT_EQ(sell(u"several"_s, a,
                            {{phone, code(8), 1, u"1100"_s},
                             {phone, code(9), 1, u"950"_s},
                             {part, QString(), 10, u"50"_s}}),
                       u"3.50 1.75 0.00"_s);
         },
         a,
         {{phone, code(9), 1, u"950"_s}, {part, QString(), 3, u"50"_s}},
         u"-0.80 -0.40 0.00"},
        {"the rest of the quantity", [] {}, a, {{part, QString(), 7, u"50"_s}}, u"-0.70 -0.35 0.00"},
    };
    QStringList returns;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.sell();
        const auto before = bonuses();
        const QString bill = SaveRebateTill(admin, u"零售退货入库单"_s, k.returner, k.returned);
        ASSERT_EQ(test::faultText([&] { admin.c.erp.ApproveRetail(admin.id, bill); }), u"<no fault>"_s);
        EXPECT_EQ(moved(bonuses(), before), QString::fromUtf16(k.moves));
        // Taken back, given back, taken back again: the same figures.
        admin.c.erp.UnApproveRetail(admin.id, bill);
        EXPECT_EQ(moved(bonuses(), before), u"0.00 0.00 0.00"_s);
        admin.c.erp.ApproveRetail(admin.id, bill);
        EXPECT_EQ(moved(bonuses(), before), QString::fromUtf16(k.moves));
        returns << bill;
    }

    // A sale a return took back from stays approved, even where the shop sold enough of the goods
    // since for the stock to allow it; once its returns are undone, it is undone to the cent.
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.01"), moneyOf(u"0.005"));
    sell(u"more"_s, QString(), {{part, QString(), 20, u"50"_s}});
    const QString partCode =
        test::openPacket(admin.c.erp.GetProduct(admin.id, u"(ProductId = '%1')"_s.arg(part), QString()))
            ->FieldByName(u"ProductCode"_s)
            ->AsString();
    EXPECT_EQ(test::faultText([&] { admin.c.erp.UnApproveRetail(admin.id, sales[u"partsA"_s]); }),
              u"商品 %1 已经有零售退货，不能反审核"_s.arg(partCode));
    const auto withSale = bonuses();
    admin.c.erp.UnApproveRetail(admin.id, returns.takeLast());
    admin.c.erp.UnApproveRetail(admin.id, returns.takeLast());
    EXPECT_EQ(moved(bonuses(), withSale), u"1.50 0.75 0.00"_s);
    admin.c.erp.UnApproveRetail(admin.id, sales[u"several"_s]);
    EXPECT_EQ(moved(bonuses(), withSale), u"-2.00 -1.00 0.00"_s);
}

// Returns of one sale's goods approved at once bring back no more than it sold and take back what
// it paid once between them: each sees what the others brought back and took, whichever is first.
TEST(MemberRebates, ReturnsOfOneSaleApprovedAtOnceTakeBackItsRebateOnce) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.01"), moneyOf(u"0.005"));
    const QString part = admin.AccessoryId();
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"并发扣回供货商"_s), {{part, QString(), 40, u"40"_s}});
    const QString buyer = dm::ChildMemberId, introducer = dm::KnownMemberId;
    const Currency buyerBefore = Figures(admin, buyer).second,
                   introducerBefore = Figures(admin, introducer).second;
    // 10 parts at 98.00 assessed at 40.00: 580.00 of profit earns 5.80 and 2.90.
    admin.c.erp.ApproveRetail(
        admin.id, SaveRebateTill(admin, u"零售出库单"_s, buyer, {{part, QString(), 10, u"98"_s}}));
    ASSERT_EQ(Figures(admin, buyer).second - buyerBefore, moneyOf(u"5.80"));
    ASSERT_EQ(Figures(admin, introducer).second - introducerBefore, moneyOf(u"2.90"));

    constexpr int Clients = 4;
    QStringList returns;
    for (int i = 0; i < Clients; ++i)
        returns << SaveRebateTill(admin, u"零售退货入库单"_s, buyer, {{part, QString(), 5, u"98"_s}});
    std::atomic<int> approved = 0;
    {
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                const QString fault = test::faultText([&] { c.c.erp.ApproveRetail(c.id, returns[t]); });
                if (fault == u"<no fault>"_s)
                    ++approved;
                else
                    EXPECT_TRUE(fault.contains(u"的退货数量超过了零售出库的数量：可退 0，退货 5"_s))
                        << qPrintable(fault);
            });
        for (std::thread& t : clients)
            t.join();
    }
    // Two returns bring the ten back, each taking back half; the sale's rebate is taken back once.
    EXPECT_EQ(approved.load(), 2);
    EXPECT_EQ(Figures(admin, buyer).second, buyerBefore);
    EXPECT_EQ(Figures(admin, introducer).second, introducerBefore);
}

// A database kept from before the rebates were recorded per line gets them on its upgrade: each
// approved sale's rows from what the bonus ledger booked for it (not today's rule), each approved
// return's as a return takes them now. A later return then takes back what is left.
TEST(MemberRebates, TillBillsApprovedBeforeTheRebatesWereKeptGetThemFromTheLedger) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.01"), moneyOf(u"0.005"));
    const QString phone = admin.PhoneId(), part = admin.AccessoryId();
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"升级测试供货商"_s),
                {{phone, u"SJ0000000001"_s, 1, u"900"_s}, {part, QString(), 20, u"40"_s}});
    const QString a = dm::ChildMemberId, introducer = dm::KnownMemberId;
    const QString sale =
        SaveRebateTill(admin, u"零售出库单"_s, a,
                       {{phone, u"SJ0000000001"_s, 1, u"1000"_s}, {part, QString(), 10, u"50"_s}});
    admin.c.erp.ApproveRetail(admin.id, sale);
    admin.c.erp.ApproveRetail(admin.id,
                              SaveRebateTill(admin, u"零售退货入库单"_s, a, {{part, QString(), 4, u"50"_s}}));
    const auto rows = [&] {
        QStringList out;
        server::Statement st(
            server->db(),
            u"SELECT b.SerialNo, b.LineId, b.MemberId, b.Quantity, b.Rebate, b.ParentMemberId, "
            "b.ParentRebate, k.SerialNo, k.Quantity, k.Rebate, k.ParentRebate FROM RetailRebate b "
            "LEFT JOIN RetailRebateBack k ON k.RebateId = b.Id ORDER BY b.SerialNo, b.LineId"_s);
        while (st.next()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row << st.text(i);
            out << row.join(u' ');
        }
        return out;
    };
    const QStringList recorded = rows();
    ASSERT_EQ(recorded.size(), 2);
    // As an older database holds them: no rows; and a rule changed since.
    server->db().exec(u"DELETE FROM RetailRebateBack"_s);
    server->db().exec(u"DELETE FROM RetailRebate"_s);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.5"), moneyOf(u"0.25"));
    server::till_rebates::RecordStoredBills(server->db());
    EXPECT_EQ(rows(), recorded);

    const auto bonuses = [&] {
        return Figures(admin, a).second.toString(2) + u' ' + Figures(admin, introducer).second.toString(2);
    };
    const struct {
        QString returner;
        test::BillLine line;
        Currency own, shared;
    } later[] = {{QString(), {phone, u"SJ0000000001"_s, 1, u"1000"_s}, moneyOf(u"1"), moneyOf(u"0.5")},
                 {a, {part, QString(), 6, u"50"_s}, moneyOf(u"0.6"), moneyOf(u"0.3")}};
    for (const auto& r : later) {
        const Currency own = Figures(admin, a).second, shared = Figures(admin, introducer).second;
        admin.c.erp.ApproveRetail(admin.id, SaveRebateTill(admin, u"零售退货入库单"_s, r.returner, {r.line}));
        EXPECT_EQ(bonuses(), (own - r.own).toString(2) + u' ' + (shared - r.shared).toString(2));
    }
}

namespace {

// A member's sales total (累计消费金额) and class as the overview answers them.
std::pair<Currency, QString> SalesOf(BillClient& b, const QString& memberId) {
    auto cds =
        test::openPacket(b.c.erp.GetMemberOverView(b.id, u"(MemberId = '%1')"_s.arg(memberId), QString()));
    return {cds->FieldByName(u"SalesTotal"_s)->AsBCD().toCurrency(),
            cds->FieldByName(u"MemberClassName"_s)->AsString()};
}

} // namespace

// A return takes back from the sale it returns, whatever the days of the two: the rebates from
// those who earned them, and the goods off the sales total of the member who bought them (what the
// return pays back, never more than the sale counted), never off another member the return names.
// No member's sales total falls below zero.
TEST(MemberRebates, AReturnTakesItsSaleBackFromItsBuyerWhateverTheDaysAndTheMemberNamed) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.01"), moneyOf(u"0.005"));
    const QString phone = admin.PhoneId(), part = admin.AccessoryId();
    const auto code = [](int k) { return u"RQ00000000%1"_s.arg(k, 2, 10, QLatin1Char('0')); };
    // Assessed at their purchase prices: the phones at 900.00, the parts at 40.00.
    std::vector<test::BillLine> bought;
    for (int k = 1; k <= 8; ++k)
        bought.push_back({phone, code(k), 1, u"900"_s});
    bought.push_back({part, QString(), 40, u"40"_s});
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"日期扣回供货商"_s), bought);
    // A buys (his introducer earns his share); B and C buy nothing of these.
    const QString a = dm::ChildMemberId, introducer = dm::KnownMemberId, b = Member7, c = Member11;
    const QDate today = QDate::currentDate();
    const auto moved = [&](const auto& before) {
        const std::vector<Currency> now{Figures(admin, a).second, Figures(admin, introducer).second,
                                        Figures(admin, b).second, SalesOf(admin, a).first,
                                        SalesOf(admin, b).first,  SalesOf(admin, c).first};
        QStringList out;
        for (size_t k = 0; k < now.size(); ++k)
            out << (now[k] - before[k]).toString(2);
        return out.join(u' ');
    };
    const auto figures = [&] {
        return std::vector<Currency>{Figures(admin, a).second, Figures(admin, introducer).second,
                                     Figures(admin, b).second, SalesOf(admin, a).first,
                                     SalesOf(admin, b).first,  SalesOf(admin, c).first};
    };
    struct Case {
        const char* what;
        QString buyer;
        int saleDay; // days from today
        std::vector<test::BillLine> sold;
        const char16_t*
            sale; // what the sale moved: A's, the introducer's and B's bonus, A's, B's and C's sales
        QString returner;
        int returnDay;
        std::vector<test::BillLine> returned;
        const char16_t* back; // what the return moved
    };
    // 2 parts at 820.00: 1,560.00 of profit earns 15.60 and 7.80. A phone at 8,000.00: 7,100.00
    // earns 71.00 and 35.50.
    const char16_t* partsSold = u"15.60 7.80 0.00 1640.00 0.00 0.00";
    const char16_t* partsBack = u"-15.60 -7.80 0.00 -1640.00 0.00 0.00";
    const char16_t* phoneSold = u"71.00 35.50 0.00 8000.00 0.00 0.00";
    const char16_t* phoneBack = u"-71.00 -35.50 0.00 -8000.00 0.00 0.00";
    const Case cases[] = {
        {"goods without codes sold dated three days ahead, returned today",
         a,
         3,
         {{part, QString(), 2, u"820"_s}},
         partsSold,
         a,
         0,
         {{part, QString(), 2, u"820"_s}},
         partsBack},
        {"goods without codes returned the same day",
         a,
         0,
         {{part, QString(), 2, u"820"_s}},
         partsSold,
         a,
         0,
         {{part, QString(), 2, u"820"_s}},
         partsBack},
        {"goods without codes returned dated the day before the sale",
         a,
         0,
         {{part, QString(), 2, u"820"_s}},
         partsSold,
         a,
         -1,
         {{part, QString(), 2, u"820"_s}},
         partsBack},
        // Nothing tells whose they were: B, who bought none, is not taken below what he has.
        {"goods without codes returned naming B",
         a,
         0,
         {{part, QString(), 2, u"820"_s}},
         partsSold,
         b,
         0,
         {{part, QString(), 2, u"820"_s}},
         u"0.00 0.00 0.00 0.00 0.00 0.00"},
        {"a code returned naming nobody",
         a,
         0,
         {{phone, code(1), 1, u"8000"_s}},
         phoneSold,
         QString(),
         0,
         {{phone, code(1), 1, u"8000"_s}},
         phoneBack},
        {"a code returned naming B",
         a,
         0,
         {{phone, code(2), 1, u"8000"_s}},
         phoneSold,
         b,
         0,
         {{phone, code(2), 1, u"8000"_s}},
         phoneBack},
        {"a code sold dated three days ahead, returned today naming B",
         a,
         3,
         {{phone, code(3), 1, u"8000"_s}},
         phoneSold,
         b,
         0,
         {{phone, code(3), 1, u"8000"_s}},
         phoneBack},
        {"a code returned dated the day before its sale, naming C",
         a,
         0,
         {{phone, code(4), 1, u"8000"_s}},
         phoneSold,
         c,
         -1,
         {{phone, code(4), 1, u"8000"_s}},
         phoneBack},
        {"a code sold to nobody returned naming B",
         QString(),
         0,
         {{phone, code(5), 1, u"8000"_s}},
         u"0.00 0.00 0.00 0.00 0.00 0.00",
         b,
         0,
         {{phone, code(5), 1, u"8000"_s}},
         u"0.00 0.00 0.00 0.00 0.00 0.00"},
        // Paid back more than it sold at: the sales total gives back what the sale counted.
        {"a code paid back above its price",
         a,
         0,
         {{phone, code(6), 1, u"8000"_s}},
         phoneSold,
         a,
         0,
         {{phone, code(6), 1, u"9000"_s}},
         phoneBack},
        // Paid back less: what he still paid stays his.
        {"a code paid back below its price, naming B",
         a,
         0,
         {{phone, code(7), 1, u"8000"_s}},
         phoneSold,
         b,
         0,
         {{phone, code(7), 1, u"7500"_s}},
         u"-71.00 -35.50 0.00 -7500.00 0.00 0.00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto before = figures();
        const QString classOfB = SalesOf(admin, b).second;
        admin.c.erp.ApproveRetail(admin.id, SaveRebateTill(admin, u"零售出库单"_s, k.buyer, k.sold, u"现金"_s,
                                                           today.addDays(k.saleDay)));
        EXPECT_EQ(moved(before), QString::fromUtf16(k.sale));
        const QString classOfA = SalesOf(admin, a).second;
        before = figures();
        const QString bill = SaveRebateTill(admin, u"零售退货入库单"_s, k.returner, k.returned, u"现金"_s,
                                            today.addDays(k.returnDay));
        ASSERT_EQ(test::faultText([&] { admin.c.erp.ApproveRetail(admin.id, bill); }), u"<no fault>"_s);
        EXPECT_EQ(moved(before), QString::fromUtf16(k.back));
        // The classes follow the totals: B's never moves.
        EXPECT_EQ(SalesOf(admin, b).second, classOfB);
        if (QStringView(k.back).contains(u"-8000.00")) {
            EXPECT_NE(SalesOf(admin, a).second, classOfA) << "A's class follows his total back";
        }
        // Given back by un-approval, taken back again: the same figures.
        admin.c.erp.UnApproveRetail(admin.id, bill);
        EXPECT_EQ(moved(before), u"0.00 0.00 0.00 0.00 0.00 0.00"_s);
        admin.c.erp.ApproveRetail(admin.id, bill);
        EXPECT_EQ(moved(before), QString::fromUtf16(k.back));
    }
    EXPECT_FALSE(server->db().scalar(u"SELECT 1 FROM MemberTotal WHERE SalesTotal < 0"_s).isValid());
}

// A sale's un-approval racing two returns of its goods, a phone and goods without codes, whichever
// client comes first: either the sale goes and neither return is approved, or both take its goods
// back and it stays. Either way the goods are back in stock and the buyer's sales total, his
// bonus and his introducer's are what they were before the sale.
TEST(MemberRebates, ASalesUnApprovalRacingTwoOfItsReturnsLeavesEitherTheSaleOrTheReturns) {
    for (int first = 0; first < 3; ++first) {
        SCOPED_TRACE(first);
        test::DemoServer server;
        BillClient admin(*server, dc::Admin, test::AdminPassword);
        admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.01"), moneyOf(u"0.005"));
        const QString phone = admin.PhoneId(), part = admin.AccessoryId();
        const QString vendor = admin.AddPartner(u"上游供货商"_s, u"撤销竞争供货商"_s);
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId, vendor,
                    {{phone, u"JZ0000000001"_s, 1, u"900"_s}, {part, QString(), 6, u"20"_s}});
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId, vendor,
                    {{part, QString(), 6, u"30"_s}});
        const QString a = dm::ChildMemberId, introducer = dm::KnownMemberId;
        const auto figures = [&] {
            return SalesOf(admin, a).first.toString(2) + u' ' + Figures(admin, a).second.toString(2) + u' ' +
                   Figures(admin, introducer).second.toString(2);
        };
        const auto stock = [&] {
            auto cds = admin.InStock(u"(InRemainQuantity > 0) and (DepotId = '%1') and (ProductId = '%2' or "
                                     "ProductId = '%3')"_s.arg(test::MainDepotId, phone, part));
            qint64 n = 0;
            Currency cost;
            for (cds->First(); !cds->Eof(); cds->Next()) {
                n += cds->FieldByName(u"InRemainQuantity"_s)->AsInteger();
                cost += cds->FieldByName(u"FirstInRemainTotal"_s)->AsBCD().toCurrency();
            }
            return QString::number(n) + u' ' + cost.toString(2);
        };
        const QString before = figures();
        EXPECT_EQ(stock(), u"13 1200.00"_s);
        // 1,500.00 sold at an assessed 1,140.00: 360.00 earns 3.60 and 1.80.
        const QString sale =
            SaveRebateTill(admin, u"零售出库单"_s, a,
                           {{phone, u"JZ0000000001"_s, 1, u"1000"_s}, {part, QString(), 10, u"50"_s}});
        admin.c.erp.ApproveRetail(admin.id, sale);
        const QStringList returns{
            SaveRebateTill(admin, u"零售退货入库单"_s, a,
                           {{phone, u"JZ0000000001"_s, 1, u"1000"_s}, {part, QString(), 5, u"50"_s}}),
            SaveRebateTill(admin, u"零售退货入库单"_s, a, {{part, QString(), 5, u"50"_s}})};
        std::atomic<int> undone = 0, returned = 0;
        {
            std::latch start(3);
            std::vector<std::thread> clients;
            for (int t = 0; t < 3; ++t)
                clients.emplace_back([&, t] {
                    BillClient c(*server, dc::Admin, test::AdminPassword);
                    const int k = (t + first) % 3; // 0: the sale's un-approval, else a return
                    start.arrive_and_wait();
                    const QString fault = test::faultText([&] {
                        if (k == 0)
                            c.c.erp.UnApproveRetail(c.id, sale);
                        else
                            c.c.erp.ApproveRetail(c.id, returns[k - 1]);
                    });
                    if (fault == u"<no fault>"_s) ++(k == 0 ? undone : returned);
                });
            for (std::thread& t : clients)
                t.join();
        }
        EXPECT_TRUE((undone == 1 && returned == 0) || (undone == 0 && returned == 2))
            << undone.load() << ' ' << returned.load();
        const auto state = [&](const QString& serial) {
            return test::openPacket(admin.c.erp.GetRetail(admin.id, serial))
                ->FieldByName(u"State"_s)
                ->AsString();
        };
        const QString expected = undone == 1 ? u"未审核"_s : u"已完成"_s;
        EXPECT_EQ(state(sale), expected);
        EXPECT_EQ(state(returns[0]), expected);
        EXPECT_EQ(state(returns[1]), expected);
        EXPECT_EQ(stock(), u"13 1200.00"_s);
        EXPECT_EQ(figures(), before);
    }
}

// Goods without codes bought at one shop come back at another: the return takes back what the
// member's own sales of them paid, wherever they were made (never another member's sale at the
// returning shop), and off his sales total; and it is refused at the other shop too when the
// bonus it must take back is spent. 10 % / 5 %: M (introduced by P) buys 2 chargers at 步行街店 at
// 30.00 assessed at 10.00, which earns him 4.00 and P 2.00.
TEST(MemberRebates, AReturnAtAnotherShopTakesBackWhatTheMembersSalesPaid) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    admin.c.erp.SetProfitRebate(admin.id, moneyOf(u"0.1"), moneyOf(u"0.05"));
    // 李明 sells at 步行街店, the chargers below their floor too.
    admin.c.erp.SetPermission(
        admin.id, dc::ShopAssistant,
        test::fullRights({u"采购入库单"_s, u"零售出库单"_s, u"零售退货入库单"_s, u"最低价"_s}));
    BillClient li(*server, dc::ShopAssistant, test::ShopPassword);
    const QString charger = admin.AccessoryId();
    const QString other =
        admin.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(charger));
    ASSERT_FALSE(other.isEmpty());
    li.InOut(u"采购入库单"_s, dc::WalkNodeId, test::WalkDepotId,
             admin.AddPartner(u"上游供货商"_s, u"步行街供货商"_s),
             {{charger, QString(), 10, u"10"_s}, {other, QString(), 10, u"20"_s}});
    admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId,
                admin.AddPartner(u"上游供货商"_s, u"总部供货商"_s), {{charger, QString(), 10, u"10"_s}});
    const QString m = dm::ChildMemberId, p = dm::KnownMemberId, q = Member7;
    // M's, P's and Q's bonus and M's and Q's sales totals, as moved since the figures given.
    const auto figures = [&] {
        return std::vector<Currency>{Figures(admin, m).second, Figures(admin, p).second,
                                     Figures(admin, q).second, SalesOf(admin, m).first,
                                     SalesOf(admin, q).first};
    };
    const auto moved = [&](const std::vector<Currency>& before) {
        const std::vector<Currency> now = figures();
        QStringList out;
        for (size_t k = 0; k < now.size(); ++k)
            out << (now[k] - before[k]).toString(2);
        return out.join(u' ');
    };
    const auto start = figures();
    const auto sold = [&](const std::function<QString()>& sell, const char16_t* moves) {
        const auto before = figures();
        const QString bill = sell();
        EXPECT_EQ(moved(before), QString::fromUtf16(moves));
        return bill;
    };
    // M's chargers and another product at 步行街店; the head office sells chargers to nobody and
    // to Q (who has no introducer).
    const QString mChargers = sold(
        [&] {
            return li.Till(u"零售出库单"_s, dc::WalkNodeId, test::WalkDepotId,
                           {{charger, QString(), 2, u"30"_s}}, m);
        },
        u"4.00 2.00 0.00 60.00 0.00");
    sold(
        [&] {
            return li.Till(u"零售出库单"_s, dc::WalkNodeId, test::WalkDepotId,
                           {{other, QString(), 1, u"50"_s}}, m);
        },
        u"3.00 1.50 0.00 50.00 0.00");
    sold(
        [&] {
            return admin.Till(u"零售出库单"_s, dc::RootNodeId, test::MainDepotId,
                              {{charger, QString(), 2, u"30"_s}});
        },
        u"0.00 0.00 0.00 0.00 0.00");
    sold(
        [&] {
            return admin.Till(u"零售出库单"_s, dc::RootNodeId, test::MainDepotId,
                              {{charger, QString(), 1, u"30"_s}}, q);
        },
        u"0.00 0.00 2.00 0.00 30.00");

    struct Case {
        const char* what;
        BillClient& clerk;
        QString node, depot;
        const char16_t* moves;
    };
    const Case cases[] = {
        {"one charger back at the head office", admin, dc::RootNodeId, test::MainDepotId,
         u"-2.00 -1.00 0.00 -30.00 0.00"},
        {"the other back at 步行街店", li, dc::WalkNodeId, test::WalkDepotId,
         u"-2.00 -1.00 0.00 -30.00 0.00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto before = figures();
        const QString bill = k.clerk.Till(u"零售退货入库单"_s, k.node, k.depot,
                                          {{charger, QString(), 1, u"30"_s}}, m, QDate::currentDate(), false);
        ASSERT_EQ(test::faultText([&] { k.clerk.c.erp.ApproveRetail(k.clerk.id, bill); }), u"<no fault>"_s);
        EXPECT_EQ(moved(before), QString::fromUtf16(k.moves));
        // The ledger's rows of the return: taken from M and from P for M's sale.
        EXPECT_EQ(BonusRows(server, bill),
                  (QStringList{u"下级会员消费 "_s + p + u" -1.00"_s, u"消费奖励 "_s + m + u" -2.00"_s}));
    }
    // Both chargers back: what M's charger sale paid is all taken back; the other product's stays.
    EXPECT_EQ(moved(start), u"3.00 1.50 2.00 50.00 30.00"_s);
    EXPECT_EQ(
        test::faultText([&] { li.c.erp.UnApproveRetail(li.id, mChargers); }).contains(u"已经有零售退货"_s),
        true);

    // M buys another charger at 步行街店 and spends all his bonus: the head office may not take
    // the charger back while he cannot give back what its sale paid him.
    sold(
        [&] {
            return li.Till(u"零售出库单"_s, dc::WalkNodeId, test::WalkDepotId,
                           {{charger, QString(), 1, u"30"_s}}, m);
        },
        u"2.00 1.00 0.00 30.00 0.00");
    const Currency all = Figures(admin, m).second;
    test::takings::ServiceSale(admin.c.erp, admin.id, u"增值服务销售单"_s, dc::RootNodeId,
                               {{u"会员奖励金"_s, all.toString(2)}}, m);
    const QString mobile = test::openPacket(admin.c.erp.GetMember(admin.id, u"(MemberId = '%1')"_s.arg(m)))
                               ->FieldByName(u"Mobile"_s)
                               ->AsString();
    const auto before = figures();
    const QString refused = admin.Till(u"零售退货入库单"_s, dc::RootNodeId, test::MainDepotId,
                                       {{charger, QString(), 1, u"30"_s}}, m, QDate::currentDate(), false);
    EXPECT_EQ(
        test::faultText([&] { admin.c.erp.ApproveRetail(admin.id, refused); }),
        u"会员奖励金不足，不能扣回退货的消费奖励：%1 可用 0.00，需要扣回 2.00，还差 2.00"_s.arg(mobile));
    EXPECT_EQ(moved(before), u"0.00 0.00 0.00 0.00 0.00"_s);
    EXPECT_EQ(test::openPacket(admin.c.erp.GetRetail(admin.id, refused))->FieldByName(u"State"_s)->AsString(),
              u"未审核"_s);
}
