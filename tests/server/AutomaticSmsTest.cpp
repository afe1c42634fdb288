// The automatic messages of the stand-in server: with its switch on, an approved till sale or gift
// exchange tells its member what he spent and what he holds now, an approved wholesale delivery
// tells the customer what is on its way, and the day's first sign-in or heartbeat greets the
// members born that day; each with the company's signature in front, charged to its credit, none
// when the credit is short and never a second one for a bill or a birthday.

#include "tests/server/DemoServerFixture.h"

#include "core/KvoSystemWeb.h"
#include "server/DemoMasterData.h"
#include "server/DemoMembers.h"
#include "server/ServerDb.h"
#include "server/SmsData.h"
#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dm = kvo::server::demo_members;
namespace dmd = kvo::server::demo_masterdata;
using test::BillClient;
using test::BillLine;
using test::MainDepotId;

class AutomaticSms : public ::testing::Test {
protected:
    // Messages charged for a text of the basic plane: one per 67 characters begun.
    static int charged(const QString& text) { return int((text.size() + 66) / 67); }

    AutomaticSms() : admin(*server, dc::Admin, test::AdminPassword) {
        setCredit(1000);
        admin.c.erp.SetSmsPreSign(admin.id, u"星笺"_s);
        phone = admin.PhoneId();
        part = admin.AccessoryId();
        std::vector<BillLine> lines{{part, QString(), 80, u"8"_s}};
        for (int i = 1; i <= 16; ++i)
            lines.push_back({phone, code(i), 1, u"900"_s});
        admin.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId,
                    admin.AddPartner(u"上游供货商"_s, u"短信测试供货商"_s), lines);
        // The known member holds 100.00 bonus of his own; the part is a gift of 12.50.
        db().exec(u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, Bonuse) "
                  "VALUES (?, ?, '奖励金调整单', 'JLTZ-TEST', '2026-01-01 00:00:00.000', 1000000)"_s,
                  {dc::CompanyCode, dm::KnownMemberId});
        auto gifts = test::openPacket(admin.c.erp.GetGift(admin.id, u"Gift.ProductId = '%1'"_s.arg(part)));
        gifts->Append();
        BillClient::Set(*gifts, u"ProductId"_s, part);
        BillClient::Set(*gifts, u"Bonuse"_s, u"12.5"_s);
        gifts->Post();
        admin.c.erp.SetGift(admin.id, PackVariant(gifts->Delta()));
    }

    server::ServerDb& db() { return server->db(); }
    static QString code(int n) { return u"ZD%1"_s.arg(n, 8, 10, QLatin1Char('0')); }
    QString nextCode() { return code(++usedCodes); }
    int credit() { return admin.c.system.GetSmsRemainQuantity(admin.id); }
    void setCredit(int n) {
        db().exec(u"UPDATE SmsCredit SET RemainQuantity = ? WHERE CompanyCode = ?"_s, {n, dc::CompanyCode});
    }
    qint64 lastSmsId() { return db().scalar(u"SELECT COALESCE(MAX(Id), 0) FROM SmsOutbox"_s).toLongLong(); }
    // "mobile text" of the messages after the one numbered since.
    QStringList sentSince(qint64 since) {
        QStringList out;
        server::Statement st(db(), u"SELECT Mobile, Msg FROM SmsOutbox WHERE Id > ? ORDER BY Id"_s);
        st.bind(since);
        while (st.next())
            out << st.text(0) + u' ' + st.text(1);
        return out;
    }
    void turn(const QString& bizType, bool on) {
        auto rows = test::openPacket(admin.c.erp.GetAutoSms(admin.id));
        if (rows->Locate(u"BizType"_s, bizType, {})) {
            rows->Edit();
        } else {
            rows->Append();
            BillClient::Set(*rows, u"BizType"_s, bizType);
        }
        BillClient::Set(*rows, u"State"_s, on ? u"启用"_s : u"禁用"_s);
        rows->Post();
        admin.c.erp.SetAutoSms(admin.id, PackVariant(rows->Delta()));
    }
    // A member's balance as his ledger rows add up.
    QString ledger(const char* table, const QString& memberId) {
        return Currency::fromRaw(
                   db().scalar(u"SELECT COALESCE(SUM(%1), 0) FROM %2 WHERE MemberId = ? COLLATE NOCASE"_s.arg(
                                   QString::fromLatin1(table).mid(6), QString::fromLatin1(table)),
                               {memberId})
                       .toLongLong())
            .toString(2);
    }
    QString productText(const QString& productId, const char* column) {
        return db()
            .scalar(u"SELECT %1 FROM Product WHERE ProductId = ?"_s.arg(QString::fromLatin1(column)),
                    {productId})
            .toString();
    }

    // A till bill of the head office, paid in cash in full, not approved yet.
    QString saveTill(const QString& billType, const QString& memberId, const std::vector<BillLine>& lines) {
        return admin.Till(billType, dc::RootNodeId, MainDepotId, lines, memberId, QDate::currentDate(),
                          false);
    }
    QString saveExchange(int quantity) {
        auto cds = test::openPacket(admin.c.erp.GetGiftExchange(admin.id, QString()));
        cds->Append();
        for (const auto& [f, v] : {std::pair{u"BillType"_s, u"礼品兑换出库单"_s},
                                   {u"NodeId"_s, dc::RootNodeId},
                                   {u"MemberId"_s, dm::KnownMemberId},
                                   {u"Handler"_s, dc::Admin},
                                   {u"State"_s, u"未审核"_s},
                                   {u"Bonuse"_s, u"0"_s}})
            BillClient::Set(*cds, f, v);
        cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        TClientDataSet* dtl = BillClient::Lines(*cds, u"AdsGiftExchangeDtl"_s);
        dtl->Append();
        BillClient::Set(*dtl, u"ProductId"_s, part);
        BillClient::Set(*dtl, u"DepotId"_s, MainDepotId);
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        BillClient::Set(*dtl, u"Bonuse"_s, u"0"_s);
        dtl->Post();
        cds->Post();
        return admin.c.erp.SetGiftExchange(admin.id, PackVariant(cds->Delta()));
    }

    test::DemoServer server;
    BillClient admin;
    QString phone, part;
    int usedCodes = 0;
};

