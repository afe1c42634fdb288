// Accounts on the stand-in server, asked by a client that keeps none of the client's rules:
// passwords, kicks and the event log, rights set only by administrators, registration,
// single-use verification codes and orders paid only through the payment provider.

#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"
#include "tests/support/TestSupport.h"

#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/AccountData.h"
#include "server/DemoCompany.h"
#include "server/ServerDb.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace kvo;
using namespace kvo::test;
namespace dc = kvo::server::demo_company;

namespace {

// A packet of rights rows as the right editor sends it (no EmployeeName column).
QVariant rightsPacket(const QList<std::pair<QString, bool>>& browse) {
    // The packet has a column for each of seven rights, but only CanBrowse and CanPrint are given
    // values. The other five stay null in the rows sent.
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    for (const char* f :
         {"CanBrowse", "CanModify", "CanDelete", "CanPrint", "CanExport", "CanApprove", "CanUnApprove"})
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    cds.CreateDataSet();
    for (const auto& [module, on] : browse) {
        cds.Append();
        cds.FieldByName(u"ModuleName"_s)->setAsString(module);
        cds.FieldByName(u"CanBrowse"_s)->setAsBoolean(on);
        cds.FieldByName(u"CanPrint"_s)->setAsBoolean(true);
        cds.Post();
    }
    return PackVariant(cds.Data());
}

// Reads one right of a user through the service, as the session loginId is shown it. A module
// without a row also gives false, so a false result alone does not prove that the row exists.
bool rightOf(ServerClient& c, const QString& loginId, const QString& user, const QString& module,
             const QString& field) {
    auto rows = openPacket(c.erp.GetPermission(loginId, user));
    if (!rows->Locate(u"ModuleName"_s, module, {})) return false;
    return rows->FieldByName(field)->AsBoolean();
}

// An empty filter asks for the log without restriction. The session has to be an administrator's,
// since the server refuses the log to others.
QStringList eventOperations(ServerClient& c, const QString& loginId) {
    auto rows = openPacket(c.erp.GetEventLog(loginId, QString()));
    return columnValues(*rows, u"Operation"_s);
}

// Reads the message from the server's own outbox table, newest first by Id, which is how the tests
// learn codes and passwords that are only sent to a phone.
QString lastSms(server::KvoServer& s, const QString& mobile) {
    return s.db()
        .scalar(u"SELECT Msg FROM SmsOutbox WHERE Mobile = ? ORDER BY Id DESC LIMIT 1"_s, {mobile})
        .toString();
}

} // namespace

TEST(AccountMethods, ChangePasswordChecksTheOldOneAndTheNewOneSignsIn) {
    DemoServer server;
    ServerClient c(*server);
    const QString id = c.login(dc::ShopAssistant, ShopPassword);
    // The refusals come first because they must leave the old password in force; the accepted
    // change further down still needs it. Five and 21 characters lie just outside the allowed
    // range of 6 to 20.
    EXPECT_EQ(faultText([&] { c.system.ChangePassword(id, u"wrong-pw"_s, u"new-pw-55"_s); }),
              u"旧密码不正确");
    EXPECT_EQ(faultText([&] { c.system.ChangePassword(id, ShopPassword, u"12345"_s); }),
              u"新密码的长度至少需要6位");
    EXPECT_EQ(faultText([&] { c.system.ChangePassword(id, ShopPassword, QString(21, u'a')); }),
              u"新密码的长度不能超过20位");
    // Blanks around the new password are trimmed before it is stored: the sign-in below succeeds
    // with the bare text.
    c.system.ChangePassword(id, ShopPassword, u"  new-pw-55 "_s);
    EXPECT_EQ(faultText([&] { c.login(dc::ShopAssistant, ShopPassword); }),
              u"登录失败：企业编号、用户名或密码错误");
    EXPECT_FALSE(c.login(dc::ShopAssistant, u"new-pw-55"_s).isEmpty());
    // The log names the change, never the password.
    const QString admin = c.login(dc::Admin, AdminPassword);
    auto log = openPacket(c.erp.GetEventLog(admin, QString()));
    // One matching row is enough, while the check against the password text applies to each row,
    // in the operation and the note alike.
    bool logged = false;
    for (log->First(); !log->Eof(); log->Next()) {
        const QString row =
            log->FieldByName(u"Operation"_s)->AsString() + log->FieldByName(u"Note"_s)->AsString();
        EXPECT_FALSE(row.contains(u"new-pw-55"_s)) << row.toStdString();
        logged |= log->FieldByName(u"Operation"_s)->AsString() == u"更改密码";
    }
    EXPECT_TRUE(logged);
}

