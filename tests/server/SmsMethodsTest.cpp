// SMS on the stand-in server, asked by a client that keeps none of the client's rules: the charge
// per recipient by the text's length, the whole submission refused on short credit or a wrong
// number, the history by month and right, the signature's bounds and the automatic SMS for
// administrators only.

#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include "platform/data/ClientDataSet.h"
#include "server/CallContext.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo;
using namespace kvo::test;
namespace dc = kvo::server::demo_company;

// Calls the SMS service of a demo server through a raw client and compares credit, outbox and
// fault texts with what each call should leave behind. Every test builds its own fixture, so a
// credit or signature set in one does not reach the next. The constructor logs the administrator
// in, and the tests pass that login id on or log in a second user to try the rights. Credit is set
// in the database but read through the service, so the figure compared is the one a caller would
// be told.
class SmsMethods : public ::testing::Test {
protected:
    SmsMethods() : c(*server) { admin = c.login(dc::Admin, AdminPassword); }

    int credit() { return c.system.GetSmsRemainQuantity(admin); }
    // Writes past the service so that a test starts from an exact balance. It is an UPDATE, so the
    // company's credit row has to exist already.
    void setCredit(int n) {
        server->db().exec(u"UPDATE SmsCredit SET RemainQuantity = ? WHERE CompanyCode = ?"_s,
                          {n, dc::CompanyCode});
    }
    int outboxCount() { return server->db().scalar(u"SELECT COUNT(*) FROM SmsOutbox"_s).toInt(); }
    // Builds the filter text a caller sends for one month: for 7 May 2024 it asks for Year '2024'
    // and Month '5', without a leading zero.
    static QString monthFilter(const QDate& d) {
        return u" (Year(SmsSuccess.SubmitTime) = '%1') and  (Month(SmsSuccess.SubmitTime) = '%2') "_s
            .arg(d.year())
            .arg(d.month());
    }

    // Must stay declared before the client: members are built in this order, and the client's
    // initializer already uses the server.
    DemoServer server;
    ServerClient c;
    QString admin;
};

// What goes out is the typed text with the signature in front and the unsubscribe line behind,
// and that is what each recipient is charged for, a message per 67 characters begun.
TEST_F(SmsMethods, EachRecipientIsChargedForTheSignedTextWithItsUnsubscribeLine) {
    setCredit(1000);
    const QString two = u"13800000001,13800000002"_s;
    auto lastText = [&] {
        return server->db().scalar(u"SELECT Msg FROM SmsOutbox ORDER BY Id DESC LIMIT 1"_s).toString();
    };
    struct Case {
        QString sign; // none set: no signature
        int length;   // typed
        int charged;
    };
    // "回复TD退订" is 6 characters, "【星笺】" 4.
    const Case cases[] = {{QString(), 1, 1},  {QString(), 61, 1},  {QString(), 62, 2},  {u"星笺"_s, 57, 1},
                          {u"星笺"_s, 58, 2}, {u"星笺"_s, 124, 2}, {u"星笺"_s, 125, 3}, {u"星笺"_s, 400, 7}};
    for (const Case& k : cases) {
        // A signature once set stays for the following cases, since nothing here clears it. The
        // cases without one must therefore come first in the table.
        if (!k.sign.isEmpty()) c.erp.SetSmsPreSign(admin, k.sign);
        const int before = credit();
        c.system.SubmitSms(admin, two, QString(k.length, u'短'), false);
        // Two recipients, so twice the charge. With the signature, 57 typed + 4 + 6 = 67 is one
        // message and 58 makes 68, two messages; 400 makes 410, which begins a seventh.
        EXPECT_EQ(credit(), before - 2 * k.charged) << k.length;
        EXPECT_EQ(lastText(), (k.sign.isEmpty() ? QString() : u"【"_s + k.sign + u"】"_s) +
                                  QString(k.length, u'短') + u"回复TD退订"_s)
            << k.length;
    }
    c.system.SubmitSms(admin, u"13800000001"_s, u"本周末全场八折"_s, false);
    EXPECT_EQ(lastText(), u"【星笺】本周末全场八折回复TD退订"_s);
    // A character outside the basic plane is one character, as the operators count it.
    const int before = credit();
    c.system.SubmitSms(admin, u"13800000001"_s, QString(56, u'a') + QString::fromUtf8("😀"), false);
    EXPECT_EQ(credit(), before - 1);
    {
        kvo::server::Statement last(
            server->db(), u"SELECT Mobile, Msg, EmployeeName, NoWait FROM SmsOutbox ORDER BY Id DESC"_s);
        ASSERT_TRUE(last.next());
        EXPECT_EQ(last.text(0), u"13800000001");
        EXPECT_EQ(last.text(2), dc::Admin);
        EXPECT_EQ(last.integer(3), 0);
    } // the statement ends its read before the next submission
    c.system.SubmitSms(admin, u"13800000001"_s, u"取件通知"_s, true);
    EXPECT_EQ(server->db().scalar(u"SELECT NoWait FROM SmsOutbox ORDER BY Id DESC LIMIT 1"_s).toInt(), 1)
        << "NoWait is kept as the caller sent it";
}

