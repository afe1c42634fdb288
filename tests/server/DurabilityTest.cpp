// What the stand-in server keeps when it stops or its machine dies: a write it answered is on the
// disk, a first start that cannot keep the administrator's password creates nothing, signed-in
// clients go on over a restart, and signing in waits for no bill being written.

#include "tests/server/DemoServerFixture.h"

#include "server/AccountData.h"
#include "server/DurableFile.h"
#include "tests/server/MachineCrash.h"
#include "tests/server/ServerClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <future>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

using Client = test::ServerClient;
using test::faultText;

const QString Vendors = u"上游供货商"_s;

// A server keeping its data in a folder (its writes synced as it answers them), on the port given
// or any free one.
std::unique_ptr<server::KvoServer> startIn(const QString& dir, int port = 0) {
    auto options = test::demoServerOptions();
    options.dataDir = dir;
    options.port = port;
    auto s = std::make_unique<server::KvoServer>(options);
    s->start();
    return s;
}

QStringList vendorNames(server::KvoServer& s) {
    QStringList names;
    server::Statement st(s.db(), u"SELECT AddressBookName FROM AddressBook WHERE AddressBookType = ?"_s);
    st.bind(Vendors);
    while (st.next())
        names << st.text(0);
    return names;
}

// The event log's rows of one user, "operation" each, as an administrator reads them.
QStringList eventsOf(Client& c, const QString& adminId, const QString& user) {
    auto log = test::openPacket(c.erp.GetEventLog(adminId, QString()));
    QStringList out;
    for (log->First(); !log->Eof(); log->Next())
        if (log->FieldByName(u"EmployeeName"_s)->AsString() == user)
            out << log->FieldByName(u"Operation"_s)->AsString();
    return out;
}

bool isLoginError(const QString& fault) {
    return fault.startsWith(u"登录信息错误"_s);
}

// The server program itself on a data folder, as an administrator runs it: started, then
// stopped as the system stops it (SIGTERM) or killed.
class ServerProgram {
public:
    explicit ServerProgram(const QString& dir) {
        const QString accounts = dir + u"-accounts.txt"_s;
        QFile f(accounts);
        if (f.open(QIODevice::WriteOnly))
            f.write((dc::Admin + u'=' + test::AdminPassword + u'\n' + dc::ShopAssistant + u'=' +
                     test::ShopPassword + u'\n')
                        .toUtf8());
        f.close();
        m_p.start(test::binaryDir() + u"/kvo-server"_s,
                  {u"--data"_s, dir, u"--port"_s, u"0"_s, u"--no-push"_s, u"--history-days"_s, u"0"_s,
                   u"--accounts"_s, accounts});
        // "kvo-server: services on 127.0.0.1:PORT" once it serves.
        QByteArray said;
        while (!said.contains('\n') && m_p.waitForReadyRead(60000))
            said += m_p.readAllStandardOutput();
        const qsizetype at = said.indexOf("services on ");
        if (at >= 0)
            m_ip = QString::fromUtf8(said.mid(at + 12).split('\n').first().split(',').first()).trimmed();
    }
    ~ServerProgram() {
        if (m_p.state() != QProcess::NotRunning) kill();
    }
    QString ip() const { return m_ip; }
    QString errors() { return QString::fromUtf8(m_p.readAllStandardError()); }
    void stop() {
        m_p.terminate();
        m_p.waitForFinished(60000);
    }
    void kill() {
        m_p.kill();
        m_p.waitForFinished(60000);
    }

private:
    QProcess m_p;
    QString m_ip;
};

} // namespace