// A new password ends the other sessions of its user and their push channels, his own change
// and an administrator's reset alike: their next call is refused as a signed-out session's is, a
// poll waiting on their channel is answered "close" at once and the channel opens no more. The
// session that set the password goes on, its channel too, and so do the other users'.
TEST(AccountMethods, ANewPasswordEndsTheUsersOtherSessionsAndTheirChannels) {
    struct Case {
        const char* what;
        bool byAdministrator;
    };
    for (const Case k :
         {Case{"the clerk changes his own", false}, Case{"an administrator resets it", true}}) {
        SCOPED_TRACE(k.what);
        auto options = demoServerOptions();
        options.pushChannel = true;
        // Kept short because the channels that survive are polled until they time out, and each
        // such poll costs the full interval.
        options.limits.pollTimeout = std::chrono::milliseconds(300);
        DemoServer server(options);
        ServerClient c(*server);
        const QString admin = c.login(dc::Admin, AdminPassword);
        const QString colleague = c.login(dc::Assistant, AssistantPassword);
        const QString here = c.login(dc::ShopAssistant, ShopPassword); // where the clerk changes it
        const QString counter = c.login(dc::ShopAssistant, ShopPassword);
        // The same user on another kind of device. The session id comes back through phone, so
        // this sign-in calls Login directly instead of using the helper.
        QString phone;
        QDateTime at;
        c.system.Login(dc::CompanyCode, dc::ShopAssistant, ShopPassword, u"5.7.0.0"_s, u"BROWSER"_s, phone,
                       at);
        // A session that was signed out in the ordinary way supplies the reference text. Sessions
        // ended by the new password must later be refused with exactly the same words.
        const QString signedOut = c.login(dc::ShopAssistant, ShopPassword);
        c.system.Logout(signedOut);
        const QString refusal = faultText([&] { c.erp.GetDepot(signedOut, QString()); });
        ASSERT_TRUE(refusal.startsWith(u"登录信息错误"_s)) << refusal.toStdString();

        PushPoller counterChannel(*server, dc::ShopAssistant, counter);
        PushPoller hereChannel(*server, dc::ShopAssistant, here);
        PushPoller colleagueChannel(*server, dc::Assistant, colleague);
        for (PushPoller* p : {&counterChannel, &hereChannel, &colleagueChannel})
            ASSERT_EQ(p->open().status, 200);
        // Written by the polling thread and read by the test only after join, so it needs no lock.
        RawAnswer waiting;
        std::thread poll([&] { waiting = counterChannel.poll(); });
        // The password may change only once the server holds the poll. Otherwise the poll could
        // arrive after the channel was closed and the test would not see a waiting poll being
        // answered.
        while (server->pushHub()->WaitingPolls() == 0)
            std::this_thread::yield();

        if (k.byAdministrator)
            c.system.ResetPassword(admin, dc::ShopAssistant, u"new-pw-66"_s);
        else
            c.system.ChangePassword(here, ShopPassword, u"new-pw-66"_s);

        poll.join();
        EXPECT_NE(waiting.body.find("\"close\":true"), std::string::npos) << waiting.body;
        EXPECT_EQ(counterChannel.open().status, 401);
        // These two end in both cases. The session named here ends only on the administrator's
        // reset, because in the other case it made the change itself.
        QStringList ended{counter, phone};
        if (k.byAdministrator) ended << here;
        for (const QString& id : ended)
            EXPECT_EQ(faultText([&] { c.erp.GetDepot(id, QString()); }), refusal);
        if (!k.byAdministrator) {
            EXPECT_EQ(faultText([&] { c.erp.GetDepot(here, QString()); }), u"<no fault>"_s);
            EXPECT_NE(hereChannel.poll().body.find("\"timeout\":true"), std::string::npos)
                << "the channel of the session that changed it stays open";
        }
        EXPECT_EQ(c.system.GetCompanyName(admin), dc::CompanyName);
        EXPECT_EQ(faultText([&] { c.erp.GetDepot(colleague, QString()); }), u"<no fault>"_s);
        EXPECT_NE(colleagueChannel.poll().body.find("\"timeout\":true"), std::string::npos);
        // Online: the administrator, the colleague and, after his own change, the clerk where he
        // changed it.
        auto online = openPacket(c.system.GetOnlineUser(admin));
        // The list has one entry per session, so comparing the whole sorted list also shows that
        // the clerk is left with one session after his own change and none after the reset.
        QStringList names = columnValues(*online, u"EmployeeName"_s);
        names.sort();
        QStringList expected{dc::Admin, dc::Assistant};
        if (!k.byAdministrator) expected << dc::ShopAssistant;
        expected.sort();
        EXPECT_EQ(names, expected);
        EXPECT_FALSE(c.login(dc::ShopAssistant, u"new-pw-66"_s).isEmpty());
    }
}

// The demo account signed in over and over keeps a bounded number of sessions on each kind of
// device: each sign-in beyond ends the oldest there (a poll waiting on its channel is answered
// "close"), the other kinds and other users keep theirs, device names no client sends count as
// one kind, and 在线用户 lists no more. The store keeps no more either: a restart brings back none
// that ended.
TEST(AccountMethods, SessionsAreBoundedPerUserAndKindOfDeviceTheOldestEndingFirst) {
    // The directory outlives the server object, so the second server can open the session store
    // that the first one wrote.
    const QString dir = makeTempDir() + u"/data"_s;
    auto options = demoServerOptions();
    options.dataDir = dir;
    options.pushChannel = true;
    // Long enough that the waiting poll is ended by the sign-ins that follow and not by its own
    // timeout.
    options.limits.pollTimeout = std::chrono::seconds(5);
    const int bound = options.limits.sessionsPerDevice;
    const int beyond = 30;
    auto server = std::make_unique<server::KvoServer>(options);
    server->start();
    ServerClient c(*server);
    const QString admin = c.login(dc::Admin, AdminPassword);
    QString company, demo, password;
    c.system.GetDemoAccount(company, demo, password);
    // Signs the demo account in under a given device name and returns the session id. The name
    // decides which group of sessions the new one counts against.
    const auto signIn = [&](const QString& device) {
        QString id;
        QDateTime at;
        c.system.Login(company, demo, password, u"5.7.0.0"_s, device, id, at);
        return id;
    };
    QStringList pcs, phones, others;
    for (int i = 0; i < bound; ++i)
        pcs << signIn(u"WINDOWS"_s);
    for (int i = 0; i < 3; ++i)
        phones << signIn(u"BROWSER"_s);
    // The first session is the next to go once the bound is passed, so its poll has to be waiting
    // before the extra sign-ins begin.
    PushPoller oldest(*server, demo, pcs.first());
    ASSERT_EQ(oldest.open().status, 200);
    RawAnswer waiting;
    std::thread poll([&] { waiting = oldest.poll(); });
    while (server->pushHub()->WaitingPolls() == 0)
        std::this_thread::yield();
    // Alternating upper and lower case shows that both spellings count as one kind. Counted apart,
    // the 30 extra sign-ins would not end the 30 oldest sessions.
    for (int i = 0; i < beyond; ++i)
        pcs << signIn(i % 2 ? u"WINDOWS"_s : u"windows"_s);
    // Each sign-in uses a name of its own, X0, X1 and so on. Were each name its own kind, none
    // would ever reach the bound and all of these sessions would survive.
    for (int i = 0; i < bound + beyond; ++i)
        others << signIn(u"X%1"_s.arg(i));
    poll.join();
    EXPECT_NE(waiting.body.find("\"close\":true"), std::string::npos) << waiting.body;

    // Probes a session with an ordinary read. Any fault counts as ended, whatever its text.
    const auto valid = [&](const QString& id) {
        return faultText([&] { c.erp.GetDepot(id, QString()); }) == u"<no fault>"_s;
    };
    // Both lists hold bound + 30 ids in order of sign-in, so indexes 0 to 29 must be refused and
    // the rest accepted. Online remain bound sessions under the Windows name, the 3 browser ones
    // and bound under unknown names. It runs again after the restart, when the ended sessions must
    // not come back.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const QStringList* ids : {&pcs, &others})
            for (int i = 0; i < ids->size(); ++i)
                EXPECT_EQ(valid((*ids)[i]), i >= beyond) << i;
        for (const QString& id : phones)
            EXPECT_TRUE(valid(id));
        EXPECT_TRUE(valid(admin));
        auto online = openPacket(c.system.GetOnlineUser(admin));
        EXPECT_EQ(columnValues(*online, u"EmployeeName"_s).count(demo), bound + 3 + bound);
    };
    check("signed in");
    // Taking over the port the first server was given lets the existing client go on with its
    // address.
    options.port = server->port(); // the clients' address stays
    // The old server has to be gone before the new one starts, since both use the same port and
    // the same data directory.
    server.reset();
    server = std::make_unique<server::KvoServer>(options);
    server->start();
    check("after a restart");
    // Counts the rows in the store itself, because the online list would not show ended sessions
    // that merely remained on disk.
    server::ServerDb store(dir + u"/kvo-sessions.sqlite"_s);
    EXPECT_EQ(store.scalar(u"SELECT COUNT(*) FROM Session WHERE EmployeeName = ?"_s, {demo}).toInt(),
              bound + 3 + bound);
}