TEST_F(SmsMethods, ARefusedSubmissionSendsAndChargesNothing) {
    setCredit(3);
    const int rows = outboxCount();
    // Each entry pairs a call with its exact fault text. In the first, 68 + 6 = 74 characters make
    // two messages for each of two recipients, 4 against a credit of 3. In the second, both wrong
    // numbers are named, trimmed, and the trailing comma adds no empty one. The 401 characters
    // would also cost more than the credit left, so the length has to be checked before the
    // credit.
    const std::pair<std::function<void()>, QString> refusals[] = {
        {[&] { c.system.SubmitSms(admin, u"13800000001,13800000002"_s, QString(68, u'x'), false); },
         u"短信余额不足：本次需要扣费 4 条，剩余 3 条，请先充值"_s},
        {[&] { c.system.SubmitSms(admin, u"13800000001,+8613800000002, 1380000000,"_s, u"x"_s, false); },
         u"以下手机号码不正确：+8613800000002,1380000000"_s},
        {[&] { c.system.SubmitSms(admin, u" , "_s, u"x"_s, false); }, u"没有接收短信的手机号码"_s},
        {[&] { c.system.SubmitSms(admin, u"13800000001"_s, QString(401, u'x'), false); },
         u"短信的内容不能超过400个字符"_s},
        {[&] { c.system.SubmitSms(admin, u"13800000001"_s, u"  "_s, false); }, u"短信正文内容不能空白"_s},
        {[&] {
             // A well-formed login id that no login returned, so the refusal comes from the login
             // check and not from the text or number.
             c.system.SubmitSms(u"{00000000-0000-0000-0000-000000000000}"_s, u"13800000001"_s, u"x"_s, false);
         },
         server::LoginErrorText()},
    };
    for (const auto& [call, message] : refusals)
        EXPECT_EQ(faultText(call), message);
    // Checked once after all the refusals: a single charge or stored row from any of them would
    // show here.
    EXPECT_EQ(credit(), 3);
    EXPECT_EQ(outboxCount(), rows);
    // Exactly the credit left is enough.
    c.system.SubmitSms(admin, u"13800000001,13800000002,13800000003"_s, u"x"_s, false);
    // Three recipients at one message each (1 + 6 characters) use up the 3.
    EXPECT_EQ(credit(), 0);
}

TEST_F(SmsMethods, TheHistoryListsTheCompanysSubmissionsOfAMonthForThoseWhoMaySeeIt) {
    c.system.SubmitSms(admin, u"13800000001,13800000002"_s, u"新品到货"_s, false);
    // A platform message (a verification code) and last year's submission stay out of this month.
    server->db().exec(u"INSERT INTO SmsOutbox (CompanyCode, Mobile, Msg, AppendTime) VALUES (?, ?, ?, ?)"_s,
                      {dc::CompanyCode, u"13800000009"_s, u"验证码：123456"_s, QDateTime::currentDateTime()});
    // The second filter is built from this same value, so it matches the stored row even where
    // going back a year from 29 February lands on the 28th.
    const QDateTime lastYear = QDateTime::currentDateTime().addYears(-1);
    server->db().exec(
        u"INSERT INTO SmsOutbox (CompanyCode, Mobile, Msg, AppendTime, EmployeeName, SubmitTime, "
        "SendTime) VALUES (?, '13800000008', '旧的', ?, ?, ?, ?)"_s,
        {dc::CompanyCode, lastYear, dc::Admin, lastYear, lastYear});
    auto rows = openPacket(c.system.GetSmsSuccess(admin, monthFilter(QDate::currentDate())));
    // One submission to two numbers is listed as two rows, one per recipient.
    EXPECT_EQ(columnValues(*rows, u"Mobile"_s), (QStringList{u"13800000001"_s, u"13800000002"_s}));
    EXPECT_EQ(columnValues(*rows, u"EmployeeName"_s), (QStringList{dc::Admin, dc::Admin}));
    EXPECT_FALSE(rows->FindField(u"CompanyCode"_s));
    rows = openPacket(c.system.GetSmsSuccess(admin, monthFilter(lastYear.date())));
    EXPECT_EQ(columnValues(*rows, u"Msg"_s), QStringList{u"旧的"_s});

    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    EXPECT_EQ(faultText([&] { c.system.GetSmsSuccess(li, QString()); }), u"没有短信明细的权限");
}

