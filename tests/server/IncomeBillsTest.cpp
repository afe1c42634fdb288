// The shops' takings on the stand-in server through raw SOAP calls: the pay lines of every bill
// that takes payment (returns negative, member money left out) are what a daily takings bill
// holds, one line per bill type and pay type; its approval puts the takings in transit per pay
// type, an arrival of the head office books them into an account and un-approval puts them back.
// Two arrivals of the same takings approved at once book them once.

#include "tests/server/DemoServerFixture.h"

#include "server/DemoMembers.h"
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
namespace tk = kvo::test::takings;

namespace {

QString bankIdOf(BillClient& b, const QString& name) {
    auto cds = test::openPacket(b.c.erp.GetBank(b.id, u"(BankName = '%1')"_s.arg(name)));
    return cds->FieldByName(u"BankId"_s)->AsString();
}

Currency bankBalanceOf(BillClient& b, const QString& bankId) {
    auto total = test::openPacket(b.c.erp.GetBankTotal(b.id, u"(BankId = '%1')"_s.arg(bankId), QString()));
    return total->FieldByName(u"Total"_s)->AsBCD().toCurrency();
}

// The takings in transit as "shop serial pay total remain".
QStringList OnWay(BillClient& b, const QString& filter = u"(IncRemainTotal <> 0)"_s) {
    auto cds = test::openPacket(b.c.erp.GetIncIncome(b.id, filter, QString()));
    QStringList out;
    for (cds->First(); !cds->Eof(); cds->Next())
        out << u"%1 %2 %3 %4 %5"_s.arg(
            cds->FieldByName(u"NodeName"_s)->AsString(), cds->FieldByName(u"IncSerialNo"_s)->AsString(),
            cds->FieldByName(u"PayType"_s)->AsString(),
            cds->FieldByName(u"IncTotal"_s)->AsBCD().toCurrency().toString(2),
            cds->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency().toString(2));
    out.sort();
    return out;
}

// The day's takings of a shop as the daily takings bill reads them.
QStringList Takings(BillClient& b, const QString& nodeId) {
    const QString d = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    auto cds = test::openPacket(b.c.erp.GetPay(
        b.id,
        u"(BillDate >= '%1') and (BillDate <= '%1') and (NodeId = '%2') and  (PayType <> '会员储蓄金') and "
        "(PayType <> '会员奖励金') "_s.arg(d, nodeId),
        u"BillType;PayType;Sum(PayTotal)"_s));
    QStringList out;
    for (cds->First(); !cds->Eof(); cds->Next())
        out << u"%1 %2 %3"_s.arg(cds->FieldByName(u"BillType"_s)->AsString(),
                                 cds->FieldByName(u"PayType"_s)->AsString(),
                                 cds->FieldByName(u"PayTotal"_s)->AsBCD().toCurrency().toString(2));
    out.sort();
    return out;
}

} // namespace

class IncomeBills : public ::testing::Test {
protected:
    IncomeBills() : admin(*server, dc::Admin, test::AdminPassword) {}
    // At the head office today: services for 100.00 cash and 50.00 by card, one paid with the
    // member's savings, a service return of 30.00 cash and a savings deposit of 200.00 cash.
    void TakeMoney() {
        tk::ServiceSale(admin.c.erp, admin.id, u"增值服务销售单"_s, dc::RootNodeId,
                        {{u"现金"_s, u"100"_s}, {u"刷卡"_s, u"50"_s}});
        tk::ServiceSale(admin.c.erp, admin.id, u"增值服务销售单"_s, dc::RootNodeId,
                        {{u"会员储蓄金"_s, u"20"_s}}, dm::KnownMemberId);
        tk::ServiceSale(admin.c.erp, admin.id, u"增值服务退货单"_s, dc::RootNodeId, {{u"现金"_s, u"30"_s}});
        auto cds = test::openPacket(admin.c.erp.GetFundsAdjust(admin.id, QString()));
        cds->Append();
        BillClient::Set(*cds, u"BillType"_s, u"会员缴费单"_s);
        BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
        BillClient::Set(*cds, u"Handler"_s, u"admin"_s);
        BillClient::Set(*cds, u"State"_s, u"未审核"_s);
        cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsFundsAdjustDtl"_s);
        dtl->Append();
        BillClient::Set(*dtl, u"MemberId"_s, dm::KnownMemberId);
        BillClient::Set(*dtl, u"PayType"_s, u"现金"_s);
        BillClient::Set(*dtl, u"Funds"_s, u"200"_s);
        dtl->Post();
        cds->Post();
        admin.c.erp.ApproveFundsAdjust(admin.id,
                                       admin.c.erp.SetFundsAdjust(admin.id, PackVariant(cds->Delta())));
    }
    // The day's takings closed as the server counts them, approved.
    QString CloseDay() {
        const QString bill = tk::SaveDayEnd(admin.c.erp, admin.id, dc::RootNodeId,
                                            {{u"增值服务销售单"_s, u"现金"_s, u"100"_s},
                                             {u"增值服务销售单"_s, u"刷卡"_s, u"50"_s},
                                             {u"增值服务退货单"_s, u"现金"_s, u"-30"_s},
                                             {u"会员缴费单"_s, u"现金"_s, u"200"_s}});
        admin.c.erp.ApproveIncomeDayEnd(admin.id, bill);
        return bill;
    }