TEST(AccountMethods, AKickEndsThatSessionAndTheLogShowsIt) {
    DemoServer server;
    ServerClient c(*server);
    const QString admin = c.login(dc::Admin, AdminPassword);
    // This session first serves as the caller without rights and then as the one that is kicked.
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    // Only administrators kick and read the log.
    EXPECT_EQ(faultText([&] { c.system.KickOnlineUser(li, dc::Admin, u"WINDOWS"_s); }), u"没有管理员的权限");
    EXPECT_EQ(faultText([&] { c.erp.GetEventLog(li, QString()); }), u"没有管理员的权限");
    c.system.KickOnlineUser(admin, dc::ShopAssistant, u"WINDOWS"_s);
    EXPECT_TRUE(faultText([&] { c.erp.GetEmployee(li, QString()); }).startsWith(u"登录信息错误"_s));
    // Read through the administrator's session, as the kicked one can no longer ask. The entry
    // names the user who was forced off.
    const QStringList ops = eventOperations(c, admin);
    EXPECT_TRUE(ops.contains(u"强制 李明 下线"_s)) << ops.join(u',').toStdString();
    EXPECT_TRUE(ops.contains(u"登录系统"_s));
    // A day's filter as the dialog sends it.
    const QDate today = QDate::currentDate();
    // The range includes its start and excludes its end, so a whole day runs from its date to the
    // next. The same form shifted back one day must find nothing, because this server's log began
    // today.
    const QString filter = u"(AppendTime >= '%1') and (AppendTime < '%2')"_s.arg(
        today.toString(u"yyyy-MM-dd"_s), today.addDays(1).toString(u"yyyy-MM-dd"_s));
    EXPECT_FALSE(openPacket(c.erp.GetEventLog(admin, filter))->IsEmpty());
    const QString yesterday = u"(AppendTime >= '%1') and (AppendTime < '%2')"_s.arg(
        today.addDays(-1).toString(u"yyyy-MM-dd"_s), today.toString(u"yyyy-MM-dd"_s));
    EXPECT_TRUE(openPacket(c.erp.GetEventLog(admin, yesterday))->IsEmpty());
}

// The registered administrator's account is his alone, and an assistant's his to end: a kick by
// an assistant reaches neither.
TEST(AccountMethods, AssistantsKickNeitherTheRegisteredAdministratorNorEachOther) {
    DemoServer server;
    ServerClient c(*server);
    const QString admin = c.login(dc::Admin, AdminPassword);
    const QString zhang = c.login(dc::Assistant, AssistantPassword);
    // Makes a second assistant beside the one the demo company has. Her password has to be set by
    // the administrator before she can sign in, and with two assistants each can be tried against
    // the other.
    c.erp.SetEmployee(admin, dc::RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), true, false);
    c.system.ResetPassword(admin, u"钱芳"_s, u"qf-pw-123"_s);
    const QString qian = c.login(u"钱芳"_s, u"qf-pw-123"_s);
    // The registered administrator has a refusal of his own, while both directions between the
    // assistants give the same one.
    struct Case {
        QString kicker, target, refusal;
    } cases[] = {
        {zhang, dc::Admin, u"不能强制管理员下线"_s},
        {zhang, u"钱芳"_s, u"只有管理员才能强制辅助管理员下线"_s},
        {qian, dc::Assistant, u"只有管理员才能强制辅助管理员下线"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target.toStdString());
        EXPECT_EQ(faultText([&] { c.system.KickOnlineUser(k.kicker, k.target, u"WINDOWS"_s); }), k.refusal);
    }
    // A refusal text alone would not show that nothing happened, so each of the three sessions is
    // used once more.
    for (const QString& id : {admin, zhang, qian})
        EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName) << "still signed in";
    // The registered administrator ends an assistant's session; an assistant an ordinary user's.
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    // The same assistant who was refused above succeeds with an ordinary user, so the limit
    // depends on the target and not on the caller's right to kick.
    c.system.KickOnlineUser(zhang, dc::ShopAssistant, u"WINDOWS"_s);
    EXPECT_TRUE(faultText([&] { c.system.GetCompanyName(li); }).startsWith(u"登录信息错误"_s));
    c.system.KickOnlineUser(admin, u"钱芳"_s, u"WINDOWS"_s);
    EXPECT_TRUE(faultText([&] { c.system.GetCompanyName(qian); }).startsWith(u"登录信息错误"_s));
}

TEST(AccountMethods, OnlyAdministratorsSetRightsAndNobodyHisOwn) {
    DemoServer server;
    ServerClient c(*server);
    const QString admin = c.login(dc::Admin, AdminPassword);
    const QString zhang = c.login(dc::Assistant, AssistantPassword);
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    // One right is switched on and one off. The clerk starts with the opposite of both, which is
    // checked before the packet is accepted, so a change in either direction shows.
    const QVariant data = rightsPacket({{u"采购入库单"_s, true}, {u"商品"_s, false}});
    EXPECT_EQ(faultText([&] { c.erp.SetPermission(li, dc::ShopAssistant, data); }), u"没有管理员的权限");
    EXPECT_EQ(faultText([&] { c.erp.SetPermission(li, dc::SegAssistant, data); }), u"没有管理员的权限");
    EXPECT_EQ(faultText([&] { c.erp.SetPermission(zhang, dc::Assistant, data); }), u"不能设置自己的权限");
    EXPECT_EQ(faultText([&] { c.erp.SetPermission(zhang, dc::Admin, data); }), u"不能更改管理员的设置");
    // A packet naming an unknown module is refused with the module's name in the text, and the
    // following checks find the clerk's rights as they were.
    EXPECT_EQ(faultText([&] {
                  c.erp.SetPermission(admin, dc::ShopAssistant, rightsPacket({{u"没有的模块"_s, true}}));
              }),
              u"权限掩码没有找到对应的功能模块：没有的模块");
    EXPECT_FALSE(rightOf(c, admin, dc::ShopAssistant, u"采购入库单"_s, u"CanBrowse"_s));
    ASSERT_TRUE(rightOf(c, admin, dc::ShopAssistant, u"商品"_s, u"CanBrowse"_s));
    // Sent by the assistant: the packet refused for himself and for the administrator is accepted
    // for an ordinary user.
    c.erp.SetPermission(zhang, dc::ShopAssistant, data);
    EXPECT_TRUE(rightOf(c, admin, dc::ShopAssistant, u"采购入库单"_s, u"CanBrowse"_s));
    EXPECT_FALSE(rightOf(c, admin, dc::ShopAssistant, u"商品"_s, u"CanBrowse"_s));
    // Modules the packet leaves out keep their rows.
    EXPECT_TRUE(rightOf(c, admin, dc::ShopAssistant, u"零售出库单"_s, u"CanModify"_s));
    EXPECT_TRUE(eventOperations(c, admin).contains(u"设置 李明 的功能权限"_s));

    // Other shops: administrators only, shops of the company only.
    EXPECT_EQ(faultText([&] { c.erp.SetMoreNodePermission(li, dc::ShopAssistant, dc::SegNodeId); }),
              u"没有管理员的权限");
    EXPECT_TRUE(faultText([&] {
                    c.erp.SetMoreNodePermission(admin, dc::ShopAssistant,
                                                u"{00000000-0000-0000-0000-000000000000}"_s);
                }).startsWith(u"没有找到门店"_s));
    // The second mention of the same shop is dropped and the order of first mention is kept:
    // Seg;Root;Seg is read back as Seg;Root.
    c.erp.SetMoreNodePermission(admin, dc::ShopAssistant,
                                dc::SegNodeId + u";"_s + dc::RootNodeId + u";"_s + dc::SegNodeId);
    EXPECT_EQ(c.erp.GetMoreNodePermission(admin, dc::ShopAssistant), dc::SegNodeId + u";"_s + dc::RootNodeId);
}