// The sessions kept in the folder come back only to the release that kept them, and only when
// no other release served the folder since: a sign-out, kick or new password there never reached
// them. Tried on the server program, stopped cleanly or killed, with what served the folder
// meanwhile: nothing; a release whose mark the store holds; a release that marks nothing (the
// one before this), seen in what it did to the database.
TEST(Durability, KeptSessionsComeBackOnlyIfNoOtherReleaseServedTheFolderSince) {
    const QString dir = test::makeTempDir() + u"/data"_s;
    const auto anotherMark = [&] {
        server::ServerDb store(dir + u"/kvo-sessions.sqlite"_s);
        store.exec(u"UPDATE StoreInfo SET Value = 'kvo-server 5.6.0.0 schema 60' WHERE Key = 'Release'"_s);
    };
    const auto unmarkedRelease = [&] {
        // It opens the database, starts (its statistics), takes a kick into the log, and closes.
        server::ServerDb db(dir + u"/kvo-server.sqlite"_s);
        db.execScript(u"PRAGMA analysis_limit = 400; ANALYZE StockIn; PRAGMA analysis_limit = 0"_s);
        server::accounts::RecordEvent(db, dc::CompanyCode, dc::Admin, u"登录"_s, u"强制 李明 下线"_s,
                                      u"设备：WINDOWS"_s);
    };
    struct Case {
        const char* what;
        bool killed;
        std::function<void()> meanwhile;
        bool comesBack;
    } cases[] = {
        {"stopped, nothing meanwhile", false, {}, true},
        {"killed, nothing meanwhile", true, {}, true},
        {"stopped, another release marked", false, anotherMark, false},
        {"killed, another release marked", true, anotherMark, false},
        {"stopped, an unmarked release", false, unmarkedRelease, false},
        {"killed, an unmarked release", true, unmarkedRelease, false},
    };
    auto program = std::make_unique<ServerProgram>(dir);
    ASSERT_FALSE(program->ip().isEmpty()) << program->errors().toStdString();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QString id;
        {
            IKvoSystemWeb system(program->ip());
            QDateTime when;
            system.Login(dc::CompanyCode, dc::ShopAssistant, test::ShopPassword, u"5.7.0.0"_s, u"WINDOWS"_s,
                         id, when);
        }
        k.killed ? program->kill() : program->stop();
        if (k.meanwhile) k.meanwhile();
        program = std::make_unique<ServerProgram>(dir);
        ASSERT_FALSE(program->ip().isEmpty()) << program->errors().toStdString();
        IKvoErpWeb erp(program->ip());
        const QString fault = faultText([&] { erp.GetDepot(id, QString()); });
        if (k.comesBack)
            EXPECT_EQ(fault, u"<no fault>"_s);
        else
            EXPECT_TRUE(isLoginError(fault)) << fault.toStdString();
    }
}

// Each save is answered only once it is synced: the disk as a power loss would leave it right
// after the answers holds every one of them, and the sign-in before them.
TEST(Durability, AnsweredWritesSurviveACrashOfTheMachine) {
    const QString live = test::makeTempDir() + u"/data"_s;
    const QString image = test::makeTempDir();
    QString id;
    QStringList saved;
    {
        test::MachineCrash disk(image);
        auto server = startIn(live);
        Client c(*server);
        id = c.login(dc::Admin, test::AdminPassword);
        const int syncsBefore = disk.syncs("kvo-server.sqlite-wal");
        for (int i = 1; i <= 4; ++i) {
            saved << u"断电前供货商%1"_s.arg(i);
            c.erp.SetAddressBook(id, Vendors, test::newVendor(saved.last()));
        }
        EXPECT_GE(disk.syncs("kvo-server.sqlite-wal") - syncsBefore, 4)
            << "a sync per answered save at least";
        disk.crash();
        server.reset();
    }
    auto server = startIn(image);
    const QStringList names = vendorNames(*server);
    for (const QString& name : saved)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    Client c(*server);
    EXPECT_TRUE(c.system.IsSa(id)) << "the session answered survives too";
    EXPECT_TRUE(eventsOf(c, id, dc::Admin).contains(u"登录系统"_s));
}