    test::DemoServer server;
    BillClient admin;
};

TEST_F(IncomeBills, TheDaysPayLinesAreSummedPerBillTypeAndPayTypeReturnsNegativeMemberMoneyLeftOut) {
    TakeMoney();
    EXPECT_EQ(Takings(admin, dc::RootNodeId),
              (QStringList{u"会员缴费单 现金 200.00"_s, u"增值服务退货单 现金 -30.00"_s,
                           u"增值服务销售单 刷卡 50.00"_s, u"增值服务销售单 现金 100.00"_s}));
    EXPECT_TRUE(Takings(admin, dc::WalkNodeId).isEmpty());
}

TEST_F(IncomeBills, ADayEndHoldsTheServersTakingsAndTwoCashLinesOfTwoBillTypes) {
    TakeMoney();
    struct Case {
        const char* what;
        std::vector<tk::DayEndLine> lines;
        QString refusal;
    } cases[] = {
        {"more cash than taken",
         {{u"增值服务销售单"_s, u"现金"_s, u"100.01"_s}},
         u"明细的金额与当天的收款不符"_s},
        {"a line nobody paid", {{u"零售出库单"_s, u"现金"_s, u"5"_s}}, u"明细的金额与当天的收款不符"_s},
        {"member money", {{u"增值服务销售单"_s, u"会员储蓄金"_s, u"20"_s}}, u"支付方式不能是会员储蓄金"_s},
        {"a line of nothing", {{u"增值服务销售单"_s, u"现金"_s, u"0"_s}}, u"金额不能等于0"_s},
        {"one pay type of one bill type twice",
         {{u"增值服务销售单"_s, u"现金"_s, u"100"_s}, {u"增值服务销售单"_s, u"现金"_s, u"100"_s}},
         u"相同单据类别的支付方式不能重复"_s},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(test::faultText([&] {
                        tk::SaveDayEnd(admin.c.erp, admin.id, dc::RootNodeId, c.lines);
                    }).contains(c.refusal))
            << c.what << ": " << test::faultText([&] {
                                     tk::SaveDayEnd(admin.c.erp, admin.id, dc::RootNodeId, c.lines);
                                 }).toStdString();

    // The sale's and the return's cash are two lines; changing one leaves the other.
    const QString bill = tk::SaveDayEnd(
        admin.c.erp, admin.id, dc::RootNodeId,
        {{u"增值服务销售单"_s, u"现金"_s, u"100"_s}, {u"增值服务退货单"_s, u"现金"_s, u"-30"_s}});
    auto saved = test::openPacket(admin.c.erp.GetIncomeDayEnd(admin.id, bill));
    EXPECT_EQ(saved->FieldByName(u"Total"_s)->AsBCD().toCurrency(), *Currency::fromString(u"70"));
    TClientDataSet* lines = BillClient::Lines(*saved, u"AdsIncomeDayEndDtl"_s);
    ASSERT_TRUE(lines->Locate(u"IncBillType;PayType"_s, QVariantList{u"增值服务退货单"_s, u"现金"_s}));
    lines->Edit();
    BillClient::Set(*lines, u"Remark"_s, u"退款"_s);
    lines->Post();
    admin.c.erp.SetIncomeDayEnd(admin.id, PackVariant(saved->Delta()));
    saved = test::openPacket(admin.c.erp.GetIncomeDayEnd(admin.id, bill));
    lines = BillClient::Lines(*saved, u"AdsIncomeDayEndDtl"_s);
    ASSERT_TRUE(lines->Locate(u"IncBillType;PayType"_s, QVariantList{u"增值服务退货单"_s, u"现金"_s}));
    EXPECT_EQ(lines->FieldByName(u"Remark"_s)->AsString(), u"退款"_s);
    lines->Delete();
    admin.c.erp.SetIncomeDayEnd(admin.id, PackVariant(saved->Delta()));
    saved = test::openPacket(admin.c.erp.GetIncomeDayEnd(admin.id, bill));
    lines = BillClient::Lines(*saved, u"AdsIncomeDayEndDtl"_s);
    EXPECT_EQ(lines->RecordCount(), 1);
    EXPECT_EQ(lines->FieldByName(u"IncBillType"_s)->AsString(), u"增值服务销售单"_s);
    EXPECT_EQ(lines->FieldByName(u"Remark"_s)->AsString(), QString());
    // One day's takings are closed once.
    EXPECT_TRUE(test::faultText([&] {
                    tk::SaveDayEnd(admin.c.erp, admin.id, dc::RootNodeId,
                                   {{u"增值服务销售单"_s, u"刷卡"_s, u"50"_s}});
                }).contains(u"已经日结"_s));
}

TEST_F(IncomeBills, AnArrivalTakesTakingsOutOfTransitIntoTheAccountAndUnApprovalPutsThemBack) {
    TakeMoney();
    const QString day = CloseDay();
    // The cash of the three bill types is one row in transit.
    EXPECT_EQ(OnWay(admin), (QStringList{u"总部 %1 刷卡 50.00 50.00"_s.arg(day),
                                         u"总部 %1 现金 270.00 270.00"_s.arg(day)}));
    const QString bank = bankIdOf(admin, u"工商银行（尾号730）"_s);
    const Currency before = bankBalanceOf(admin, bank);
    struct Case {
        const char* what;
        std::vector<tk::ArriveLine> lines;
        QString refusal;
    } cases[] = {
        {"beyond what is left", {{day, u"现金"_s, u"270.01"_s}}, u"本次入账金额必须小于未入账金额"_s},
        {"nothing", {{day, u"现金"_s, u"0"_s}}, u"本次入账金额必须大于零"_s},
        {"takings nobody had", {{day, u"支付宝"_s, u"1"_s}}, u"没有找到在途营业款"_s},
        {"the same takings twice",
         {{day, u"现金"_s, u"1"_s}, {day, u"现金"_s, u"2"_s}},
         u"相同日结单据编号的支付方式不能重复"_s},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(test::faultText([&] {
                        tk::SaveArrive(admin.c.erp, admin.id, bank, c.lines);
                    }).contains(c.refusal))
            << c.what;
    EXPECT_TRUE(test::faultText([&] {
                    tk::SaveArrive(admin.c.erp, admin.id, bankIdOf(admin, u"招商银行（尾号288）"_s),
                                   {{day, u"现金"_s, u"1"_s}});
                }).contains(u"银行账户必须是单据所属门店的账户"_s));

    const QString arrive =
        tk::SaveArrive(admin.c.erp, admin.id, bank, {{day, u"现金"_s, u"200"_s}, {day, u"刷卡"_s, u"50"_s}});
    auto saved = test::openPacket(admin.c.erp.GetIncomeArrive(admin.id, arrive));
    EXPECT_EQ(saved->FieldByName(u"Total"_s)->AsBCD().toCurrency(), *Currency::fromString(u"250"));
    TClientDataSet* lines = BillClient::Lines(*saved, u"AdsIncomeArriveDtl"_s);
    ASSERT_TRUE(lines->Locate(u"PayType"_s, u"现金"_s));
    EXPECT_EQ(lines->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency(), *Currency::fromString(u"270"));
    EXPECT_EQ(lines->FieldByName(u"PartnerName"_s)->AsString(), dc::RootNodeName);
    admin.c.erp.ApproveIncomeArrive(admin.id, arrive);
    EXPECT_EQ(OnWay(admin), (QStringList{u"总部 %1 现金 270.00 70.00"_s.arg(day)}));
    // Both are finance bills the bill lists find; each line of the arrival names the takings it books.
    EXPECT_EQ(admin.Listed(&IKvoErpWeb::GetFinanceBill, day), QStringList{u"营业款日结单"_s});
    auto listed =
        test::openPacket(admin.c.erp.GetFinanceBill(admin.id, u"(SerialNo = '%1')"_s.arg(arrive), QString()));
    EXPECT_EQ(test::columnValues(*listed, u"BillType"_s),
              (QStringList{u"营业款入账单"_s, u"营业款入账单"_s}));
    EXPECT_EQ(test::columnValues(*listed, u"ReferSerialNo"_s), (QStringList{day, day}));
    EXPECT_EQ(bankBalanceOf(admin, bank), before + *Currency::fromString(u"250"));
    // Booked takings keep their day-end approved.
    EXPECT_TRUE(
        test::faultText([&] { admin.c.erp.UnApproveIncomeDayEnd(admin.id, day); }).contains(u"已经入账"_s));
    admin.c.erp.UnApproveIncomeArrive(admin.id, arrive);
    EXPECT_EQ(OnWay(admin), (QStringList{u"总部 %1 刷卡 50.00 50.00"_s.arg(day),
                                         u"总部 %1 现金 270.00 270.00"_s.arg(day)}));
    EXPECT_EQ(bankBalanceOf(admin, bank), before);
    admin.c.erp.UnApproveIncomeDayEnd(admin.id, day);
    EXPECT_TRUE(OnWay(admin).isEmpty());
}

// An arrival's line names the takings, the pay type and the amount: the takings' shop, bill and
// remainder are the server's, taken from the takings in transit as a receipt takes an open line's,
// whether the client sends them or not. A required amount emptied on a saved line is refused in
// words, never with the database's.
TEST_F(IncomeBills, AnArrivalLineWithoutTheRemainderTakesTheStoredOne) {
    TakeMoney();
    const QString day = CloseDay();
    // A head-office clerk who books arrivals, no administrator.
    const QString clerk = u"钱芳"_s, password = u"qf-pw-123"_s;
    admin.c.erp.SetEmployee(admin.id, dc::RootNodeId, clerk, u"财务部"_s, QString(), QString(), false, false);
    admin.c.system.ResetPassword(admin.id, clerk, password);
    admin.c.erp.SetPermission(admin.id, clerk, test::fullRights({u"营业款入账单"_s}));
    BillClient qian(*server, clerk, password);
    auto cds = test::openPacket(qian.c.erp.GetIncomeArrive(qian.id, QString()));
    cds->Append();
    BillClient::Set(*cds, u"BillType"_s, u"营业款入账单"_s);
    BillClient::Set(*cds, u"NodeId"_s, dc::RootNodeId);
    BillClient::Set(*cds, u"BankId"_s, bankIdOf(admin, u"工商银行（尾号730）"_s));
    BillClient::Set(*cds, u"Handler"_s, clerk);
    BillClient::Set(*cds, u"State"_s, u"未审核"_s);
    cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsIncomeArriveDtl"_s);
    for (const auto& [pay, amount] : {std::pair{u"现金"_s, u"1"_s}, std::pair{u"刷卡"_s, u"50"_s}}) {
        dtl->Append();
        BillClient::Set(*dtl, u"IncSerialNo"_s, day);
        BillClient::Set(*dtl, u"PayType"_s, pay);
        BillClient::Set(*dtl, u"DecTotal"_s, amount);
        dtl->Post();
    }
    cds->Post();
    QString arrive;
    ASSERT_EQ(
        test::faultText([&] { arrive = qian.c.erp.SetIncomeArrive(qian.id, PackVariant(cds->Delta())); }),
        u"<no fault>"_s);
    // What is left of each in transit, as the takings hold it.
    const auto remains = [&] {
        QStringList out;
        server::Statement st(
            server->db(),
            u"SELECT PayType, IncRemainTotal FROM IncomeOnWay WHERE IncSerialNo = ? ORDER BY PayType"_s);
        st.bind(day);
        while (st.next())
            out << st.text(0) + u' ' + Currency::fromRaw(st.integer(1)).toString(2);
        return out;
    };
    auto saved = test::openPacket(qian.c.erp.GetIncomeArrive(qian.id, arrive));
    TClientDataSet* lines = BillClient::Lines(*saved, u"AdsIncomeArriveDtl"_s);
    QStringList read;
    for (lines->First(); !lines->Eof(); lines->Next())
        read << lines->FieldByName(u"PayType"_s)->AsString() + u' ' +
                    lines->FieldByName(u"IncRemainTotal"_s)->AsBCD().toCurrency().toString(2);
    read.sort();
    EXPECT_EQ(read, remains());
    EXPECT_EQ(read, (QStringList{u"刷卡 50.00"_s, u"现金 270.00"_s}));
    ASSERT_TRUE(lines->Locate(u"PayType"_s, u"现金"_s));
    EXPECT_EQ(lines->FieldByName(u"IncBillType"_s)->AsString(), u"营业款日结单"_s);
    EXPECT_EQ(lines->FieldByName(u"PartnerName"_s)->AsString(), dc::RootNodeName);
    EXPECT_EQ(saved->FieldByName(u"Total"_s)->AsBCD().toCurrency(), *Currency::fromString(u"51"));

    // The amount emptied on the saved line: refused in words, and the line keeps its amount.
    saved->Edit();
    lines->Edit();
    lines->FieldByName(u"DecTotal"_s)->Clear();
    lines->Post();
    saved->Post();
    EXPECT_EQ(test::faultText([&] { qian.c.erp.SetIncomeArrive(qian.id, PackVariant(saved->Delta())); }),
              u"字段 DecTotal 不能空白"_s);
    auto again = test::openPacket(qian.c.erp.GetIncomeArrive(qian.id, arrive));
    EXPECT_EQ(again->FieldByName(u"Total"_s)->AsBCD().toCurrency(), *Currency::fromString(u"51"));
}

TEST_F(IncomeBills, TheShopClosesItsOwnDayAndOnlyTheHeadOfficeBooksArrivals) {
    TakeMoney();
    const QString day = CloseDay();
    const QString bank = bankIdOf(admin, u"工商银行（尾号730）"_s);
    const QString arrive = tk::SaveArrive(admin.c.erp, admin.id, bank, {{day, u"现金"_s, u"10"_s}});
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, [] {
        TClientDataSet cds;
        cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
        for (const char* f :
             {"CanBrowse", "CanModify", "CanDelete", "CanPrint", "CanExport", "CanApprove", "CanUnApprove"})
            cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
        cds.CreateDataSet();
        for (const QString& m : {u"营业款日结单"_s, u"营业款入账单"_s, u"在途营业款"_s}) {
            cds.Append();
            cds.FieldByName(u"ModuleName"_s)->setAsString(m);
            for (const char* f : {"CanBrowse", "CanModify", "CanDelete", "CanPrint", "CanExport",
                                  "CanApprove", "CanUnApprove"})
                cds.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
            cds.Post();
        }
        return PackVariant(cds.Data());
    }());
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    EXPECT_TRUE(
        test::faultText([&] {
            tk::SaveDayEnd(shop.c.erp, shop.id, dc::RootNodeId, {{u"增值服务销售单"_s, u"刷卡"_s, u"50"_s}});
        }).contains(u"不能编辑其它门店的单据"_s));
    EXPECT_TRUE(test::faultText([&] {
                    tk::SaveArrive(shop.c.erp, shop.id, bankIdOf(admin, u"招商银行（尾号288）"_s),
                                   {{day, u"现金"_s, u"10"_s}}, dc::WalkNodeId);
                }).contains(u"只有总部的用户"_s));
    EXPECT_TRUE(test::faultText([&] {
                    shop.c.erp.ApproveIncomeArrive(shop.id, arrive);
                }).contains(u"只有总部的用户"_s));
    EXPECT_TRUE(test::faultText([&] {
                    shop.c.erp.ApproveIncomeDayEnd(shop.id, day);
                }).contains(u"不能编辑其它门店的单据"_s));
    // A shop reads its own takings in transit only.
    EXPECT_TRUE(OnWay(shop).isEmpty());
}

TEST_F(IncomeBills, TwoArrivalsOfTheSameTakingsApprovedAtOnceBookThemOnce) {
    TakeMoney();
    const QString day = CloseDay();
    const QString bank = bankIdOf(admin, u"工商银行（尾号730）"_s);
    const Currency before = bankBalanceOf(admin, bank);
    constexpr int Clients = 4;
    QStringList arrivals;
    for (int i = 0; i < Clients; ++i)
        arrivals << tk::SaveArrive(admin.c.erp, admin.id, bank, {{day, u"现金"_s, u"270"_s}});
    std::atomic<int> approved = 0;
    {
        std::latch start(Clients);
        std::vector<std::thread> clients;
        for (int t = 0; t < Clients; ++t)
            clients.emplace_back([&, t] {
                BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                if (test::faultText([&] { c.c.erp.ApproveIncomeArrive(c.id, arrivals[t]); }) ==
                    u"<no fault>"_s)
                    ++approved;
            });
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    EXPECT_EQ(OnWay(admin), (QStringList{u"总部 %1 刷卡 50.00 50.00"_s.arg(day)}));
    EXPECT_EQ(bankBalanceOf(admin, bank), before + *Currency::fromString(u"270"));
}

// A closed day's takings stay as they were closed: no bill of that day with takings is taken back
// (nor so re-dated and closed again on another day) while its daily takings bill stands, whatever
// family it is; a bill without takings (paid with member money only) is. Taking the daily takings
// bill back frees them again.
TEST_F(IncomeBills, ABillOfAClosedDayIsNotTakenBackWhileItsDayEndStands) {
    TakeMoney();
    const QString cashSale = tk::ServiceSale(admin.c.erp, admin.id, u"增值服务销售单"_s, dc::RootNodeId,
                                             {{u"现金"_s, u"123.45"_s}});
    const QString savingsSale = tk::ServiceSale(admin.c.erp, admin.id, u"增值服务销售单"_s, dc::RootNodeId,
                                                {{u"会员储蓄金"_s, u"5"_s}}, dm::KnownMemberId);
    const QString day = tk::SaveDayEnd(admin.c.erp, admin.id, dc::RootNodeId,
                                       {{u"增值服务销售单"_s, u"现金"_s, u"223.45"_s},
                                        {u"增值服务销售单"_s, u"刷卡"_s, u"50"_s},
                                        {u"增值服务退货单"_s, u"现金"_s, u"-30"_s},
                                        {u"会员缴费单"_s, u"现金"_s, u"200"_s}});
    admin.c.erp.ApproveIncomeDayEnd(admin.id, day);
    // Today's: the demo's members paid in on earlier days.
    auto deposits = test::openPacket(admin.c.erp.GetMemberBill(
        admin.id,
        u"(BillType = '会员缴费单') and (NodeId = '%1') and (BillDate >= '%2')"_s.arg(
            dc::RootNodeId, QDate::currentDate().toString(u"yyyy-MM-dd"_s)),
        QString()));
    ASSERT_EQ(deposits->RecordCount(), 1);
    const QString deposit = deposits->FieldByName(u"SerialNo"_s)->AsString();
    const QString closed = u"该单据当天的营业款已经日结：%1，请先反审核营业款日结单"_s.arg(day);
    const struct {
        const char* what;
        std::function<void()> takeBack;
    } refused[] = {
        {"a service sale paid in cash", [&] { admin.c.erp.UnApproveVirtualSales(admin.id, cashSale); }},
        {"a savings deposit", [&] { admin.c.erp.UnApproveFundsAdjust(admin.id, deposit); }},
    };
    for (const auto& k : refused)
        EXPECT_EQ(test::faultText(k.takeBack), closed) << k.what;
    EXPECT_EQ(test::faultText([&] { admin.c.erp.UnApproveVirtualSales(admin.id, savingsSale); }),
              u"<no fault>"_s);
    EXPECT_EQ(OnWay(admin), (QStringList{u"总部 %1 刷卡 50.00 50.00"_s.arg(day),
                                         u"总部 %1 现金 393.45 393.45"_s.arg(day)}));

    admin.c.erp.UnApproveIncomeDayEnd(admin.id, day);
    for (const auto& k : refused)
        EXPECT_EQ(test::faultText(k.takeBack), u"<no fault>"_s) << k.what;
    EXPECT_TRUE(OnWay(admin).isEmpty());
}

// Takings approved after their day was closed reach the bank with that day: they join its daily
// takings bill and the takings in transit, also once part of them is booked; a daily takings bill
// that leaves out some of the day's takings is not approved. At every step the takings in transit
// are exactly the day's pay lines: none counted twice, none never.
TEST_F(IncomeBills, TakingsApprovedAfterTheirDayWasClosedJoinItsDayEnd) {
    TakeMoney();
    const QString partial =
        tk::SaveDayEnd(admin.c.erp, admin.id, dc::RootNodeId, {{u"增值服务销售单"_s, u"现金"_s, u"100"_s}});
    EXPECT_TRUE(test::faultText([&] {
                    admin.c.erp.ApproveIncomeDayEnd(admin.id, partial);
                }).startsWith(u"明细的金额与当天的收款不符"_s));
    admin.c.erp.SetIncomeDayEnd(admin.id, [&] {
        auto bill = test::openPacket(admin.c.erp.GetIncomeDayEnd(admin.id, partial));
        bill->Delete();
        return PackVariant(bill->Delta());
    }());
    const QString day = CloseDay();
    const QString bank = bankIdOf(admin, u"工商银行（尾号730）"_s);
    const auto inTransit = [&] {
        Currency sum;
        auto cds = test::openPacket(admin.c.erp.GetIncIncome(admin.id, QString(), QString()));
        for (cds->First(); !cds->Eof(); cds->Next())
            sum += cds->FieldByName(u"IncTotal"_s)->AsBCD().toCurrency();
        return sum;
    };
    const auto takings = [&] {
        Currency sum;
        for (const QString& line : Takings(admin, dc::RootNodeId))
            sum += *Currency::fromString(line.section(u' ', 2));
        return sum;
    };
    EXPECT_EQ(inTransit(), takings());

    // A late cash sale and a late card return.
    const QString late = tk::ServiceSale(admin.c.erp, admin.id, u"增值服务销售单"_s, dc::RootNodeId,
                                         {{u"现金"_s, u"123.45"_s}, {u"支付宝"_s, u"10"_s}});
    EXPECT_EQ(OnWay(admin),
              (QStringList{u"总部 %1 刷卡 50.00 50.00"_s.arg(day), u"总部 %1 支付宝 10.00 10.00"_s.arg(day),
                           u"总部 %1 现金 393.45 393.45"_s.arg(day)}));
    EXPECT_EQ(inTransit(), takings());
    auto closed = test::openPacket(admin.c.erp.GetIncomeDayEnd(admin.id, day));
    EXPECT_EQ(closed->FieldByName(u"Total"_s)->AsBCD().toCurrency(), *Currency::fromString(u"453.45"));
    TClientDataSet* lines = BillClient::Lines(*closed, u"AdsIncomeDayEndDtl"_s);
    ASSERT_TRUE(lines->Locate(u"IncBillType;PayType"_s, QVariantList{u"增值服务销售单"_s, u"现金"_s}));
    EXPECT_EQ(lines->FieldByName(u"Total"_s)->AsBCD().toCurrency(), *Currency::fromString(u"223.45"));
    EXPECT_EQ(test::faultText([&] { admin.c.erp.UnApproveVirtualSales(admin.id, late); }),
              u"该单据当天的营业款已经日结：%1，请先反审核营业款日结单"_s.arg(day));

    // All the cash is booked; a card return comes after, and its refund is in transit as owed.
    const QString arrive = tk::SaveArrive(admin.c.erp, admin.id, bank, {{day, u"现金"_s, u"393.45"_s}});
    admin.c.erp.ApproveIncomeArrive(admin.id, arrive);
    tk::ServiceSale(admin.c.erp, admin.id, u"增值服务退货单"_s, dc::RootNodeId, {{u"刷卡"_s, u"50"_s}});
    EXPECT_EQ(OnWay(admin), (QStringList{u"总部 %1 支付宝 10.00 10.00"_s.arg(day)}))
        << "the card takings and the card refund cancel out";
    tk::ServiceSale(admin.c.erp, admin.id, u"增值服务退货单"_s, dc::RootNodeId, {{u"现金"_s, u"3.45"_s}});
    EXPECT_EQ(OnWay(admin), (QStringList{u"总部 %1 支付宝 10.00 10.00"_s.arg(day),
                                         u"总部 %1 现金 390.00 -3.45"_s.arg(day)}));
    EXPECT_EQ(inTransit(), takings());
    // The daily takings bill still holds the day as its pay lines sum it.
    closed = test::openPacket(admin.c.erp.GetIncomeDayEnd(admin.id, day));
    QStringList held;
    lines = BillClient::Lines(*closed, u"AdsIncomeDayEndDtl"_s);
    for (lines->First(); !lines->Eof(); lines->Next())
        held << u"%1 %2 %3"_s.arg(lines->FieldByName(u"IncBillType"_s)->AsString(),
                                  lines->FieldByName(u"PayType"_s)->AsString(),
                                  lines->FieldByName(u"Total"_s)->AsBCD().toCurrency().toString(2));
    held.sort();
    EXPECT_EQ(held, Takings(admin, dc::RootNodeId));
}

// A shop closes any day it has begun, a day it forgot too, with no right on bill dates; a day
// not yet begun is not closed, whatever a bill dated into it took.
TEST_F(IncomeBills, AShopClosesAnEarlierDayButNoDayNotYetBegun) {
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant,
                              test::fullRights({u"营业款日结单"_s, u"增值服务销售单"_s, u"单据日期"_s}));
    BillClient shop(*server, dc::ShopAssistant, test::ShopPassword);
    const QDate yesterday = QDate::currentDate().addDays(-1), tomorrow = QDate::currentDate().addDays(1);
    tk::ServiceSale(shop.c.erp, shop.id, u"增值服务销售单"_s, dc::WalkNodeId, {{u"现金"_s, u"40"_s}},
                    QString(), yesterday);
    tk::ServiceSale(shop.c.erp, shop.id, u"增值服务销售单"_s, dc::WalkNodeId, {{u"现金"_s, u"25"_s}},
                    QString(), tomorrow);
    // The day closed is the day whose takings the bill holds, whatever right on bill dates he has.
    admin.c.erp.SetPermission(admin.id, dc::ShopAssistant, test::fullRights({u"单据日期"_s}, false));
    const QString forgotten = tk::SaveDayEnd(shop.c.erp, shop.id, dc::WalkNodeId,
                                             {{u"增值服务销售单"_s, u"现金"_s, u"40"_s}}, yesterday);
    shop.c.erp.ApproveIncomeDayEnd(shop.id, forgotten);
    EXPECT_EQ(test::openPacket(shop.c.erp.GetIncomeDayEnd(shop.id, forgotten))
                  ->FieldByName(u"BillDate"_s)
                  ->AsDateTime()
                  .date(),
              yesterday);
    EXPECT_EQ(test::faultText([&] {
                  tk::SaveDayEnd(shop.c.erp, shop.id, dc::WalkNodeId,
                                 {{u"增值服务销售单"_s, u"现金"_s, u"25"_s}}, tomorrow);
              }),
              u"不能日结今天以后的营业款"_s);
    EXPECT_TRUE(test::faultText([&] {
                    tk::SaveDayEnd(shop.c.erp, shop.id, dc::WalkNodeId,
                                   {{u"增值服务销售单"_s, u"现金"_s, u"40"_s}}, QDate(1999, 12, 31));
                }).startsWith(u"单据日期必须在"_s));
}