TEST(AccountMethods, ResetPasswordIsForAdministratorsAndNeverForTheRegisteredOne) {
    DemoServer server;
    ServerClient c(*server);
    const QString zhang = c.login(dc::Assistant, AssistantPassword);
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    // The three refusals have different causes: the caller is no administrator, the target is the
    // registered administrator, and the new password holds a forbidden character.
    EXPECT_EQ(faultText([&] { c.system.ResetPassword(li, dc::SegAssistant, u"abcdef"_s); }),
              u"没有管理员的权限");
    EXPECT_EQ(faultText([&] { c.system.ResetPassword(zhang, dc::Admin, u"abcdef"_s); }),
              u"不能更改管理员的设置");
    EXPECT_EQ(faultText([&] { c.system.ResetPassword(zhang, dc::SegAssistant, u"ab*def"_s); }),
              u"密码不能包含字符: *");
    // An assistant may reset an ordinary user's password, and signing in with it shows that it
    // took effect.
    c.system.ResetPassword(zhang, dc::SegAssistant, u"seg-new-1"_s);
    EXPECT_FALSE(c.login(dc::SegAssistant, u"seg-new-1"_s).isEmpty());
}

TEST(AccountMethods, RegistrationCreatesACompanyOneCanSignInTo) {
    DemoServer server;
    ServerClient c(*server);
    // Varies only the company name and the mobile number; the administrator's name and password
    // stay the same, so the sign-in below can rely on them.
    auto reg = [&](const QString& name, const QString& mobile) {
        return c.system.RegisterCompany(u"广东"_s, u"深圳"_s, name, u"王总"_s, u"管理部"_s, u"wang-pw-1"_s,
                                        mobile, QString(), QString());
    };
    // The digits are full-width characters. They look like a phone number but are refused, and the
    // refusal does not use up the name, which registers on the next line.
    EXPECT_EQ(faultText([&] { reg(u"新星通讯"_s, u"１３８００００００００"_s); }), u"请填写正确的管理员手机");
    const QString code = reg(u"新星通讯"_s, u"13900000009"_s);
    // On a fresh server the first registered company gets this code. It is needed at sign-in to
    // say which company's user is meant.
    EXPECT_EQ(code, u"10001");
    EXPECT_TRUE(
        faultText([&] { reg(u"新星通讯"_s, u"13900000009"_s); }).startsWith(u"企业全称已经注册过了"_s));
    const QString id = c.login(u"王总"_s, u"wang-pw-1"_s, code);
    EXPECT_TRUE(c.system.IsSa(id));
    auto employees = openPacket(c.erp.GetEmployee(id, QString()));
    // Exactly one employee, placed in exactly one node, the head office: registration creates
    // both, and no rows of the demo company show through.
    EXPECT_EQ(columnValues(*employees, u"EmployeeName"_s), QStringList{u"王总"_s});
    EXPECT_EQ(columnValues(*employees, u"NodeName"_s), QStringList{u"总部"_s});
    auto mask = openPacket(c.erp.GetPermissionMask(id));
    EXPECT_TRUE(mask->Locate(u"ModuleName"_s, u"零售出库单"_s, {}));
    // The new company sees none of the demo company's rows.
    EXPECT_EQ(faultText([&] { c.login(dc::Admin, AdminPassword, code); }),
              u"登录失败：企业编号、用户名或密码错误");
}

// Rows of a packet as "a|b|c" texts of the fields, in the packet's order.
QStringList rowTexts(TClientDataSet& cds, const QStringList& fields) {
    QStringList out;
    // Moves the dataset's own cursor and leaves it at the end, so a caller that goes on with the
    // same dataset has to position it again.
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList cells;
        for (const QString& f : fields)
            cells << cds.FieldByName(f)->AsString();
        out << cells.join(u'|');
    }
    return out;
}

// A company registered beside the demo company, 新星通讯 with its administrator 王总: its code.
QString RegisterNewStar(ServerClient& c) {
    // The name is the same on each call, and a company name can be registered once, so a test can
    // use this once per server.
    return c.system.RegisterCompany(u"广东"_s, u"深圳"_s, u"新星通讯"_s, u"王总"_s, u"管理部"_s,
                                    u"wang-pw-1"_s, u"13900000009"_s, QString(), QString());
}

// A mask row's fields in the order of the mask.
const QStringList MaskFields{u"ModuleName"_s, u"CanBrowse"_s, u"CanModify"_s,  u"CanDelete"_s,
                             u"CanPrint"_s,   u"CanExport"_s, u"CanApprove"_s, u"CanUnApprove"_s};

