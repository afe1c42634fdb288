// The global login object against the stand-in server: connecting, signing in, the login facts,
// shared data modules, downloads and sign-out.

#include "core/DmGlobal.h"
#include "core/DmEmployee.h"
#include "core/DmErpPermission.h"
#include "core/DmFlows.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "platform/data/ClientDataSet.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

// A loopback port with nobody listening on it.
QString deadServerIp() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind takes a free one and getsockname reads back which. The socket
    // is closed without ever listening, so a connection to it is refused at once and the test need
    // not sit out a connect timeout.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return u"127.0.0.1:%1"_s.arg(ntohs(a.sin_port));
}

// Runs f and returns the text of an EKvoError; an exception of another type passes through and
// fails the test. The marker for a normal end is not empty, so it differs from an error that
// carries no text.
QString globalErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return u"<no error>"_s;
}

} // namespace

TEST(DmGlobal, ConnectTriesEachEntryUntilOneAnswers) {
    test::DemoServer server;
    TDmGlobal g;
    // Constructing the object publishes it in the global pointer; the sign-out test checks that
    // deleting it sets the pointer back to null.
    EXPECT_EQ(::DmGlobal, &g);
    // The interval of 300000 ms, five minutes, is set from the start, but the timer runs only
    // after a completed Login.
    EXPECT_EQ(g.Timer()->interval(), 300000);
    EXPECT_FALSE(g.Timer()->isActive());
    // Before a Connect there is no address to call, so asking for a service raises an error.
    EXPECT_THROW(g.RIOSystemWeb(), EKvoError);

    // The dead address comes first, so the loop gets to the live one only if Connect reports
    // failure by returning false; an exception would end the test here.
    const QStringList entries{deadServerIp(), server->serverIp()};
    QStringList answered;
    for (const QString& e : entries)
        if (g.Connect(e)) {
            answered << e;
            break;
        }
    EXPECT_EQ(answered, QStringList{server->serverIp()});
    EXPECT_EQ(g.ServerIp(), server->serverIp());
    EXPECT_TRUE(g.RapidServerTime().isValid());
    for (kvo::soap::SoapService* s :
         std::initializer_list<kvo::soap::SoapService*>{g.RIOSystemWeb(), g.RIOErpWeb(), g.RIOCrmWeb()}) {
        // In seconds: 10 to connect, 180 to send and 300 to receive, the same for the three
        // services.
        EXPECT_EQ(s->timeouts().connectMs, 10000);
        EXPECT_EQ(s->timeouts().sendMs, 180000);
        EXPECT_EQ(s->timeouts().receiveMs, 300000);
        EXPECT_TRUE(s->client().url().startsWith(u"http://"_s + server->serverIp() + u"/Scripts/"_s));
    }
    EXPECT_EQ(g.RIOErpWeb()->client().url(),
              u"http://"_s + server->serverIp() + u"/Scripts/KvoErpWeb46/KvoErpWeb.dll/soap/IKvoErpWeb"_s);
    EXPECT_EQ(g.RIOCrmWeb()->client().nameSpace(), u"urn:KvoCrmWebIntf-IKvoCrmWeb"_s);
}

TEST(DmGlobal, LoginMakesItsCallsInOrderAndLoadsTheFacts) {
    test::DemoServer server;
    TDmGlobal g;
    int heartbeats = 0;
    // Set before Login, because Login itself calls the hook once.
    g.Hooks.Heartbeat = [&](TDmGlobal&) { ++heartbeats; };
    ASSERT_TRUE(g.Connect(server->serverIp()));
    // Drops the calls Connect made, so that the list below holds those of Login alone.
    server->clearCallLog();
    g.Login(dc::CompanyCode, dc::ShopAssistant, test::ShopPassword);

    // The order is part of the check. Login has to come first because later calls such as IsSa
    // take the login id it hands out, and the two ERP calls follow the system ones.
    EXPECT_EQ(server->callLog(), (QStringList{
                                     u"IKvoSystemWeb.Login"_s,
                                     u"IKvoSystemWeb.IsSa"_s,
                                     u"IKvoSystemWeb.IsAssistant"_s,
                                     u"IKvoSystemWeb.GetCompanyName"_s,
                                     u"IKvoSystemWeb.IsB2BEnabled"_s,
                                     u"IKvoSystemWeb.IsO2OEnabled"_s,
                                     u"IKvoErpWeb.GetEmployee"_s,
                                     u"IKvoErpWeb.GetMoreNodePermission"_s,
                                 }));
    EXPECT_FALSE(g.LoginId().isEmpty());
    EXPECT_EQ(g.CompanyCode(), dc::CompanyCode);
    EXPECT_EQ(g.CompanyName(), dc::CompanyName);
    EXPECT_EQ(g.EmployeeName(), dc::ShopAssistant);
    EXPECT_EQ(g.NodeId(), dc::WalkNodeId);
    EXPECT_FALSE(g.IsSa());
    EXPECT_FALSE(g.IsAssistant());
    EXPECT_TRUE(g.IsB2BEnabled());
    EXPECT_TRUE(g.IsO2OEnabled());
    // This one comes from Login directly: the timer's first tick would be five minutes away.
    EXPECT_EQ(heartbeats, 1);
    EXPECT_TRUE(g.Timer()->isActive());
    EXPECT_EQ(g.Timer()->interval(), 300000);
}