TEST_F(AutomaticSms, EachSwitchSendsItsBillsMessageOnceWhenOnAndWhileTheCreditLasts) {
    server::ServerDb& d = db();
    const QString memberMobile =
        d.scalar(u"SELECT Mobile FROM Member WHERE MemberId = ?"_s, {dm::KnownMemberId}).toString();
    const QString customerMobile =
        d.scalar(u"SELECT Mobile FROM AddressBook WHERE AddressBookId = ?"_s, {dmd::KnownCustomId})
            .toString();
    ASSERT_FALSE(customerMobile.isEmpty());
    const QString unit = productText(part, "ProductUnit");
    struct Case {
        QString bizType;
        std::function<QString()> newBill; // saved, not approved
        std::function<void(const QString&)> approve, unapprove;
        QString mobile;
        std::function<QString()> expected; // the text once the bill is approved, from the base rows
    };
    const Case cases[] = {
        {u"零售出库单"_s,
         [&] {
             return saveTill(u"零售出库单"_s, dm::KnownMemberId,
                             {{phone, nextCode(), 1, u"1999"_s}, {part, QString(), 2, u"30"_s}});
         },
         [&](const QString& s) { admin.c.erp.ApproveRetail(admin.id, s); },
         [&](const QString& s) { admin.c.erp.UnApproveRetail(admin.id, s); }, memberMobile,
         [&] {
             return u"【星笺】尊敬的会员，您好！感谢您光临本店并消费2059.00元，您当前的奖励金余额为%1元，"
                    "会员储蓄金余额为%2元。"_s.arg(ledger("MemberBonuse", dm::KnownMemberId),
                                                   ledger("MemberFunds", dm::KnownMemberId));
         }},
        {u"礼品兑换出库单"_s, [&] { return saveExchange(2); },
         [&](const QString& s) { admin.c.erp.ApproveGiftExchange(admin.id, s); },
         [&](const QString& s) { admin.c.erp.UnApproveGiftExchange(admin.id, s); }, memberMobile,
         [&] {
             return u"【星笺】尊敬的会员，您好！您本次用25.00元奖励金兑换礼品，您当前的奖励金余额为%1元，"
                    "会员储蓄金余额为%2元。"_s.arg(ledger("MemberBonuse", dm::KnownMemberId),
                                                   ledger("MemberFunds", dm::KnownMemberId));
         }},
        {u"批发出库单"_s,
         [&] {
             return admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, dmd::KnownCustomId,
                                {{phone, nextCode(), 1, u"1000"_s},
                                 {part, QString(), 3, u"10"_s},
                                 {phone, nextCode(), 1, u"1000"_s}},
                                false);
         },
         [&](const QString& s) { admin.c.erp.ApproveInout(admin.id, s); },
         [&](const QString& s) { admin.c.erp.UnApproveInout(admin.id, s); }, customerMobile,
         [&] {
             return u"【星笺】尊敬的合作伙伴，您好！您的订单已发货，请注意查收。商品清单：%1共2%2，%3共3%4。"_s
                 .arg(productText(phone, "ShopProductName"), productText(phone, "ProductUnit"),
                      productText(part, "ShopProductName"), unit);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bizType.toStdString());
        // Off (no row yet, then a row "禁用"): nothing.
        qint64 since = lastSmsId();
        k.approve(k.newBill());
        turn(k.bizType, false);
        k.approve(k.newBill());
        EXPECT_EQ(sentSince(since), QStringList());
        EXPECT_EQ(credit(), 1000);

        turn(k.bizType, true);
        const QString serial = k.newBill();
        k.approve(serial);
        const QString text = k.expected();
        ASSERT_EQ(sentSince(since), QStringList{k.mobile + u' ' + text});
        const int charge = charged(text);
        EXPECT_EQ(credit(), 1000 - charge);
        // Un-approved and approved again: no second message for the bill.
        k.unapprove(serial);
        k.approve(serial);
        EXPECT_EQ(sentSince(since).size(), 1);
        EXPECT_EQ(credit(), 1000 - charge);

        // Short of credit: approved all the same, without a message.
        setCredit(0);
        since = lastSmsId();
        k.approve(k.newBill());
        EXPECT_EQ(sentSince(since), QStringList());
        EXPECT_EQ(credit(), 0);
        setCredit(1000);
        turn(k.bizType, false);
    }

    // The till's switch is for sales to a member: a sale to nobody and a return send nothing.
    turn(u"零售出库单"_s, true);
    const qint64 since = lastSmsId();
    const QString sold = nextCode();
    admin.c.erp.ApproveRetail(admin.id, saveTill(u"零售出库单"_s, QString(), {{phone, sold, 1, u"1999"_s}}));
    admin.c.erp.ApproveRetail(
        admin.id, saveTill(u"零售退货入库单"_s, dm::KnownMemberId, {{phone, sold, 1, u"1999"_s}}));
    EXPECT_EQ(sentSince(since), QStringList());
}