// What every company has from the start, a registered one as the demo company: the system pay
// types (the two locked), the rights mask of every module, the member classes. A company
// registered before registration made them gets them on the upgrade, and no other company's rows
// change.
TEST(AccountMethods, ARegisteredCompanyStartsWithWhatEveryCompanyHas) {
    DemoServer server;
    ServerClient c(*server);
    const QString admin = c.login(dc::Admin, AdminPassword);
    const QString code = RegisterNewStar(c);
    const QString wang = c.login(u"王总"_s, u"wang-pw-1"_s, code);
    const QStringList payFields{u"PayType"_s, u"State"_s, u"ModifyUser"_s};
    const QStringList classFields{u"MemberClassName"_s, u"FromSalesTotal"_s, u"ToSalesTotal"_s};
    // Used where the order of rows is no part of the promise. The member classes are compared
    // unsorted, so their order has to agree as well.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // Taken before anything is changed. The demo company's rows serve both as the model for the
    // new company and as the proof at the end that the upgrade left them alone.
    const QStringList demoPays = sorted(rowTexts(*openPacket(c.erp.GetPayType(admin, QString())), payFields));
    const QStringList demoMask = sorted(rowTexts(*openPacket(c.erp.GetPermissionMask(admin)), MaskFields));
    const QStringList demoClasses = rowTexts(*openPacket(c.erp.GetMemberClass(admin)), classFields);

    // Run once after registration and once after the upgrade, so both ways of getting the rows are
    // held to the same result. It returns nothing, which the ASSERT inside requires.
    auto hasWhatEveryCompanyHas = [&] {
        EXPECT_EQ(sorted(rowTexts(*openPacket(c.erp.GetPayType(wang, QString())), payFields)),
                  sorted({u"会员储蓄金|启用|王总"_s, u"会员奖励金|启用|王总"_s, u"对公微信|启用|王总"_s,
                          u"现金|启用|王总"_s}));
        for (const QString& locked : {u"现金"_s, u"会员储蓄金"_s}) {
            // Opened anew for each locked type, since Delete changes only this local copy. The
            // server first sees the deletion in the Delta passed to SetPayType, and refuses it
            // there.
            auto pays = openPacket(c.erp.GetPayType(wang, QString()));
            ASSERT_TRUE(pays->Locate(u"PayType"_s, locked, {}));
            pays->Delete();
            EXPECT_EQ(faultText([&] { c.erp.SetPayType(wang, PackVariant(pays->Delta())); }),
                      u"不能删除系统支付方式: "_s + locked);
        }
        EXPECT_EQ(sorted(rowTexts(*openPacket(c.erp.GetPermissionMask(wang)), MaskFields)), demoMask);
        EXPECT_EQ(rowTexts(*openPacket(c.erp.GetMemberClass(wang)), classFields), demoClasses);
    };
    {
        SCOPED_TRACE("registered now");
        hasWhatEveryCompanyHas();
    }

    // As registration left a company before: none of them, and the bonus rules not editable.
    server::ServerDb& db = server->db();
    // Takes away what registration gave, for the new company only. The table name is put in with
    // arg because SQL parameters can stand for values but not for tables.
    for (const char* table : {"PayType", "MemberClass"})
        db.exec(u"DELETE FROM %1 WHERE CompanyCode = ?"_s.arg(QString::fromLatin1(table)), {code});
    // One mask row is missing and another holds an outdated word, so the upgrade has to add rows
    // and also change existing ones.
    db.exec(u"DELETE FROM ErpPermissionMask WHERE CompanyCode = ? AND ModuleName = '单据打印样式'"_s, {code});
    db.exec(u"UPDATE ErpPermissionMask SET CanModify = 'Unused' WHERE CompanyCode = ? "
            "AND ModuleName = '奖励金规则'"_s,
            {code});
    // The step takes no company code and runs over the whole database, which is why the demo
    // company is compared again below.
    db.execScript(QString::fromUtf8(server::accounts::CompanyBasicsStep()));
    {
        SCOPED_TRACE("upgraded");
        hasWhatEveryCompanyHas();
    }
    EXPECT_EQ(sorted(rowTexts(*openPacket(c.erp.GetPayType(admin, QString())), payFields)), demoPays);
    EXPECT_EQ(sorted(rowTexts(*openPacket(c.erp.GetPermissionMask(admin)), MaskFields)), demoMask);
    EXPECT_EQ(rowTexts(*openPacket(c.erp.GetMemberClass(admin)), classFields), demoClasses);
}

// The bills' words every company has give the head office's users the steps each kind gives the
// head office. A company kept from before, with the words it was given then, gets them on the
// upgrade; a word a company chose stays, in the demo company and in a registered one alike.
TEST(AccountMethods, TheBillsWordsAreGivenToEveryCompanyAndAChosenWordStays) {
    DemoServer server;
    ServerClient c(*server);
    const QString admin = c.login(dc::Admin, AdminPassword);
    const QString code = RegisterNewStar(c);
    const QString wang = c.login(u"王总"_s, u"wang-pw-1"_s, code);
    // Reads a company's mask as sorted texts, so masks of two companies, or of one company at two
    // times, can be compared as whole lists.
    const auto maskOf = [&](const QString& id) {
        QStringList rows = rowTexts(*openPacket(c.erp.GetPermissionMask(id)), MaskFields);
        rows.sort();
        return rows;
    };
    const QStringList demoMask = maskOf(admin);
    // Each text follows MaskFields: module, browse, modify, delete, print, export, approve and
    // unapprove. A row must match in all eight, so one differing word fails it.
    for (const char* row :
         {"零售出库单|OwnerOrRoot|Owner|Owner|Custom|Custom|OwnerOrRoot|OwnerOrRoot",
          "库存盘盈单|OwnerOrRoot|OwnerOrRoot|OwnerOrRoot|Custom|Custom|Root|Root",
          "库存初始化单|OwnerOrRoot|OwnerOrRoot|OwnerOrRoot|Custom|Custom|Root|Root",
          "收款单|OwnerOrRoot|OwnerOrRoot|Root|Custom|Custom|Root|Root",
          "营业款入账单|OwnerOrRoot|Owner|Root|Custom|Custom|Root|Root",
          "应收调账单|OwnerOrRoot|OwnerOrRoot|Root|Custom|Custom|OwnerOrRoot|Root",
          "奖励金调整单|OwnerOrRoot|Owner|Root|Custom|Custom|OwnerOrRoot|Root",
          "银行记账单|OwnerOrRoot|OwnerOrRoot|Owner|Custom|Custom|OwnerOrRoot|Root",
          "会员手机变更单|OwnerOrRoot|Owner|Owner|Custom|Custom|OwnerOrRoot|Root",
          "银行转账单|OwnerOrRoot|Custom|Custom|Custom|Custom|Custom|Root",
          "批发订单|OwnerOrRoot|OwnerOrRoot|OwnerOrRoot|Custom|Custom|OwnerOrRoot|OwnerOrRoot",
          "礼品兑换订单|OwnerOrRoot|Custom|Custom|Custom|Custom|Custom|Custom"})
        EXPECT_TRUE(demoMask.contains(QString::fromUtf8(row))) << row;
    EXPECT_EQ(maskOf(wang), demoMask);

    // The words every company was given before, and a word each company chose since.
    server::ServerDb& db = server->db();
    // These updates name no company and so set back both. Their order matters: the first also
    // reaches the three opening-balance bills, whose names end in the same character, and the
    // second then gives those their own older words.
    db.exec(u"UPDATE ErpPermissionMask SET CanModify = 'Owner', CanDelete = 'Owner', CanApprove = 'Owner', "
            "CanUnApprove = 'Owner' WHERE ModuleName LIKE '%单' AND ModuleName NOT IN ('礼品兑换订单', "
            "'单据打印样式', '银行转账单')"_s);
    db.exec(u"UPDATE ErpPermissionMask SET CanBrowse = 'Root', CanModify = 'Root', CanDelete = 'Root', "
            "CanApprove = 'Root', CanUnApprove = 'Root' "
            "WHERE ModuleName IN ('库存初始化单', '应收初始化单', '应付初始化单')"_s);
    db.exec(u"UPDATE ErpPermissionMask SET CanApprove = 'OwnerOrRoot', CanUnApprove = 'OwnerOrRoot' "
            "WHERE ModuleName = '银行转账单'"_s);
    // The choice of the demo company, in a different bill and a different column than the
    // registered company's below, so a mix-up between companies would show.
    db.exec(u"UPDATE ErpPermissionMask SET CanUnApprove = 'Custom' WHERE CompanyCode = ? "
            "AND ModuleName = '零售出库单'"_s,
            {dc::CompanyCode});
    db.exec(
        u"UPDATE ErpPermissionMask SET CanModify = 'Sa' WHERE CompanyCode = ? AND ModuleName = '收款单'"_s,
        {code});
    db.execScript(QString::fromUtf8(server::demo_company::BillMaskStep()));
    // Builds the expected mask from the full one by replacing a single module's row. The separator
    // is part of the prefix, so a module whose name merely begins the same way is not replaced.
    const auto with = [&](const char* chosen) {
        QStringList rows = demoMask;
        const QString row = QString::fromUtf8(chosen);
        const QString module = row.section(u'|', 0, 0) + u'|';
        for (QString& r : rows)
            if (r.startsWith(module)) r = row;
        return rows;
    };
    // One chosen word keeps the whole row from being upgraded. Here CanUnApprove was set to
    // Custom, and CanApprove stays at the older Owner although the upgrade gives OwnerOrRoot
    // elsewhere. In the registered company the chosen Sa likewise leaves delete, approve and
    // unapprove at Owner.
    EXPECT_EQ(maskOf(admin), with("零售出库单|OwnerOrRoot|Owner|Owner|Custom|Custom|Owner|Custom"));
    EXPECT_EQ(maskOf(wang), with("收款单|OwnerOrRoot|Sa|Owner|Custom|Custom|Owner|Owner"));
}