// Covers two refusals: one by the server at the first call, and one by the client after the server
// has already opened a session, which then has to be closed again.
TEST(DmGlobal, LoginRefusalsCarryTheServersTextAndLeaveNoLogin) {
    test::DemoServer server;
    TDmGlobal g;
    ASSERT_TRUE(g.Connect(server->serverIp()));
    EXPECT_EQ(globalErrorText([&] { g.Login(dc::CompanyCode, dc::Admin, u"wrong"_s); }),
              u"登录失败：企业编号、用户名或密码错误"_s);
    EXPECT_TRUE(g.LoginId().isEmpty());

    // Signed in at the server but not in the company's employee list.
    server->db().exec(u"UPDATE Employee SET Hidden = 1 WHERE EmployeeName = ?"_s, {dc::Assistant});
    server->clearCallLog();
    // The password is right, so the server's Login succeeds and the refusal comes later, at the
    // employee lookup. By then a login id existed, hence the checks that the id, the node and the
    // timer are all back in their signed-out state.
    EXPECT_EQ(globalErrorText([&] { g.Login(dc::CompanyCode, dc::Assistant, test::AssistantPassword); }),
              u"没有找到员工: "_s + dc::Assistant);
    EXPECT_TRUE(g.LoginId().isEmpty());
    EXPECT_TRUE(g.NodeId().isEmpty());
    EXPECT_FALSE(g.Timer()->isActive());
    EXPECT_EQ(server->callLog().last(), u"IKvoSystemWeb.Logout"_s) << "the half-done sign-in is ended";
}

TEST(DmGlobal, ServerFaultsAndLapsedLoginsReachTheCaller) {
    test::DemoServer server;
    TDmGlobal g;
    ASSERT_TRUE(g.Connect(server->serverIp()));
    g.Login(dc::CompanyCode, dc::ShopAssistant, test::ShopPassword);
    // A rule of the server: only administrators read other users' rights.
    EXPECT_EQ(globalErrorText([&] { g.RIOErpWeb()->GetMoreNodePermission(g.LoginId(), dc::Admin); }),
              u"没有管理员的权限"_s);
    // Only the server forgets the session; the client still holds its login id, so the next call
    // goes out with a lapsed one.
    server->sessions().expire(g.LoginId());
    const QString text = globalErrorText([&] { g.RIOSystemWeb()->IsSa(g.LoginId()); });
    EXPECT_TRUE(text.startsWith(u"登录信息错误")) << text.toStdString();
}

TEST(DmGlobal, SharedModulesAreCreatedOnceAndOpened) {
    test::DemoServer server;
    server->db().exec(u"INSERT INTO CrmModule (CompanyCode, ModuleName, TableName, GroupName, Sequence, "
                      "Discribe) VALUES (?, '客户档案', 'T0001', '销售', 1, '客户的资料')"_s,
                      {dc::CompanyCode});
    server->db().exec(u"INSERT INTO CrmFlow (CompanyCode, FlowName, ModuleName, LevelCount, L1) "
                      "VALUES (?, '报销', '客户档案', 1, 'admin')"_s,
                      {dc::CompanyCode});
    TDmGlobal g;
    ASSERT_TRUE(g.Connect(server->serverIp()));
    g.Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
    // The first read creates the module and later reads return the same pointer. The module is a
    // child of g, so callers must not delete it and must not keep it longer than g.
    TDmEmployee* e = g.DmEmployee();
    EXPECT_EQ(e, g.DmEmployee());
    EXPECT_EQ(e->parent(), &g);
    EXPECT_EQ(e->CdsEmployee()->RecordCount(), 4);

    EXPECT_EQ(g.DmModules()->GetTableName(u"客户档案"_s), u"T0001"_s);
    EXPECT_EQ(g.DmModules()->GetModuleType(u"客户档案"_s), u"T"_s);
    // One trailing space is enough to miss: the name is compared as given, and an unknown module
    // yields an empty string, not an error.
    EXPECT_EQ(g.DmModules()->GetTableName(u"客户档案 "_s), QString());
    // The demo company's own flow (维修审批) and the one added here.
    EXPECT_EQ(g.DmFlows()->CdsFlows()->RecordCount(), 2);
    EXPECT_TRUE(g.DmFlows()->CdsFlows()->Locate(u"FlowName"_s, u"报销"_s));
    EXPECT_EQ(g.DmModulesPermission()->UserName, dc::Admin);
    EXPECT_EQ(g.DmErpPermission()->UserName, dc::Admin);

    // A module whose opening fails leaves nothing behind; the next read tries again.
    struct TDmBroken : QObject {
        // Made as a child of the global object, so an instance left over from a failed opening
        // would show up in g.children().
        explicit TDmBroken(TDmGlobal* o) : QObject(o) {}
    };
    int tries = 0;
    const auto childrenBefore = g.children().size();
    // Runs on an instance that already exists, so SharedModule has something to destroy when this
    // throws.
    auto failing = [&](TDmBroken&) {
        ++tries;
        throw EKvoError(u"打不开"_s);
    };
    EXPECT_THROW(g.SharedModule<TDmBroken>(u"DmBroken"_s, failing), EKvoError);
    EXPECT_THROW(g.SharedModule<TDmBroken>(u"DmBroken"_s, failing), EKvoError);
    // Both reads used the same key. Two tries show that a failed module is not remembered as
    // created, and the unchanged child count shows that neither instance was left behind.
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(g.children().size(), childrenBefore);
}

