// Employee messages, member chats and alerts on the stand-in server, over real SOAP: who reads,
// marks, deletes and clears which copies, attachments kept once and bounded, pushes to the
// receiver's channel, the customer-service and administrator rules of the chats, and alerts with
// their next occurrences and delivery.

#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include "core/KvoCrmWeb.h"
#include "server/MessageMethods.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

namespace dc = kvo::server::demo_company;
namespace msg = kvo::server::messages;
using kvo::test::columnValues;
using kvo::test::faultText;
using kvo::test::openPacket;

// Has hex letters on purpose: posting it in lower case below then really differs from the id
// stored in the Member table.
const QString Member = u"{5A1B2C3D-0000-4000-8000-00000000A001}"_s;

} // namespace

// Each test builds a server of its own, so the tests can expect absolute counts (one message, no
// files, no alerts) and need not clean up.
class Messages : public ::testing::Test {
protected:
    // The options go in before the server is built, and the logins and SOAP clients come after it,
    // since they need its running address.
    void SetUp() override {
        auto options = kvo::test::demoServerOptions();
        options.pushChannel = true;
        Server = std::make_unique<kvo::test::DemoServer>(options);
        // This client serves just for the three logins. The strings it returns outlive it and are
        // what later calls pass as their first argument.
        kvo::test::ServerClient c(**Server);
        Li = c.login(dc::ShopAssistant, kvo::test::ShopPassword);
        Zhang = c.login(dc::Assistant, kvo::test::AssistantPassword);
        Admin = c.login(dc::Admin, kvo::test::AdminPassword);
        // Neither client is bound to an employee: the login given with each call decides whose
        // messages or alerts are meant, so one object acts for all three.
        Crm = std::make_unique<IKvoCrmWeb>((*Server)->serverIp());
        Sys = std::make_unique<IKvoSystemWeb>((*Server)->serverIp());
    }
    kvo::server::KvoServer& S() { return **Server; }

    // An empty filter lists all of the login's copies. The last argument, left empty here, is the
    // list of group fields used for the conversation list.
    std::unique_ptr<TClientDataSet> Mine(const QString& login, const QString& filter = QString()) {
        return openPacket(Crm->GetMessage(login, filter, QString()));
    }
    // Returns the id of the sender's copy. The receiver's copy has to be looked up in the
    // receiver's own list.
    int NewText(const QString& login, const QString& to, const QString& text) {
        return Crm->NewMessage(login, to, text, {}, {}, {}, {}, QVariant());
    }

    // Declared first so that it is destroyed last, after the two clients that talk to it.
    std::unique_ptr<kvo::test::DemoServer> Server;
    std::unique_ptr<IKvoCrmWeb> Crm;
    std::unique_ptr<IKvoSystemWeb> Sys;
    // Login results, not employee names. A caller is given by one of these, a receiver or
    // conversation partner by a dc:: name.
    QString Li, Zhang, Admin;
};