TEST_F(AutomaticSms, TheDaysFirstCallGreetsTheMembersBornThatDayOnce) {
    server::ServerDb& d = db();
    const QDate today = QDate::currentDate();
    // Two more members born on this day at each shop, one of them disabled, and one born tomorrow.
    const auto bornOn = [&](int member, const QDate& birthday, const QString& state) {
        d.exec(u"UPDATE Member SET BirthDay = ?, State = ? WHERE MemberId = ?"_s,
               {QDateTime(birthday, QTime(0, 0)), state,
                u"{C1000000-0000-4000-8000-%1}"_s.arg(member, 12, 10, QLatin1Char('0'))});
    };
    bornOn(7, today.addYears(-30), u"启用"_s);
    bornOn(9, today.addYears(-41), u"启用"_s);
    bornOn(13, today.addYears(-25), u"禁用"_s);
    bornOn(10, today.addYears(-30).addDays(1), u"启用"_s);
    d.exec(u"UPDATE AddressBook SET Addr = '解放路88号', Tel = '0755-88880002' WHERE AddressBookId = ?"_s,
           {dc::WalkNodeId});
    // Whom the day greets, by the members' rows: enabled, born on this month and day.
    struct Greeted {
        QString mobile, addr, tel;
    };
    std::vector<Greeted> greeted;
    {
        server::Statement st(
            d, u"SELECT m.Mobile, COALESCE(n.Addr, ''), COALESCE(n.Tel, '') FROM Member m "
               "LEFT JOIN AddressBook n ON n.AddressBookId = m.NodeId "
               "WHERE m.State = '启用' AND strftime('%m-%d', m.BirthDay) = ? ORDER BY m.Mobile"_s);
        st.bind(today.toString(u"MM-dd"_s));
        while (st.next())
            greeted.push_back({st.text(0), st.text(1), st.text(2)});
    }
    ASSERT_GE(greeted.size(), 2u);
    QStringList expected;
    int charge = 0;
    for (const Greeted& g : greeted) {
        QStringList shop;
        if (!g.addr.isEmpty()) shop << u"门店地址："_s + g.addr;
        if (!g.tel.isEmpty()) shop << u"门店电话："_s + g.tel;
        const QString text = u"【星笺】尊敬的会员，您好！今天是您的生日，在这个意义非凡的日子里，我们全体同仁"
                             u"衷心祝您生日快乐，"
                             "身体健康，合家如意！"_s +
                             (shop.isEmpty() ? QString() : shop.join(u'，') + u'。');
        expected << g.mobile + u' ' + text;
        charge += charged(text);
    }
    EXPECT_TRUE(expected.join(u'\n').contains(u"门店地址：解放路88号，门店电话：0755-88880002。"_s));

    // Switched off, a heartbeat greets nobody and the day is not over for a later switch.
    const qint64 since = lastSmsId();
    admin.c.system.SetLastActiveTime(admin.id);
    EXPECT_EQ(sentSince(since), QStringList());
    turn(u"会员生日"_s, true);
    admin.c.system.SetLastActiveTime(admin.id);
    QStringList sent = sentSince(since);
    sent.sort();
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(credit(), 1000 - charge);
    // Later calls of the day, and a pass run again that day, greet nobody a second time.
    test::ServerClient other(*server);
    other.login(dc::Assistant, test::AssistantPassword);
    admin.c.system.SetLastActiveTime(admin.id);
    d.exec(u"DELETE FROM ServerSetting WHERE Key LIKE 'BirthdaySms.%'"_s);
    other.login(dc::ShopAssistant, test::ShopPassword);
    EXPECT_EQ(sentSince(since).size(), expected.size());
    EXPECT_EQ(credit(), 1000 - charge);
}