TEST(AccountMethods, VerifyCodesExpireAreSingleUseAndLimitedInAttempts) {
    DemoServer server;
    ServerClient c(*server);
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    const QString admin = c.login(dc::Admin, AdminPassword);
    const QString saMobile = u"13800000001"_s;
    EXPECT_EQ(faultText([&] { c.erp.CreateVerifyCode(li, u"12345"_s); }), u"手机号码格式不正确");
    // A well-formed number is not enough: a code is sent only to the number kept for the
    // administrator.
    EXPECT_EQ(faultText([&] { c.erp.CreateVerifyCode(li, u"13800000003"_s); }),
              u"手机号码与管理员预留的号码不符");
    // Each call comes from the ordinary user's session with the right name and number, so its
    // outcomes differ only by the code given and the state of the stored code.
    auto reset = [&](const QString& code) { c.system.ResetSaPassword(li, dc::Admin, saMobile, code); };
    EXPECT_EQ(faultText([&] { reset(u"123456"_s); }), u"请先发送验证码");
    c.erp.CreateVerifyCode(li, saMobile);
    // A second request right after the first is refused, so the code read from the message below
    // is still the one in force.
    EXPECT_TRUE(faultText([&] { c.erp.CreateVerifyCode(li, saMobile); }).startsWith(u"验证码已经发送"_s));
    const QString code =
        QRegularExpression(u"验证码：(\\d{6})"_s).match(lastSms(*server, saMobile)).captured(1);
    ASSERT_EQ(code.size(), 6);
    // Picks a wrong code that differs from the real one even if that happens to be six zeros.
    const QString wrong = code == u"000000" ? u"111111"_s : u"000000"_s;
    // The administrator himself may not use it; a wrong name or code is refused.
    EXPECT_TRUE(faultText([&] {
                    c.system.ResetSaPassword(admin, dc::Admin, saMobile, code);
                }).startsWith(u"普通用户才能使用本功能"_s));
    EXPECT_EQ(faultText([&] { c.system.ResetSaPassword(li, u"别人"_s, saMobile, code); }),
              u"管理员姓名或手机号码不正确");
    EXPECT_EQ(faultText([&] { reset(wrong); }), u"验证码不正确");

    // Expired: refused even when right.
    server->db().exec(u"UPDATE VerifyCode SET ExpireTime = '2000-01-01 00:00:00.000'"_s);
    EXPECT_EQ(faultText([&] { reset(code); }), u"验证码已经过期，请重新发送验证码");
    // Moves the expiry far ahead, so that the next call is decided by the code and not by the
    // time.
    server->db().exec(u"UPDATE VerifyCode SET ExpireTime = '2999-01-01 00:00:00.000'"_s);

    // Succeeds although a wrong code and an expired attempt came before: neither uses the code up.
    reset(code);
    const QString message = lastSms(*server, saMobile);
    // The new password is not returned by the call. It goes by message to the administrator's
    // number, so the ordinary user who asked for it does not see it.
    const QString password = QRegularExpression(u"新密码：([A-Za-z0-9]+)"_s).match(message).captured(1);
    ASSERT_FALSE(password.isEmpty()) << message.toStdString();
    // The reset ends the administrator's running session as well, so he has to sign in with the
    // password from the message.
    EXPECT_TRUE(faultText([&] { c.erp.GetEmployee(admin, QString()); }).startsWith(u"登录信息错误"_s));
    EXPECT_FALSE(c.login(dc::Admin, password).isEmpty());
    EXPECT_EQ(faultText([&] { reset(code); }), u"验证码已经使用过了，请重新发送验证码");

    // Attempts: after five wrong codes even the right one is refused.
    server->db().exec(u"UPDATE VerifyCode SET Used = 0, Attempts = 0"_s);
    // The row was just set back to unused with zero attempts, so these five are the ones counted.
    // Each is still answered as a wrong code; the limit shows on the sixth call, which carries the
    // right one.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(faultText([&] { reset(wrong); }), u"验证码不正确");
    EXPECT_EQ(faultText([&] { reset(code); }), u"验证码错误的次数太多，请重新发送验证码");
}