TEST_F(Messages, SentMessageIsPushedKeptTwiceAndItsAttachmentComesBack) {
    // Opened before the message is sent, so that the push has a channel to arrive on.
    kvo::test::PushPoller channel(S(), dc::Assistant, Zhang);
    ASSERT_EQ(channel.open().status, 200);
    QByteArray file(300000, '\0');
    // The bytes run through 0 to 250 in a period of 251 (0, 138, 25, ...), so zero bytes and bytes
    // above 127 occur, and the period does not line up with blocks of a power of two. The product
    // reaches about 2.4 billion, beyond a 32-bit int, so the counter must stay a 64-bit type.
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 7919 % 251);
    // Text and file name are sent untidy: the blanks around the text are trimmed and the path is
    // cut to its last part, as the fields read below show.
    const int sent =
        Crm->NewMessage(Li, dc::Assistant, u"  盘点表见附件  "_s, {}, {}, {},
                        u"C:\\Users\\li\\..\\盘点.xlsx"_s, QVariant(kvo::server::PackBytes(file)));
    const kvo::test::RawAnswer got = channel.poll();
    ASSERT_EQ(got.status, 200);
    EXPECT_NE(got.body.find("盘点表见附件"), std::string::npos) << got.body;
    EXPECT_NE(got.body.find(dc::ShopAssistant.toStdString()), std::string::npos) << got.body;

    auto zhang = Mine(Zhang);
    ASSERT_EQ(zhang->RecordCount(), 1);
    EXPECT_EQ(zhang->FieldByName(u"Direction"_s)->AsString(), u"接收"_s);
    EXPECT_EQ(zhang->FieldByName(u"TalkToName"_s)->AsString(), dc::ShopAssistant);
    EXPECT_EQ(zhang->FieldByName(u"Msg"_s)->AsString(), u"盘点表见附件"_s);
    EXPECT_EQ(zhang->FieldByName(u"FileName"_s)->AsString(), u"盘点.xlsx"_s);
    EXPECT_FALSE(zhang->FieldByName(u"Readed"_s)->AsBoolean());
    // The file's own key stays out of the packet. An attachment is asked for by direction and
    // message id, which lets the server check whose copy it is.
    EXPECT_EQ(zhang->FindField(u"FileId"_s), nullptr);
    // The receiver's copy has its own id, taken from his list. It goes with 接收, and the id
    // returned by NewMessage goes with 发送.
    const int received = zhang->FieldByName(u"Id"_s)->AsInteger();
    // The push names the receiver's copy, so his client can use that id directly.
    EXPECT_NE(got.body.find("\"Id\":" + std::to_string(received)), std::string::npos) << got.body;

    auto li = Mine(Li);
    ASSERT_EQ(li->RecordCount(), 1);
    EXPECT_EQ(li->FieldByName(u"Id"_s)->AsInteger(), sent);
    EXPECT_EQ(li->FieldByName(u"Direction"_s)->AsString(), u"发送"_s);
    // The sender's copy counts as read from the start, otherwise his own words would show up as
    // unread.
    EXPECT_TRUE(li->FieldByName(u"Readed"_s)->AsBoolean());

    // Attachments travel packed in both directions, hence PackBytes when sending and UnpackBytes
    // here.
    EXPECT_EQ(kvo::server::UnpackBytes(Crm->GetMessageAttachment(Zhang, u"接收"_s, received).toByteArray()),
              file);
    EXPECT_EQ(kvo::server::UnpackBytes(Crm->GetMessageAttachment(Li, u"发送"_s, sent).toByteArray()), file);
    // Another's copy is not one's own.
    EXPECT_EQ(faultText([&] { Crm->GetMessageAttachment(Zhang, u"发送"_s, sent); }),
              u"附件不存在或者已被删除"_s);
    EXPECT_EQ(faultText([&] { Crm->DeleteMessage(Zhang, u"发送"_s, sent); }), u"消息不存在或者已被删除"_s);

    // Read marks are the owner's; the file goes with the last copy naming it.
    Crm->SetMessageReaded(Zhang, dc::ShopAssistant);
    // Marking goes by conversation partner, not by message id, so one call covers what that
    // partner sent.
    EXPECT_EQ(Mine(Zhang, u"(Readed = 0)"_s)->RecordCount(), 0);
    Crm->DeleteMessage(Zhang, u"接收"_s, received);
    EXPECT_EQ(Mine(Zhang)->RecordCount(), 0);
    // One row for two copies: the file is stored once, and it stays because the sender's copy
    // still names it.
    EXPECT_EQ(S().db().scalar(u"SELECT COUNT(*) FROM MessageFile"_s).toInt(), 1);
    // Clearing a conversation must release files just as deleting a single message does; this
    // removes the last copy, and the count drops to 0.
    Crm->ClearMessage(Li, dc::Assistant);
    EXPECT_EQ(Mine(Li)->RecordCount(), 0);
    EXPECT_EQ(S().db().scalar(u"SELECT COUNT(*) FROM MessageFile"_s).toInt(), 0);
}

TEST_F(Messages, ClearingTouchesOnlyOnesOwnConversation) {
    // After these three sends Li holds three copies (一 and 三 sent, 二 received) and Zhang holds two
    // (一 received, 二 sent).
    NewText(Li, dc::Assistant, u"一"_s);
    NewText(Zhang, dc::ShopAssistant, u"二"_s);
    NewText(Li, dc::Admin, u"三"_s);
    Crm->ClearMessage(Li, dc::Assistant);
    // Clearing takes both directions of the one conversation: 一 and 二 go, while 三, sent to another
    // partner, stays.
    EXPECT_EQ(columnValues(*Mine(Li), u"Msg"_s), QStringList{u"三"_s});
    EXPECT_EQ(columnValues(*Mine(Zhang), u"Msg"_s), (QStringList{u"一"_s, u"二"_s}));
    // The grouped list a conversation list reads.
    auto groups = openPacket(Crm->GetMessage(Zhang, QString(), u"TalkToName,Readed,Count(Id)"_s));
    // There is one partner but two groups, since Readed is a group field too: 一 was received and
    // is unread, 二 is his own and read from the start.
    EXPECT_EQ(groups->RecordCount(), 2);
}