// The generated passwords are on disk before the company is: a start that cannot write them
// says why and creates nothing, and the next start creates the company with passwords that
// sign in.
TEST(Durability, AFirstStartThatCannotKeepThePasswordsCreatesNothing) {
    const QString dir = test::makeTempDir() + u"/data"_s;
    const QString accounts = dir + u"/demo-accounts.txt"_s;
    auto options = test::demoServerOptions();
    options.dataDir = dir;
    options.seedPasswords.remove(dc::Admin); // chosen by the server, as for a real first start
    server::FailFileWritesForTest(u"demo-accounts.txt"_s, ENOSPC);
    QString refusal = u"<started>"_s;
    try {
        server::KvoServer first(options);
    } catch (const EKvoError& e) {
        refusal = e.message();
    }
    server::FailFileWritesForTest(u"demo-accounts.txt"_s, 0);
    EXPECT_TRUE(refusal.contains(u"demo-accounts.txt"_s) && refusal.contains(u"磁盘空间不足"_s) &&
                refusal.contains(u"企业没有创建"_s))
        << refusal.toStdString();
    EXPECT_FALSE(QFile::exists(accounts));
    EXPECT_EQ(QDir(dir).entryList({u"*.tmp"_s}, QDir::Files | QDir::Hidden), QStringList());

    server::KvoServer second(options);
    second.start();
    QFile f(accounts);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString password;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(dc::Admin.toUtf8() + '='))
            password = QString::fromUtf8(line.mid(dc::Admin.size() + 1));
    ASSERT_FALSE(password.isEmpty());
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    Client c(second);
    EXPECT_TRUE(c.system.IsSa(c.login(dc::Admin, password)));
    EXPECT_FALSE(c.login(dc::ShopAssistant, test::ShopPassword).isEmpty());
}

// A server stopped and started again between a client's two calls: a clerk whose form was open
// saves it as if nothing happened, while every session ended before the restart stays ended, and
// the folder holds no login id.
TEST(Durability, SignedInClientsGoOnOverARestart) {
    const QString dir = test::makeTempDir() + u"/data"_s;
    auto server = startIn(dir);
    const int port = server->port();
    Client admin(*server);
    const QString adminId = admin.login(dc::Admin, test::AdminPassword);
    Client clerk(*server);
    const QString clerkId = clerk.login(dc::ShopAssistant, test::ShopPassword);
    // The clerk's new member, typed into the form opened before the restart.
    auto member = test::openPacket(clerk.erp.GetMember(clerkId, u"1 = 0"_s));
    member->Append();
    const QString memberId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    for (const auto& [field, value] : {std::pair{u"MemberId"_s, memberId},
                                       {u"Mobile"_s, u"13712345678"_s},
                                       {u"MemberName"_s, u"重启前的会员"_s},
                                       {u"NodeId"_s, dc::WalkNodeId},
                                       {u"State"_s, u"启用"_s}})
        member->FieldByName(field)->setAsString(value);
    member->Post();

    // Sessions ended before the restart in each way there is, each of a newcomer of its own.
    struct Case {
        const char* what;
        std::function<void(const QString& user, const QString& id)> end;
        QString id;
    } cases[] = {
        {"signed out", [&](const QString&, const QString& id) { admin.system.Logout(id); }},
        {"kicked", [&](const QString& user,
                       const QString&) { admin.system.KickOnlineUser(adminId, user, u"WINDOWS"_s); }},
        {"expired", [&](const QString&, const QString& id) { server->sessions().expire(id); }},
        {"disabled",
         [&](const QString& user, const QString&) {
             admin.erp.SetEmployee(adminId, dc::WalkNodeId, user, u"销售部"_s, QString(), QString(), false,
                                   true);
         }},
        {"disabled behind the services' back",
         [&](const QString& user, const QString&) {
             server->db().exec(u"UPDATE Employee SET Disabled = 1 WHERE EmployeeName = ?"_s, {user});
         }},
        {"idle past the limit", [](const QString&, const QString&) {}},
    };
    int n = 0;
    for (Case& k : cases) {
        const QString user = u"新员工%1"_s.arg(++n);
        admin.erp.SetEmployee(adminId, dc::WalkNodeId, user, u"销售部"_s, QString(), QString(), false, false);
        admin.system.ResetPassword(adminId, user, u"xy-pw-123"_s);
        k.id = admin.login(user, u"xy-pw-123"_s);
        k.end(user, k.id);
    }
    server.reset();

    // Nothing in the folder signs anyone in.
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        for (const QString& id : {adminId, clerkId})
            EXPECT_FALSE(content.contains(id.toUtf8())) << fi.fileName().toStdString();
    }
    // The last case's user has been away longer than a session lasts when the server comes back.
    {
        server::ServerDb store(dir + u"/kvo-sessions.sqlite"_s);
        const QString key = QString::fromLatin1(
            QCryptographicHash::hash(cases[std::size(cases) - 1].id.toUtf8(), QCryptographicHash::Sha256)
                .toHex());
        ASSERT_EQ(store.exec(u"UPDATE Session SET LastSeen = LastSeen - ? WHERE TokenHash = ?"_s,
                             {qint64(3) * 3600 * 1000, key}),
                  1);
    }

    server = startIn(dir, port);
    clerk.erp.SetMember(clerkId, PackVariant(member->Delta()));
    EXPECT_EQ(
        server->db().scalar(u"SELECT MemberName FROM Member WHERE MemberId = ?"_s, {memberId}).toString(),
        u"重启前的会员"_s);
    EXPECT_FALSE(test::openPacket(clerk.erp.GetMember(clerkId, u"MemberName = '重启前的会员'"_s))->IsEmpty());
    EXPECT_TRUE(admin.system.IsSa(adminId));
    for (const Case& k : cases)
        EXPECT_TRUE(isLoginError(faultText([&] { admin.erp.GetDepot(k.id, QString()); }))) << k.what;
    // Online are those whose sessions went on.
    auto online = test::openPacket(admin.system.GetOnlineUser(adminId));
    EXPECT_EQ(test::columnValues(*online, u"EmployeeName"_s).size(), 2);
}