TEST(AccountMethods, AnOrderCountsAsPaidOnlyOnceTheProviderPaidIt) {
    DemoServer server;
    ServerClient c(*server);
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    // 2000 messages cost 160, which is 0.08 each. A quantity outside the allowed steps is a fault
    // and gets no price.
    EXPECT_EQ(c.system.GetSmsCost(2000), Currency::fromInt(160));
    EXPECT_TRUE(faultText([&] { c.system.GetSmsCost(1500); }).startsWith(u"充值数量必须"_s));
    const int before = c.system.GetSmsRemainQuantity(li);
    QString serial, url;
    // Placing the order returns its serial number and the payment address but adds no credit. Both
    // payment checks below must still say no.
    c.system.NewPaySms(li, before, 3000, u"不需要邮寄发票"_s, serial, url);
    ASSERT_FALSE(serial.isEmpty());
    EXPECT_FALSE(c.system.CheckPaySms(serial));
    EXPECT_FALSE(c.system.CheckPayProductPic(serial));
    // BM is the signature that opens a Windows bitmap, so this shows that a picture came back
    // without decoding it.
    const QByteArray picture = UnpackVariant(c.system.GetQRCode(url, 200)).toByteArray();
    EXPECT_TRUE(picture.startsWith("BM"));

    // Payment is reported over plain HTTP to the same server, outside the services the client
    // uses, as the payment provider would do it.
    httplib::Client http("127.0.0.1", server->port());
    const std::string body = QJsonDocument(QJsonObject{{u"SerialNo"_s, serial}}).toJson().toStdString();
    // With a wrong token the request is answered 401, and neither the order nor the remaining
    // quantity may change.
    const auto refused =
        http.Post("/admin/pay", {{"Authorization", "Bearer wrong"}}, body, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_FALSE(c.system.CheckPaySms(serial));
    EXPECT_EQ(c.system.GetSmsRemainQuantity(li), before);

    const std::string token = "Bearer " + server->adminToken().toStdString();
    // Both calls are answered 200, so a repeated notice is no error, yet the total afterwards is
    // before + 3000 and not before + 6000.
    for (int i = 0; i < 2; ++i) { // paying twice adds the credit once
        const auto paid = http.Post("/admin/pay", {{"Authorization", token}}, body, "application/json");
        ASSERT_TRUE(paid);
        EXPECT_EQ(paid->status, 200) << paid->body;
    }
    EXPECT_TRUE(c.system.CheckPaySms(serial));
    EXPECT_EQ(c.system.GetSmsRemainQuantity(li), before + 3000);
}

TEST(AccountMethods, FeedbackIsBoundedAndInvoiceDataComesFromTheLastOrder) {
    DemoServer server;
    ServerClient c(*server);
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    EXPECT_EQ(faultText([&] { c.system.AddFeedBack(li, u"   "_s, u"1"_s, u"WINDOWS"_s); }), u"内容不能空白");
    // The limit counts characters, not bytes: 500 of these take 1500 bytes in UTF-8 and are
    // accepted just below.
    EXPECT_EQ(faultText([&] { c.system.AddFeedBack(li, QString(501, u'字'), u"1"_s, u"WINDOWS"_s); }),
              u"内容不能超过500字");
    c.system.AddFeedBack(li, QString(500, u'字'), u"1"_s, u"WINDOWS"_s);
    QString serial, url;
    // The invoice data travels as one text, a label and a value per line with carriage returns
    // between. GetInvoiceInfo later hands the values back one by one, so the labels are part of
    // the format.
    c.system.NewPaySms(
        li, 0, 1000,
        u"发票类别：快递到付17%增值税普通发票\r公司名称：星笺\r纳税人识别号：123\r地址、电话：深圳\r"
        "开户行及账号：工行 1\r邮寄地址：深圳南山\r收件人：李明\r手机号码：13800000003"_s,
        serial, url);
    QString name, tax, addr, bank, post, man, mobile;
    c.system.GetInvoiceInfo(li, name, tax, addr, bank, post, man, mobile);
    EXPECT_EQ(name, u"星笺");
    EXPECT_EQ(bank, u"工行 1");
    EXPECT_EQ(mobile, u"13800000003");
}

TEST(AccountMethods, AssistantsAreTheRegisteredAdministratorsToChangeAndOnlineUsersAreAdministrators) {
    DemoServer server;
    ServerClient c(*server);
    const QString admin = c.login(dc::Admin, AdminPassword);
    const QString zhang = c.login(dc::Assistant, AssistantPassword);
    const QString li = c.login(dc::ShopAssistant, ShopPassword);
    // A second assistant gives the first one a target of his own rank; the refused calls below aim
    // at her and at himself.
    c.erp.SetEmployee(admin, dc::RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), true, false);
    const QString refused = u"只有管理员才能更改辅助管理员的设置"_s;
    // Neither another assistant nor himself: as with their passwords and rights.
    EXPECT_EQ(faultText([&] {
                  c.erp.SetEmployee(zhang, dc::RootNodeId, u"钱芳"_s, u"财务部"_s, QString(), QString(), true,
                                    true);
              }),
              refused);
    EXPECT_EQ(faultText([&] {
                  c.erp.SetEmployee(zhang, dc::RootNodeId, dc::Assistant, u"财务部"_s, QString(), QString(),
                                    true, true);
              }),
              refused);
    EXPECT_EQ(faultText([&] { c.erp.DeleteEmployee(zhang, u"钱芳"_s); }), refused);
    // Deleting oneself has its own refusal, while changing oneself gets the same one as for any
    // assistant.
    EXPECT_EQ(faultText([&] { c.erp.DeleteEmployee(zhang, dc::Assistant); }), u"不能删除自己"_s);
    EXPECT_EQ(c.system.GetCompanyName(zhang), dc::CompanyName) << "still signed in";
    // Both assistants must still be there and enabled, which shows that the refused calls changed
    // nothing in the database either.
    EXPECT_EQ(server->db()
                  .scalar(u"SELECT COUNT(*) FROM Employee WHERE IsAssistant = 1 AND Disabled = 0"_s)
                  .toInt(),
              2);
    // Ordinary users he still keeps; the registered administrator keeps the assistants.
    c.erp.SetEmployee(zhang, dc::SegNodeId, dc::SegAssistant, u"销售部"_s, QString(), QString(), false, true);
    // Done last, because the refused calls above need her account to exist. It also shows that the
    // registered administrator may do what the assistant may not.
    c.erp.DeleteEmployee(admin, u"钱芳"_s);

    // Who is online is for administrators.
    EXPECT_EQ(faultText([&] { c.system.GetOnlineUser(li); }), u"没有管理员的权限"_s);
    // Asked by the assistant, who counts as an administrator here. At least the three sessions
    // opened in this test are listed.
    auto online = openPacket(c.system.GetOnlineUser(zhang));
    EXPECT_GE(online->RecordCount(), 3);
}