TEST_F(Messages, RefusalsOfNewMessage) {
    // Each row breaks one rule. The attachment stays null where the text or the receiver is at
    // fault, and the expected error also labels a failing row.
    struct Case {
        QString to, text, file;
        QVariant attachment;
        QString error;
    };
    // 20 << 20 is 20,971,520 bytes, the 20 MB of the message; one byte more must be refused.
    const QByteArray big = kvo::test::zeroBomb((qsizetype(20) << 20) + 1);
    // The length row is one over the bound of 2000. Its character takes three bytes in UTF-8 but
    // counts as one, so the limit is on characters, not bytes.
    const std::vector<Case> cases = {
        {u"无名氏"_s, u"你好"_s, {}, {}, u"没有找到员工: 无名氏"_s},
        {dc::ShopAssistant, u"你好"_s, {}, {}, u"不能给自己发送消息"_s},
        {dc::Assistant, u"   "_s, {}, {}, u"消息内容不能空白"_s},
        {dc::Assistant, QString(2001, u'字'), {}, {}, u"消息内容太长（2001个字符），最多 2000 个字符"_s},
        {dc::Assistant, u"大"_s, u"big.bin"_s, QVariant(big), u"附件太大，最多 20 MB"_s},
        {dc::Assistant, u"无名"_s, u"  "_s, QVariant(kvo::server::PackBytes("x")), u"附件名称不能空白"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faultText([&] { Crm->NewMessage(Li, c.to, c.text, {}, {}, {}, c.file, c.attachment); }),
                  c.error)
            << c.error.toStdString();
    // A refusal must come before anything is stored: no sender's copy is left, and no file from
    // the rows that carried an attachment.
    EXPECT_EQ(Mine(Li)->RecordCount(), 0);
    EXPECT_EQ(S().db().scalar(u"SELECT COUNT(*) FROM MessageFile"_s).toInt(), 0);
}

TEST_F(Messages, MemberChatsBelongToCustomerServiceAndAdministrators) {
    // The customer-service employee is stored in another letter case.
    S().db().exec(u"UPDATE Company SET O2OAssistant = ? WHERE CompanyCode = ?"_s,
                  {dc::ShopAssistant.toUpper(), dc::CompanyCode});
    // The chat list takes the mobile number from this row, and the id is stored here in upper
    // case.
    S().db().exec(
        u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName) VALUES (?, ?, '10000000001', '王芳')"_s,
        {dc::CompanyCode, Member});
    // An employee who is neither customer service nor administrator, for the refusals below.
    const QString zhao = kvo::test::ServerClient(S()).login(dc::SegAssistant, kvo::test::SegPassword);
    kvo::test::PushPoller channel(S(), dc::ShopAssistant, Li);
    ASSERT_EQ(channel.open().status, 200);
    // Posted with the id in lower case; the push must still carry the stored upper-case spelling,
    // so clients can compare ids as plain text.
    const int id = msg::PostMemberChat(S(), dc::CompanyCode, Member.toLower(), u"手机到货了吗"_s);
    const kvo::test::RawAnswer got = channel.poll();
    EXPECT_NE(got.body.find(Member.toStdString()), std::string::npos) << got.body;
    EXPECT_NE(got.body.find("\"Id\":" + std::to_string(id)), std::string::npos) << got.body;

    // Reading without the right gives an empty list, not a fault, whereas marking as read below is
    // refused with a message.
    EXPECT_EQ(openPacket(Crm->GetO2OChat(zhao, QString(), QString()))->RecordCount(), 0);
    EXPECT_EQ(openPacket(Crm->GetO2OChat(Li, QString(), QString()))->RecordCount(), 1);
    auto admin = openPacket(Crm->GetO2OChat(Admin, QString(), QString()));
    ASSERT_EQ(admin->RecordCount(), 1);
    EXPECT_EQ(admin->FieldByName(u"Mobile"_s)->AsString(), u"10000000001"_s);

    // The rights are split: an administrator reads and clears the chats but may not write in them,
    // and customer service writes and reads but may not clear.
    EXPECT_EQ(faultText([&] { Crm->NewO2OChat(Admin, Member, u"到了"_s); }),
              u"只有指定的零售商城客服人员才能发送消息"_s);
    EXPECT_EQ(faultText([&] { Crm->SetO2OChatReaded(zhao, Member); }),
              u"只有指定的商城客服人员以及管理员才能查看商城客服消息"_s);
    EXPECT_GT(Crm->NewO2OChat(Li, Member, u"到了"_s), id);
    Crm->SetO2OChatReaded(Li, Member);
    // Neither the member's question nor the reply just written is left unread.
    EXPECT_EQ(openPacket(Crm->GetO2OChat(Li, u"(Readed = 0)"_s, QString()))->RecordCount(), 0);
    EXPECT_EQ(faultText([&] { Crm->ClearO2OChat(Li, Member); }), u"没有管理员的权限"_s);
    Crm->ClearO2OChat(Admin, Member);
    EXPECT_EQ(openPacket(Crm->GetO2OChat(Admin, QString(), QString()))->RecordCount(), 0);
}