TEST_F(SmsMethods, TheSignatureHasTwoToSixPlainCharactersAndNeedsTheEditRight) {
    EXPECT_EQ(c.erp.GetSmsPreSign(admin), QString());
    // The refused signs with a comma or an inner space are 5 characters long, within the bounds,
    // so only the character rule can stop them. Spaces at the ends are no fault, and 6 characters
    // is the longest sign accepted.
    const std::pair<QString, QString> cases[] = {
        {u"星"_s, u"短信签名必须介于2至6个字符"_s},
        {u"星笺通讯有限公司"_s, u"短信签名必须介于2至6个字符"_s},
        {u"星笺,通讯"_s, u"短信签名不能包含特殊字符"_s},
        {u"星笺 通讯"_s, u"短信签名不能包含特殊字符"_s},
        {u" 星笺 "_s, u"<no fault>"_s},
        {u"星笺通讯门店"_s, u"<no fault>"_s},
    };
    for (const auto& [sign, message] : cases)
        EXPECT_EQ(faultText([&, &sign = sign] { c.erp.SetSmsPreSign(admin, sign); }), message)
            << sign.toStdString();
    EXPECT_EQ(c.erp.GetSmsPreSign(admin), u"星笺通讯门店");
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    EXPECT_EQ(faultText([&] { c.erp.SetSmsPreSign(li, u"别的"_s); }), u"没有短信签名的权限");
    // Reading the signature does not need the right that changing it does.
    EXPECT_EQ(c.erp.GetSmsPreSign(li), u"星笺通讯门店");
}

TEST_F(SmsMethods, OnlyAdministratorsSwitchTheAutomaticSmsOfTheFourEvents) {
    auto rows = openPacket(c.erp.GetAutoSms(admin));
    EXPECT_TRUE(rows->IsEmpty());
    // Holds rows by reference, so after rows is assigned a new packet the same lambda appends to
    // that one.
    auto row = [&](const QString& bizType, const QString& state) {
        rows->Append();
        rows->FieldByName(u"BizType"_s)->setAsString(bizType);
        rows->FieldByName(u"State"_s)->setAsString(state);
        rows->Post();
    };
    row(u"会员生日"_s, u"启用"_s);
    row(u"批发出库单"_s, u"禁用"_s);
    // Packed once and sent twice: the shop's refused attempt must leave nothing behind that stops
    // the administrator from saving the same rows.
    const QVariant delta = PackVariant(rows->Delta());
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    EXPECT_EQ(faultText([&] { c.erp.SetAutoSms(li, delta); }), u"没有管理员的权限");
    c.erp.SetAutoSms(admin, delta);
    rows = openPacket(c.erp.GetAutoSms(li));
    EXPECT_EQ(columnValues(*rows, u"State"_s), (QStringList{u"启用"_s, u"禁用"_s})) << "by BizType";

    rows = openPacket(c.erp.GetAutoSms(admin));
    // Not one of the known events, so the server has to refuse it and name the column at fault.
    row(u"生日"_s, u"启用"_s);
    EXPECT_TRUE(
        faultText([&] { c.erp.SetAutoSms(admin, PackVariant(rows->Delta())); }).contains(u"BizType"_s));
}

TEST_F(SmsMethods, SendingSpendsTheCompanysCreditOnlyForThoseWhoMaySend) {
    setCredit(10);
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    // The demo account, handed out to anybody who asks, is an ordinary user without the right.
    QString company, user, password;
    c.system.GetDemoAccount(company, user, password);
    const QString demo = c.login(user, password, company);
    // Both logins are tried with a valid number and text and enough credit, so the missing right
    // is the only reason left to refuse.
    for (const QString& who : {li, demo})
        EXPECT_EQ(faultText([&] { c.system.SubmitSms(who, u"13800000001"_s, u"优惠"_s, false); }),
                  u"没有发送短信的权限"_s);
    EXPECT_EQ(credit(), 10);
    // 编辑 on a page that sends messages is the right to send.
    server->db().exec(
        u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
        "CanModify) VALUES (?, ?, '批发短信群发', 1, 1)"_s,
        {dc::CompanyCode, dc::ShopAssistant});
    // The login id is the one from before the grant: the new right counts without logging in
    // again.
    c.system.SubmitSms(li, u"13800000001"_s, u"优惠"_s, false);
    EXPECT_EQ(credit(), 9);
}