TEST(AccountMethods, AnAddressRegistersAFewCompaniesAnHour) {
    auto options = demoServerOptions();
    // Despite the word failures in its name, this limit counts successful registrations too: two
    // go through and the third is refused.
    options.limits.registrations.maxFailuresPerAddress = 2;
    DemoServer server(options);
    ServerClient c(*server);
    auto reg = [&](const QString& name) {
        // Gives back the fault text, or the marker for no fault, so that accepted and refused
        // registrations are compared in the same way.
        return faultText([&] {
            c.system.RegisterCompany(u"广东"_s, u"深圳"_s, name, u"王总"_s, u"管理部"_s, u"wang-pw-1"_s,
                                     u"13900000009"_s, QString(), QString());
        });
    };
    EXPECT_EQ(reg(u"一号通讯"_s), u"<no fault>"_s);
    EXPECT_EQ(reg(u"二号通讯"_s), u"<no fault>"_s);
    EXPECT_EQ(reg(u"三号通讯"_s), u"注册企业的次数太多，请60分钟后再试"_s);
    // The demo company and the two accepted ones. The refused third left no row behind.
    EXPECT_EQ(server->db().scalar(u"SELECT COUNT(*) FROM Company"_s).toInt(), 3);
    // Signing in is not held up by it.
    EXPECT_FALSE(c.login(dc::Admin, AdminPassword).isEmpty());
}

TEST(AccountMethods, SessionsLiveThroughEveryServiceAndTheDemoAccountAlwaysSignsIn) {
    DemoServer server;
    ServerClient c(*server);
    // A second service on the same server. It gets session ids issued by the account service, so
    // it shows that a session holds across services.
    IKvoCrmWeb crm(server->serverIp());
    const QString admin = c.login(dc::Admin, AdminPassword);
    // Sign-ins of the same users over and over end no session of theirs or of others.
    QStringList ids{admin};
    // Even rounds sign in the administrator, odd ones the clerk. With the first sign-in that makes
    // 11 and 10 sessions, which must stay within the bound per user and device or the earliest
    // would be refused below.
    for (int i = 0; i < 20; ++i)
        ids << (i % 2 ? c.login(dc::ShopAssistant, ShopPassword) : c.login(dc::Admin, AdminPassword));
    for (const QString& id : ids) {
        EXPECT_GT(openPacket(crm.GetModules(id))->RecordCount(), 0);
        EXPECT_EQ(faultText([&] { crm.GetData(id, u"客户回访"_s, QString(), false); }), u"<no fault>"_s);
    }
    // The demo account signs in with what it hands out, whoever changed its password since.
    QString company, user, password;
    c.system.GetDemoAccount(company, user, password);
    const QString demo = c.login(user, password, company);
    // After this the local password variable is out of date. Asking for the demo account again
    // must give the new one, with which the next sign-in is made.
    c.system.ChangePassword(demo, password, u"demo-new-1"_s);
    c.system.GetDemoAccount(company, user, password);
    EXPECT_EQ(password, u"demo-new-1"_s);
    EXPECT_FALSE(c.login(user, password, company).isEmpty());
    EXPECT_EQ(faultText([&] { crm.GetData(demo, u"客户回访"_s, QString(), false); }), u"<no fault>"_s)
        << "the session that changed the password goes on";
    // The administrator can reset this user by name because the demo account belongs to his
    // company. Again the account that is handed out has to follow the change.
    c.system.ResetPassword(admin, user, u"demo-new-2"_s);
    c.system.GetDemoAccount(company, user, password);
    EXPECT_EQ(faultText([&] { c.login(user, password, company); }), u"<no fault>"_s);
    EXPECT_TRUE(
        faultText([&] { crm.GetData(demo, u"客户回访"_s, QString(), false); }).startsWith(u"登录信息错误"_s))
        << "an administrator's reset ends the sessions signed in with the old password";
}

// The company's mask word decides before the user's own right, on the server as in the client:
// one module's 查看 asked of the head office's administrators, a head-office clerk and two shop
// clerks, under each word.
TEST(AccountMethods, TheMaskWordDecidesBeforeTheUsersRight) {
    DemoServer server;
    OpenSegShop(*server);
    ServerClient c(*server);
    const QString admin = c.login(dc::Admin, AdminPassword);
    const QString clerk = u"总部文员"_s;
    // An ordinary user of the head office, neither administrator nor shop clerk. Only with such a
    // user can the word Root be told apart from Sa.
    c.erp.SetEmployee(admin, dc::RootNodeId, clerk, u"财务部"_s, QString(), QString(), false, false);
    c.system.ResetPassword(admin, clerk, u"wy-pw-666"_s);
    // The head-office clerk and 李明 hold the right; 赵强 does not.
    for (const QString& user : {clerk, dc::ShopAssistant})
        c.erp.SetPermission(admin, user, rightsPacket({{u"信用额度"_s, true}}));
    // This clerk lacks the right under test, so the words that fall back on the user's own right
    // refuse him and nobody else.
    c.erp.SetPermission(admin, dc::SegAssistant, rightsPacket({{u"信用额度"_s, false}}));
    // The order is tied to the outcome arrays below: outcome[i] is what users[i] must get.
    const std::pair<QString, QString> users[] = {{dc::Admin, AdminPassword},
                                                 {dc::Assistant, AssistantPassword},
                                                 {clerk, u"wy-pw-666"_s},
                                                 {dc::ShopAssistant, ShopPassword},
                                                 {dc::SegAssistant, SegPassword}};
    const QString ok = u"<no fault>"_s;
    const QString notAdmin = u"登录用户不是管理员或者辅助管理员"_s, notRoot = u"登录用户不隶属于企业的总部"_s;
    // Pass lets in even the clerk without the right, and Unused refuses even the administrators.
    // Sa and Root judge by position and turn away a shop clerk who holds the right. Custom and
    // OwnerOrRoot leave this read to the right itself.
    const struct {
        const char* word;
        QString outcome[5]; // admin, assistant, head-office clerk, 李明, 赵强
    } cases[] = {
        {"Pass", {ok, ok, ok, ok, ok}},
        {"Unused",
         {u"权限掩码中未启用：信用额度"_s, u"权限掩码中未启用：信用额度"_s, u"权限掩码中未启用：信用额度"_s,
          u"权限掩码中未启用：信用额度"_s, u"权限掩码中未启用：信用额度"_s}},
        {"Sa", {ok, ok, notAdmin, notAdmin, notAdmin}},
        {"Root", {ok, ok, ok, notRoot, notRoot}},
        {"Custom", {ok, ok, ok, ok, u"没有信用额度的权限"_s}},
        {"OwnerOrRoot", {ok, ok, ok, ok, u"没有信用额度的权限"_s}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.word);
        // Only the demo company's row for this module is changed, directly in the database. The
        // running server has to take up the new word without a restart.
        server->db().exec(
            u"UPDATE ErpPermissionMask SET CanBrowse = ? WHERE CompanyCode = ? AND ModuleName = ?"_s,
            {QString::fromLatin1(k.word), dc::CompanyCode, u"信用额度"_s});
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(users[i].first.toStdString());
            // A fresh sign-in for each check, so no session opened under the previous word is
            // involved.
            const QString id = c.login(users[i].first, users[i].second);
            EXPECT_EQ(faultText([&] { c.erp.GetBalanceLimitHistory(id, u"(State = '启用')"_s); }),
                      k.outcome[i]);
        }
    }
}