// A sign-in and a sign-out while a bill is being written (the write lock held) are answered at
// once, and are on disk when answered: the machine dying before the bill is done loses neither.
TEST(Durability, SigningInAndOutWaitForNoWrite) {
    const QString live = test::makeTempDir() + u"/data"_s;
    const QString image = test::makeTempDir();
    QString clerkId, adminId;
    {
        test::MachineCrash disk(image);
        auto server = startIn(live);
        Client admin(*server);
        adminId = admin.login(dc::Admin, test::AdminPassword);
        const QString leaving = admin.login(dc::Assistant, test::AssistantPassword);
        std::unique_lock writing(server->writeMutex());
        auto answered = std::async(std::launch::async, [&] {
            Client c(*server);
            clerkId = c.login(dc::ShopAssistant, test::ShopPassword);
            c.system.Logout(leaving);
        });
        // The bound only keeps a server that waits from hanging the run.
        const bool atOnce = answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(atOnce) << "signing in or out waited for the write lock";
        if (atOnce) disk.crash();
        writing.unlock();
        answered.get();
        EXPECT_TRUE(admin.system.IsSa(adminId));
        EXPECT_TRUE(isLoginError(faultText([&] { admin.system.IsAssistant(leaving); })));
        EXPECT_TRUE(eventsOf(admin, adminId, dc::ShopAssistant).contains(u"登录系统"_s))
            << "the log read after the sign-in holds it";
        server.reset();
    }
    auto server = startIn(image);
    Client c(*server);
    EXPECT_FALSE(c.system.IsSa(clerkId));
    EXPECT_TRUE(eventsOf(c, adminId, dc::ShopAssistant).contains(u"登录系统"_s));
    EXPECT_TRUE(eventsOf(c, adminId, dc::Assistant).contains(u"退出系统"_s));
}