TEST(DmGlobal, DownloadFileWritesTheFileIntoTheFolder) {
    const QString data = test::makeTempDir();
    auto options = test::demoServerOptions();
    // The server looks for downloads in the "download" folder below this directory, which is
    // created next.
    options.dataDir = data;
    test::DemoServer server(options);
    QDir(data).mkpath(u"download"_s);
    QFile f(QDir(data).filePath(u"download/零售出库单.xls"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'x'));
    f.close();

    TDmGlobal g;
    ASSERT_TRUE(g.Connect(server->serverIp()));
    const QString dest = test::makeTempDir();
    QFile old(QDir(dest).filePath(u"零售出库单.xls"_s));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A file of the same name is already in the target folder. The download has to replace it:
    // appending would give 5003 bytes, and keeping the old file would give 3.
    old.write("old");
    old.close();
    g.DownloadFile(u"零售出库单.xls"_s, dest);
    QFile got(QDir(dest).filePath(u"零售出库单.xls"_s));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray(5000, 'x'));
    // A name that steps out of the folder and a name the server does not have both reach the
    // caller as EKvoError.
    EXPECT_THROW(g.DownloadFile(u"../零售出库单.xls"_s, dest), EKvoError);
    EXPECT_THROW(g.DownloadFile(u"nothere.xls"_s, dest), EKvoError);
}

TEST(DmGlobal, SignOutRunsEveryStepEvenWhenTheServerIsGone) {
    QStringList steps;
    // A QPointer turns null when its object is destroyed, so it can be read after the delete to
    // see whether the module went too.
    QPointer<QObject> employee;
    QString loginId;
    {
        test::DemoServer server;
        auto* g = new TDmGlobal;
        // Records whether the login id is still set at this step, then throws: sign-out has to
        // carry on with the steps after a failing hook.
        g->Hooks.UnregisterPush = [&](TDmGlobal& d) {
            steps << u"unregister "_s + (d.LoginId().isEmpty() ? u"-"_s : u"id"_s);
            throw EKvoError(u"channel gone"_s);
        };
        g->Hooks.EndProcess = [&] { steps << u"end"_s; };
        ASSERT_TRUE(g->Connect(server->serverIp()));
        g->Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
        employee = g->DmEmployee();
        g->DmErpPermission();
        // The modules were created employee first, permission second. The expected list has them
        // freed in the reverse order, so a module is gone before those created ahead of it.
        QObject::connect(g->DmErpPermission(), &QObject::destroyed, [&] { steps << u"free permission"_s; });
        QObject::connect(g->DmEmployee(), &QObject::destroyed, [&] { steps << u"free employee"_s; });
        loginId = g->LoginId();
        // The server at the login's address stops answering.
        server->stop();
        // The logout cannot reach the stopped server. The destructor must swallow that failure as
        // well as the hook's, since an exception leaving a destructor ends the program.
        delete g;
    }
    EXPECT_TRUE(employee.isNull());
    // The unregister hook still sees the login id, the modules go next, and EndProcess comes last.
    EXPECT_EQ(steps, (QStringList{u"unregister id"_s, u"free permission"_s, u"free employee"_s, u"end"_s}));
    EXPECT_EQ(::DmGlobal, nullptr);
}

TEST(DmGlobal, SignOutEndsTheSessionOnTheServer) {
    test::DemoServer server;
    QString loginId;
    {
        TDmGlobal g;
        ASSERT_TRUE(g.Connect(server->serverIp()));
        g.Login(dc::CompanyCode, dc::Admin, test::AdminPassword);
        loginId = g.LoginId();
        // touch gives a value while the session lives and an empty optional once it has ended,
        // which is what the same call shows after the block.
        EXPECT_TRUE(server->sessions().touch(loginId).has_value());
    }
    EXPECT_FALSE(server->sessions().touch(loginId).has_value());
    EXPECT_EQ(server->callLog().last(), u"IKvoSystemWeb.Logout"_s);

    // Closing before any sign-in calls nothing.
    server->clearCallLog();
    { TDmGlobal unused; }
    // With no login id there is no session to end, so the destructor sends no Logout.
    EXPECT_TRUE(server->callLog().isEmpty());
}