TEST_F(AutomaticSms, NoGreetingGoesOutWithoutCredit) {
    turn(u"会员生日"_s, true);
    db().exec(u"UPDATE Member SET BirthDay = ? WHERE MemberId = ?"_s,
              {QDateTime(QDate::currentDate().addYears(-20), QTime(0, 0)), dm::KnownMemberId});
    db().exec(u"DELETE FROM ServerSetting WHERE Key LIKE 'BirthdaySms.%'"_s);
    setCredit(0);
    const qint64 since = lastSmsId();
    test::ServerClient other(*server);
    other.login(dc::Assistant, test::AssistantPassword);
    EXPECT_EQ(sentSince(since), QStringList());
    EXPECT_EQ(credit(), 0);
}

TEST(AutomaticSmsDays, TheTwentyNinthOfFebruaryIsGreetedOnTheTwentyEighthOfOtherYears) {
    const std::pair<QDate, QStringList> cases[] = {
        {QDate(2026, 2, 28), {u"02-28"_s, u"02-29"_s}},
        {QDate(2028, 2, 28), {u"02-28"_s}},
        {QDate(2028, 2, 29), {u"02-29"_s}},
        {QDate(2026, 3, 1), {u"03-01"_s}},
        {QDate(2026, 12, 31), {u"12-31"_s}},
    };
    for (const auto& [day, greeted] : cases)
        EXPECT_EQ(server::sms::BirthdaysGreetedOn(day), greeted) << day.toString(Qt::ISODate).toStdString();
}