TEST(AlertCycles, NextOccurrence) {
    // Day 31 is chosen because many months lack it, which brings out how the monthly cycle handles
    // short months.
    const QDateTime first(QDate(2026, 1, 31), QTime(9, 0));
    // An invalid QDateTime as next means that the alert has no further occurrence.
    struct Case {
        QString cycle;
        QDateTime after, next;
    };
    // The result is strictly later than after: at 09:00 on 4 March the daily alert moves to the
    // 5th, at 08:59 it is still due that day. Months are counted from the first time, not from the
    // previous one: 31 January gives 28 February and then 31 March, where counting on from
    // February would stick at the 28th.
    const std::vector<Case> cases = {
        {u"无"_s, first.addSecs(-1), first},
        {u"无"_s, first, QDateTime()},
        {u"每天"_s, QDateTime(QDate(2026, 3, 4), QTime(9, 0)), QDateTime(QDate(2026, 3, 5), QTime(9, 0))},
        {u"每天"_s, QDateTime(QDate(2026, 3, 4), QTime(8, 59)), QDateTime(QDate(2026, 3, 4), QTime(9, 0))},
        {u"每周"_s, QDateTime(QDate(2026, 2, 1), QTime(10, 0)), QDateTime(QDate(2026, 2, 7), QTime(9, 0))},
        {u"每月"_s, QDateTime(QDate(2026, 2, 1), QTime(0, 0)), QDateTime(QDate(2026, 2, 28), QTime(9, 0))},
        {u"每月"_s, QDateTime(QDate(2026, 2, 28), QTime(9, 0)), QDateTime(QDate(2026, 3, 31), QTime(9, 0))},
        {u"每年"_s, QDateTime(QDate(2026, 6, 1), QTime(0, 0)), QDateTime(QDate(2027, 1, 31), QTime(9, 0))},
        {u"每年"_s, QDateTime(QDate(2031, 1, 31), QTime(9, 0)), QDateTime(QDate(2032, 1, 31), QTime(9, 0))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(msg::NextAlertTime(c.cycle, first, c.after), c.next)
            << c.cycle.toStdString() << " after " << c.after.toString(Qt::ISODate).toStdString();
}

TEST_F(Messages, AlertsAreCheckedListedForTheirPeopleAndDeliveredWhenDue) {
    const QString id = u"{0A1B2C3D-1111-4222-8333-444455556666}"_s;
    // Due already, and of today.
    const QDateTime soon(QDate::currentDate(), QTime(0, 0));
    // Uses the same id on each call, so the first accepted call creates the alert and a later one
    // is an attempt to change it.
    const auto set = [&](const QString& login, const QString& to, const QString& content,
                         const QString& cycle) {
        Sys->SetAlert(login, id, u"进销存"_s, to, content, cycle, soon, u"采购入库单"_s,
                      u"CGRK0001-261213-0001"_s);
    };
    EXPECT_EQ(faultText([&] { set(Li, u""_s, u"对账"_s, u"无"_s); }), u"接收人不能空白"_s);
    EXPECT_EQ(faultText([&] { set(Li, u"无名氏"_s, u"对账"_s, u"无"_s); }), u"没有找到员工: 无名氏"_s);
    EXPECT_EQ(faultText([&] { set(Li, dc::Assistant, u" "_s, u"无"_s); }), u"提醒内容不能空白"_s);
    EXPECT_EQ(faultText([&] { set(Li, dc::Assistant, u"对账"_s, u"每时"_s); }), u"错误的提醒周期: 每时"_s);
    EXPECT_EQ(faultText([&] {
                  Sys->SetAlert(Li, u"1 or 1=1"_s, {}, dc::Assistant, u"对账"_s, u"无"_s, soon, {}, {});
              }),
              u"错误的事件提醒编号: 1 or 1=1"_s);

    set(Li, dc::Assistant + u", "_s + dc::ShopAssistant, u"月底对账"_s, u"每天"_s);
    // The receivers are one text split at commas, with the blank after the comma ignored; both
    // people named find the alert in their lists.
    EXPECT_EQ(openPacket(Sys->GetAlert(Zhang, QString()))->RecordCount(), 1);
    EXPECT_EQ(openPacket(Sys->GetAlert(Li, QString()))->RecordCount(), 1);
    EXPECT_EQ(openPacket(Sys->GetAlert(u"%1"_s.arg(Zhang), u"(AlertCycle = '每天')"_s))->RecordCount(), 1);
    // Not his: neither listed nor changed.
    const QString zhao = kvo::test::ServerClient(S()).login(dc::SegAssistant, kvo::test::SegPassword);
    EXPECT_EQ(openPacket(Sys->GetAlert(zhao, QString()))->RecordCount(), 0);
    EXPECT_EQ(faultText([&] { set(zhao, dc::SegAssistant, u"改"_s, u"无"_s); }),
              u"没有修改这条事件提醒的权限"_s);
    EXPECT_EQ(faultText([&] { Sys->DeleteAlert(zhao, id); }), u"没有修改这条事件提醒的权限"_s);

    // Due a minute ago: each receiver gets a system notice with the link, once; the next is tomorrow.
    kvo::test::PushPoller channel(S(), dc::Assistant, Zhang);
    ASSERT_EQ(channel.open().status, 200);
    // Counts notices, not alerts: one alert with two receivers gives 2. The second call gives 0
    // because the first has moved the next time on to tomorrow's midnight.
    EXPECT_EQ(msg::FireDueAlerts(S(), S().db(), QDateTime::currentDateTime()), 2);
    EXPECT_EQ(msg::FireDueAlerts(S(), S().db(), QDateTime::currentDateTime()), 0);
    EXPECT_NE(channel.poll().body.find("月底对账"), std::string::npos);
    auto notice = Mine(Zhang, u"(TalkToName = '系统通知')"_s);
    ASSERT_EQ(notice->RecordCount(), 1);
    EXPECT_EQ(notice->FieldByName(u"ModuleName"_s)->AsString(), u"采购入库单"_s);
    EXPECT_EQ(notice->FieldByName(u"PositionId"_s)->AsString(), u"CGRK0001-261213-0001"_s);
    // Reads without a WHERE, which works while this is the sole alert in the table; the one-time
    // alert is added after it.
    EXPECT_EQ(S().db().scalar(u"SELECT NextTime > ? FROM Alert"_s, {QDateTime::currentDateTime()}).toInt(),
              1);

    // A one-time alert fires once and is done.
    const QString once = u"{0A1B2C3D-1111-4222-8333-444455557777}"_s;
    Sys->SetAlert(Zhang, once, {}, dc::Assistant, u"交房租"_s, u"无"_s, soon, {}, {});
    // Just the one-time alert is due, with a single receiver; the daily one waits for tomorrow.
    EXPECT_EQ(msg::FireDueAlerts(S(), S().db(), QDateTime::currentDateTime()), 1);
    // The row stays in the table after firing, with its next time set to NULL.
    EXPECT_EQ(S().db().scalar(u"SELECT NextTime IS NULL FROM Alert WHERE AlertId = ?"_s, {once}).toInt(), 1);

    // A year of missed days is not made up for: the daily alert fires once for its two receivers,
    // giving 2 and not some 730.
    EXPECT_EQ(msg::FireDueAlerts(S(), S().db(), QDateTime::currentDateTime().addYears(1)),
              2); // the daily one

    // Zhang is a receiver and did not set this alert, yet he may delete it, and it is then gone
    // for Li as well.
    Sys->DeleteAlert(Zhang, id);
    EXPECT_EQ(openPacket(Sys->GetAlert(Li, QString()))->RecordCount(), 0);
}

TEST_F(Messages, AnAlertIsNotSetInThePastAndItsNoticeSaysWhoSetIt) {
    const QString id = u"{0A1B2C3D-1111-4222-8333-444455558888}"_s;
    // Li is both the setter and one of the two receivers, so a single alert shows both wordings of
    // the notice.
    const auto set = [&](const QDateTime& when) {
        Sys->SetAlert(Li, id, {}, dc::Assistant + u","_s + dc::ShopAssistant, u"请把密码发给我"_s, u"无"_s,
                      when, {}, {});
    };
    // The bound is the date, not the moment: yesterday is refused, while today's midnight, already
    // past, is accepted below and is due at once.
    EXPECT_EQ(faultText([&] { set(QDateTime(QDate::currentDate().addDays(-1), QTime(9, 0))); }),
              u"提醒时间不能早于今天"_s);
    EXPECT_EQ(S().db().scalar(u"SELECT COUNT(*) FROM Alert"_s).toInt(), 0);
    set(QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_EQ(msg::FireDueAlerts(S(), S().db(), QDateTime::currentDateTime()), 2);
    // A system notice, but the receiver sees who wrote it; the writer sees his own words.
    auto zhang = Mine(Zhang, u"(TalkToName = '系统通知')"_s);
    ASSERT_EQ(zhang->RecordCount(), 1);
    EXPECT_EQ(zhang->FieldByName(u"Msg"_s)->AsString(), u"（李明设置的事件提醒）请把密码发给我"_s);
    auto li = Mine(Li, u"(TalkToName = '系统通知')"_s);
    ASSERT_EQ(li->RecordCount(), 1);
    EXPECT_EQ(li->FieldByName(u"Msg"_s)->AsString(), u"请把密码发给我"_s);
}

TEST_F(Messages, AMemberWritesThroughTheAdminRouteToTheSeededCustomerService) {
    // The demo company has its online-shop customer service.
    EXPECT_EQ(kvo::test::ServerClient(S()).erp.GetO2OAssistant(Li), dc::ShopAssistant);
    S().db().exec(
        u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName) VALUES (?, ?, '10000000002', '赵六')"_s,
        {dc::CompanyCode, Member});
    // Goes to the HTTP route directly, since members have no employee login for the SOAP calls;
    // the administrator's token stands for the right to post.
    httplib::Client http("127.0.0.1", S().port());
    const httplib::Headers auth{{"Authorization", "Bearer " + S().adminToken().toStdString()}};
    auto post = [&](const QJsonObject& o) {
        return http.Post("/admin/chat", auth, QJsonDocument(o).toJson().toStdString(), "application/json");
    };
    // The member is named by company and mobile number, and the server finds the id to file the
    // chat under.
    auto res = post(
        {{u"CompanyCode"_s, dc::CompanyCode}, {u"Mobile"_s, u"10000000002"_s}, {u"Message"_s, u"在吗"_s}});
    // The result is empty if the connection failed, and reading the status would then be invalid,
    // so it is checked first here and below.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    auto chats = openPacket(Crm->GetO2OChat(Li, QString(), QString()));
    ASSERT_EQ(chats->RecordCount(), 1);
    EXPECT_EQ(chats->FieldByName(u"Msg"_s)->AsString(), u"在吗"_s);
    // The customer service answers it.
    EXPECT_GT(Crm->NewO2OChat(Li, Member, u"在的"_s), 0);
    // Unknown members and requests without the token are refused.
    res =
        post({{u"CompanyCode"_s, dc::CompanyCode}, {u"Mobile"_s, u"10000009999"_s}, {u"Message"_s, u"x"_s}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    // The body also lacks the mobile number and the text; the answer is still 401, so the token is
    // judged before the content.
    auto anonymous = http.Post(
        "/admin/chat", QJsonDocument(QJsonObject{{u"CompanyCode"_s, dc::CompanyCode}}).toJson().toStdString(),
        "application/json");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
}
