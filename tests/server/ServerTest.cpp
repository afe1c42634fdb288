// The stand-in server over real SOAP and HTTP: sign-in, login ids, dispatch, filters and select
// lists, change sets, downloads.

#include "tests/server/DemoServerFixture.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/PasswordHash.h"
#include "tests/server/ServerClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

using namespace kvo;
using kvo::soap::ESoapError;
using kvo::soap::ESoapFault;
namespace dc = kvo::server::demo_company;

namespace {

using Client = test::ServerClient;
using test::faultText;

} // namespace

// Two sign-ins of one user give two different ids that both work afterwards, so the second login
// does not end the first session.
TEST(StandInServer, LoginIssuesRandomIdsAndRefusesWithTheServersText) {
    test::DemoServer server;
    Client c(*server);
    const QString a = c.login(dc::Admin, test::AdminPassword);
    const QString b = c.login(dc::Admin, test::AdminPassword);
    // The 4 that opens the third group and the 8, 9, A or B that opens the fourth are the version
    // and variant marks of a random UUID. Braces and upper-case hex are part of the form, so an id
    // in lower case fails.
    const QRegularExpression guid(
        u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$"_s);
    EXPECT_TRUE(guid.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
    EXPECT_TRUE(c.system.IsSa(a));
    EXPECT_TRUE(c.system.IsSa(b));

    // Disabling goes straight into the database, so the last case below signs in with a correct
    // password. Only that case gets the text about the disabled account; a wrong company, user or
    // password shares one text that does not tell which of them was wrong.
    server->db().exec(u"UPDATE Employee SET Disabled = 1 WHERE EmployeeName = ?"_s, {dc::SegAssistant});
    const QString refused = u"登录失败：企业编号、用户名或密码错误"_s;
    struct Case {
        QString company, user, password, message;
    } cases[] = {
        {dc::CompanyCode, dc::Admin, u"wrong"_s, refused},
        {dc::CompanyCode, dc::Admin, QString(), refused},
        {dc::CompanyCode, u"nobody"_s, test::AdminPassword, refused},
        {u"99999"_s, dc::Admin, test::AdminPassword, refused},
        {dc::CompanyCode, dc::SegAssistant, test::SegPassword, u"该用户已被禁用，不能登录"_s},
    };
    // faultText() gives "<no fault>" when a call succeeds, so a login that is wrongly accepted
    // fails this comparison too.
    for (const Case& k : cases)
        EXPECT_EQ(faultText([&] { c.login(k.user, k.password, k.company); }), k.message)
            << k.user.toStdString();
    // User names ignore case, as everywhere on the platform.
    EXPECT_FALSE(c.login(u"ADMIN"_s, test::AdminPassword).isEmpty());
}

// Calls on several connections, some writing: no connection reads through a mapping of the
// database file, which a write by one would make every other drop and make again (each call then
// faulting its pages in afresh while the others wait on the process's address space).
TEST(StandInServer, ConnectionsReadTheFileWithoutMappingIt) {
    auto options = test::demoServerOptions();
    options.dataDir = test::makeTempDir() + u"/data"_s;
    test::DemoServer server(options);
    // The kernel lists mapped files by their resolved path, so a symbolic link in the temp folder
    // has to be resolved or the count would be 0 for the wrong reason. This comes after the server
    // is built because canonicalPath() is empty for a folder that does not exist.
    const QString file = QDir(options.dataDir).canonicalPath() + u"/kvo-server.sqlite"_s;
    const auto mapped = [&] {
        QFile maps(u"/proc/self/maps"_s);
        EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
        int lines = 0;
        // The path ends its line in the maps list. Comparing the end keeps out neighbours whose
        // names go on after ".sqlite", such as the -shm file SQLite maps in WAL mode.
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.trimmed().endsWith(file.toUtf8())) ++lines;
        return lines;
    };
    {
        // Both leases last to the end of the block, so a and b are held at the same time while one
        // writes and the other reads.
        const server::DbPool::Lease a = server->pool().acquire();
        const server::DbPool::Lease b = server->pool().acquire();
        for (int round = 0; round < 3; ++round) {
            // Setting the name to itself is still a write to the file, yet leaves the data as it
            // was, so both counts below must agree in each round.
            a.db().exec(u"UPDATE Company SET CompanyName = CompanyName WHERE CompanyCode = ?"_s,
                        {dc::CompanyCode});
            EXPECT_EQ(b.db().scalar(u"SELECT COUNT(*) FROM Employee"_s).toInt(),
                      a.db().scalar(u"SELECT COUNT(*) FROM Employee"_s).toInt());
        }
        // Counted while both leases are still held, when a mapping made by either connection would
        // still show.
        EXPECT_EQ(mapped(), 0);
    }
    Client c(*server);
    c.login(dc::Admin, test::AdminPassword);
    EXPECT_EQ(mapped(), 0);
}

// Calls that write, from several clients, whatever connection each read its caller's session on,
// write through the pool's one writer: a read on another connection sees each write at once, and
// a write refused halfway takes back what it had done and leaves the writer to the next call.
TEST(StandInServer, WritesGoThroughOneConnectionSeenAtOnceAndTakenBackWhenRefused) {
    auto options = test::demoServerOptions();
    // A bound of 100 characters lets the short values below through and makes the later one of 200
    // characters the only save refused.
    options.limits.stores.personalCharsPerUser = 100;
    test::DemoServer server(options);
    Client a(*server), b(*server);
    const QString ia = a.login(dc::Admin, test::AdminPassword);
    const QString ib = b.login(dc::SegAssistant, test::SegPassword);
    // SQLite counts the rows changed per connection since it was opened, so a difference between
    // two readings shows that the writes went through this very connection. The lease ends with
    // the lambda, which gives the writer back before the next call needs it.
    const auto written = [&] {
        const server::DbPool::Lease w = server->pool().acquireWriter();
        return sqlite3_total_changes64(w.db().handle());
    };
    // A connection of the pool held here: the calls read on others, this one reads what they wrote.
    const server::DbPool::Lease reader = server->pool().acquire();
    // Reads with a statement of its own on the held connection, outside any explicit transaction,
    // so it starts from the latest commit and not from an older snapshot.
    const auto stored = [&](const QString& user) {
        return reader.db()
            .scalar(u"SELECT KeyValue FROM Personal WHERE CompanyCode = ? AND EmployeeName = ? AND "
                    "ApplicationName = 'Till' AND KeyName = 'Layout'"_s,
                    {dc::CompanyCode, user})
            .toString();
    };
    const qint64 before = written();
    a.erp.SetPersonal(ia, u"Till"_s, u"Layout"_s, u"one"_s);
    EXPECT_EQ(stored(dc::Admin), u"one"_s);
    b.erp.SetPersonal(ib, u"Till"_s, u"Layout"_s, u"two"_s);
    EXPECT_EQ(stored(dc::SegAssistant), u"two"_s);
    // Each save an insert through the writer (the first deletes nothing).
    EXPECT_EQ(written() - before, 2);
    // Over the caller's bound once its old value is deleted: refused, the old value back.
    EXPECT_EQ(faultText([&] { a.erp.SetPersonal(ia, u"Till"_s, u"Layout"_s, QString(200, u'x')); }),
              u"个人设置太多，每个用户最多保存 2000 项、100 个字符"_s);
    // The old value is deleted before the bound is checked, so finding "one" here shows that the
    // refusal rolled back the delete as well and did not just skip the insert.
    EXPECT_EQ(stored(dc::Admin), u"one"_s);
    // The next save comes from the other client right after the refusal. A transaction left open
    // on the writer would keep this value from being seen by the reader.
    b.erp.SetPersonal(ib, u"Till"_s, u"Layout"_s, u"three"_s);
    EXPECT_EQ(stored(dc::SegAssistant), u"three"_s);
    EXPECT_EQ(stored(dc::Admin), u"one"_s);
}

TEST(StandInServer, PasswordsAreKeptOnlyAsSaltedHashes) {
    test::DemoServer server;
    const QString stored =
        server->db()
            .scalar(u"SELECT PasswordHash FROM Employee WHERE EmployeeName = ?"_s, {dc::Admin})
            .toString();
    EXPECT_TRUE(stored.startsWith(u"pbkdf2-sha256$")) << stored.toStdString();
    EXPECT_FALSE(stored.contains(test::AdminPassword));
    EXPECT_TRUE(server::VerifyPassword(test::AdminPassword, stored));
    EXPECT_FALSE(server::VerifyPassword(test::AdminPassword + u'x', stored));
    // Password and rounds are the same, so only a fresh salt for each hash can make the two texts
    // differ.
    EXPECT_NE(server::HashPassword(u"same"_s, 1000), server::HashPassword(u"same"_s, 1000));
    // The empty password is tried against an empty stored text, one with unreadable parts and one
    // without the scheme. None may match, so an employee row without a usable hash cannot be
    // signed in to with an empty password.
    for (const QString& bad : {QString(), u"pbkdf2-sha256$x$y$z"_s, u"plain"_s})
        EXPECT_FALSE(server::VerifyPassword(QString(), bad));
    // A hash stored earlier keeps verifying: the published PBKDF2-HMAC-SHA256 answers for
    // "password" salted "salt" (non-ASCII passwords go in as UTF-8).
    const auto stored64 = [](int rounds, const char* salt, const char* hex) {
        // Builds the stored form: scheme, rounds, salt and hash parted by dollar signs, the last
        // two in Base64. With 1 round and the salt "salt" the text begins
        // "pbkdf2-sha256$1$c2FsdA==$". A change of this form would make hashes already stored fail
        // to verify.
        return u"pbkdf2-sha256$%1$%2$%3"_s.arg(rounds).arg(
            QString::fromLatin1(QByteArray(salt).toBase64()),
            QString::fromLatin1(QByteArray::fromHex(hex).toBase64()));
    };
    const QString once =
        stored64(1, "salt", "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    // Together with the single round above, this shows that the number of rounds is taken from the
    // stored text, so hashes made with different counts verify side by side.
    const QString many =
        stored64(4096, "salt", "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    EXPECT_TRUE(server::VerifyPassword(u"password"_s, once));
    EXPECT_TRUE(server::VerifyPassword(u"password"_s, many));
    EXPECT_FALSE(server::VerifyPassword(u"Password"_s, many));
    EXPECT_TRUE(server::VerifyPassword(
        u"店长密码"_s,
        stored64(1000, "salt", "92e04c3e72105d6c82e7985f5b8bcad98e97db6aafebe82a5061ac5d0153dc32")));
    // No seeded password is stored in the clear (the demo account's lives apart, by design).
    const QStringList passwords{test::AdminPassword, test::AssistantPassword, test::ShopPassword,
                                test::SegPassword};
    // Walks every employee row and looks for each password anywhere inside the text, not just for
    // a text equal to it.
    server::Statement st(server->db(), u"SELECT PasswordHash FROM Employee"_s);
    while (st.next())
        for (const QString& pw : passwords)
            EXPECT_FALSE(st.text(0).contains(pw));
}

TEST(StandInServer, UnknownLapsedAndEndedLoginIdsAreRefused) {
    test::DemoServer server;
    Client c(*server);
    // The id has the right form but was never issued. Only the start of the fault text is
    // compared, so the rest of it may vary.
    EXPECT_TRUE(faultText([&] {
                    c.system.IsSa(u"{00000000-0000-0000-0000-000000000000}"_s);
                }).startsWith(u"登录信息错误"));
    const QString id = c.login(dc::ShopAssistant, test::ShopPassword);
    EXPECT_FALSE(c.system.IsSa(id));
    // The call before answered false without a fault, so the id was good until here. Expiring it
    // by hand spares the test the wait for a real lapse.
    server->sessions().expire(id);
    EXPECT_TRUE(faultText([&] { c.system.GetCompanyName(id); }).startsWith(u"登录信息错误"));

    const QString other = c.login(dc::ShopAssistant, test::ShopPassword);
    c.system.Logout(other);
    // The logout went to the system service and the refused call goes to the ERP service: both
    // look up the same sessions.
    EXPECT_TRUE(faultText([&] { c.erp.GetEmployee(other, QString()); }).startsWith(u"登录信息错误"));
}

TEST(StandInServer, LoginFactsAndCallOrderAreRecorded) {
    test::DemoServer server;
    Client c(*server);
    // Emptied before the login, so that the list compared below starts with it.
    server->clearCallLog();
    const QString id = c.login(dc::Assistant, test::AssistantPassword);
    EXPECT_TRUE(c.system.IsAssistant(id));
    EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName);
    EXPECT_TRUE(c.system.IsB2BEnabled(id));
    // Each entry is the service and the method, in the order of the calls. The comparison comes
    // before GetDemoAccount, since a further call could add to the log.
    EXPECT_EQ(server->callLog(),
              (QStringList{u"IKvoSystemWeb.Login"_s, u"IKvoSystemWeb.IsAssistant"_s,
                           u"IKvoSystemWeb.GetCompanyName"_s, u"IKvoSystemWeb.IsB2BEnabled"_s}));
    QString company, user, password;
    // Takes no login id, so a client can ask for the account before anyone is signed in; the three
    // values must then work as a login as they are.
    c.system.GetDemoAccount(company, user, password);
    EXPECT_EQ(user, dc::ShopAssistant);
    EXPECT_FALSE(c.login(user, password, company).isEmpty());
}

TEST(StandInServer, DispatchFailuresAreFaultsWithStatus500) {
    test::DemoServer server;
    // Handed straight to the dispatcher without a connection, which shows the status and body as
    // they are before any client turns them into an exception.
    const auto a = server->handle(u"\"urn:Nothing-INothing#X\""_s, QString(), QByteArray("<x/>"), QString());
    EXPECT_EQ(a.status, 500);
    EXPECT_TRUE(a.body.contains("Fault"));
    // Through the client: a method the service does not have.
    soap::SoapClient raw(soap::ErpWebService.url(server->serverIp()), soap::ErpWebService.nameSpace());
    try {
        // The client turns the fault into ESoapFault. FAIL() on the next line is reached only when
        // the call wrongly returns.
        raw.call(u"NoSuchMethod", {});
        FAIL();
    } catch (const ESoapFault& e) {
        EXPECT_TRUE(e.message().contains(u"NoSuchMethod"));
    }
    // A parameter missing from the call.
    soap::SoapClient sys(soap::SystemWebService.url(server->serverIp()), soap::SystemWebService.nameSpace());
    try {
        // The missing LoginId ends in the same text as an unknown one, so a client handles both
        // cases alike.
        sys.call(u"IsSa", {});
        FAIL();
    } catch (const ESoapFault& e) {
        EXPECT_TRUE(e.message().startsWith(u"登录信息错误")) << e.what();
    }
}

// A client on this machine gets its packets unpacked (no link to spare bytes on), one elsewhere
// gets them packed; both read the same rows.
TEST(StandInServer, PacketsArePackedOnlyForClientsElsewhere) {
    server::ServerOptions withStock = test::demoServerOptions();
    // The 30 days of history give the stock list enough rows to pass the size checked at the end
    // of the loop.
    withStock.demoHistoryDays = 30;
    test::DemoServer server(withStock);
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);
    const QByteArray request =
        QByteArray::fromStdString(test::soapRequest(soap::ErpWebService, u"GetInStock"_s,
                                                    {{u"LoginId"_s, soap::toSoap(id)},
                                                     {u"Filter"_s, soap::toSoap(QString())},
                                                     {u"SelectFields"_s, soap::toSoap(QString())}}));
    QByteArray rows;
    // Besides the two loopback forms, an IPv4 address can arrive mapped into IPv6. The last entry
    // has the same "::ffff:" prefix as the third but is not local, so the prefix alone must not
    // decide.
    for (const auto& [peer, local] : {std::pair{u"127.0.0.1"_s, true},
                                      {u"::1"_s, true},
                                      {u"::ffff:127.0.0.1"_s, true},
                                      {u"192.168.1.20"_s, false},
                                      {u"::ffff:10.0.0.7"_s, false}}) {
        // Called directly because the peer address can then be chosen; the request bytes are the
        // same for each peer, so a difference in the answer comes from the address alone.
        const auto a = server->handle(u"\"%1#GetInStock\""_s.arg(soap::ErpWebService.nameSpace()),
                                      soap::ErpWebService.urlPath(), request, peer);
        ASSERT_EQ(a.status, 200) << peer.toStdString();
        const QByteArray packed =
            soap::parseResponse(a.body.constData(), size_t(a.body.size())).result()->bytes;
        ASSERT_GT(packed.size(), 3);
        // Two bytes of zlib header come first, then the first deflate block, whose bits 1 and 2
        // give its type: 00 means stored. A byte of 0x01 gives 0 under the mask, one of 0x05 gives
        // 4, a compressed block.
        EXPECT_EQ((packed[2] & 0x06) == 0, local) << peer.toStdString(); // the first block stored
        const QByteArray unpacked = DecompressBytes(packed);
        EXPECT_GT(unpacked.size(), 8192) << "large enough to be packed";
        // The first peer's rows become the yardstick for the others, so packing may change the
        // bytes sent but never the data.
        if (rows.isEmpty()) rows = unpacked;
        EXPECT_EQ(unpacked, rows) << peer.toStdString();
    }
}

TEST(StandInServer, HostileFiltersAreRefusedOrTreatedAsValues) {
    test::DemoServer server;
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);
    const QString shops = u"下属门店"_s;
    // Sends the filter through the real call and counts the rows in the packet that comes back; a
    // refused filter leaves as ESoapFault.
    auto rows = [&](const QString& filter) {
        return test::openPacket(c.erp.GetAddressBook(id, shops, filter, QString()))->RecordCount();
    };
    server::ServerDb& db = server->db();
    const int partners = db.scalar(u"SELECT COUNT(*) FROM AddressBook"_s).toInt();
    // A doubled quote inside a literal stands for one quote, so the second filter is a single odd
    // name that matches no shop: 0 rows, not a refusal. The counts follow from three shops: one is
    // 总部, two end in 店, and two are 启用, which leaves 1 once 总部 is taken out.
    struct Case {
        const char16_t* filter;
        int rows; // -1: refused
    } cases[] = {
        {u"(AddressBookName = '总部')", 1},
        {u"(AddressBookName = 'x'' OR ''1''=''1')", 0},
        {u"(AddressBookName = '总部'); DELETE FROM AddressBook; --", -1},
        {u"(AddressBookName = '总部') -- ", -1},
        {u"/* x */ (State = '启用')", -1},
        {u"(State = '启用') OR 1=1) --", -1},
        {u"(NoSuchField = 1)", -1},
        {u"(CompanyCode <> '')", -1},
        {u"(AddressBookName LIKE '%''; DROP TABLE Employee; --%')", 0},
        {u"(AddressBookName LIKE '%店')", 2},
        {u"(State = '启用') and (AddressBookName <> '总部')", 1},
    };
    for (const Case& k : cases) {
        const QString filter = QString::fromUtf16(k.filter);
        if (k.rows < 0)
            EXPECT_THROW(rows(filter), ESoapFault) << filter.toStdString();
        else
            EXPECT_EQ(rows(filter), k.rows) << filter.toStdString();
    }
    // Employees: the password hash is no field of the answer, so no filter can reach it.
    EXPECT_THROW(test::openPacket(c.erp.GetEmployee(id, u"(PasswordHash LIKE 'pbkdf2%')"_s)), ESoapFault);
    // The list of fields is held to the same rule as the filter: one bad entry refuses the whole
    // call, although State alone is a valid field.
    EXPECT_THROW(
        test::openPacket(c.erp.GetAddressBook(id, shops, QString(), u"State;DROP TABLE AddressBook"_s)),
        ESoapFault);

    // Everything is still there.
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM AddressBook"_s).toInt(), partners);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM Employee"_s).toInt(), 4);
    // No filter gives all three shops, so the refused calls took nothing away.
    EXPECT_EQ(rows(QString()), 3);
}

TEST(StandInServer, SelectListsBecomeGroupedQueries) {
    test::DemoServer server;
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);
    auto cds =
        test::openPacket(c.erp.GetAddressBook(id, u"下属门店"_s, QString(), u"State,Count(AddressBookId)"_s));
    // One field for each entry of the list. The count keeps the name of the field it counts, which
    // is why it is read by position below.
    ASSERT_EQ(cds->FieldCount(), 2);
    EXPECT_EQ(cds->Fields()->Fields(1)->FieldName(), u"AddressBookId"_s);
    QMap<QString, int> counts;
    for (cds->First(); !cds->Eof(); cds->Next())
        counts[cds->FieldByName(u"State"_s)->AsString()] = cds->Fields()->Fields(1)->AsInteger();
    EXPECT_EQ(counts, (QMap<QString, int>{{u"启用"_s, 2}, {u"禁用"_s, 1}}));
}

TEST(StandInServer, EmployeeListHidesSecretsAndOtherCompanies) {
    test::DemoServer server;
    server::ServerDb& db = server->db();
    db.exec(u"INSERT INTO Company (CompanyCode, CompanyName) VALUES ('20000', '别家公司')"_s);
    // This employee is on the same node id as the demo company's root, so the node cannot keep the
    // two companies apart; the company code has to.
    db.exec(u"INSERT INTO Employee (CompanyCode, EmployeeName, NodeId, IsSa, PasswordHash) "
            "VALUES ('20000', 'other', ?, 1, ?)"_s,
            {dc::RootNodeId, server::HashPassword(u"other-pw"_s, 1000)});
    Client c(*server);
    const QString id = c.login(dc::ShopAssistant, test::ShopPassword);
    auto cds = test::openPacket(c.erp.GetEmployee(id, QString()));
    EXPECT_EQ(test::columnValues(*cds, u"EmployeeName"_s).size(), 4);
    // FindField() answers null for a field that is absent, where FieldByName() would raise an
    // error.
    for (const char* hidden : {"PasswordHash", "CompanyCode", "Hidden", "MoreNodeId"})
        EXPECT_EQ(cds->FindField(QString::fromLatin1(hidden)), nullptr) << hidden;
    ASSERT_TRUE(cds->Locate(u"EmployeeName"_s, dc::ShopAssistant));
    EXPECT_EQ(cds->FieldByName(u"NodeName"_s)->AsString(), dc::WalkNodeName);
    // Without pfInUpdate a changed node name is not written back as a column of the employee,
    // while the key flag on EmployeeName marks the field that finds the row.
    EXPECT_FALSE(cds->FieldByName(u"NodeName"_s)->ProviderFlags().testFlag(pfInUpdate));
    EXPECT_TRUE(cds->FieldByName(u"EmployeeName"_s)->ProviderFlags().testFlag(pfInKey));

    // The other company's administrator sees only his own company.
    const QString otherId = c.login(u"other"_s, u"other-pw"_s, u"20000"_s);
    EXPECT_EQ(test::columnValues(*test::openPacket(c.erp.GetEmployee(otherId, QString())), u"EmployeeName"_s),
              QStringList{u"other"_s});
}

TEST(StandInServer, ChangeSetsApplyByKeyAndAreRefusedWholeOnConflict) {
    test::DemoServer server;
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);
    const QString shops = u"下属门店"_s;

    // Both copies are read before anything is saved, so each holds the same old values. The save
    // from a then makes b's copy stale.
    auto a = test::openPacket(c.erp.GetAddressBook(id, shops, QString(), QString()));
    auto b = test::openPacket(c.erp.GetAddressBook(id, shops, QString(), QString()));

    // A changes the walking street shop's phone and adds a shop; the server numbers it.
    ASSERT_TRUE(a->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    a->Edit();
    a->FieldByName(u"Tel"_s)->setAsString(u"0755-1234"_s);
    a->Post();
    a->Append();
    a->FieldByName(u"AddressBookId"_s)->setAsString(u"{0F0F0F0F-0000-4000-8000-000000000009}"_s);
    a->FieldByName(u"AddressBookType"_s)->setAsString(shops);
    a->FieldByName(u"AddressBookName"_s)->setAsString(u"华强北店"_s);
    a->FieldByName(u"State"_s)->setAsString(u"启用"_s);
    a->Post();
    // The answer is the code the server gave to the new shop: the next one after the three that
    // exist.
    EXPECT_EQ(c.erp.SetAddressBook(id, shops, PackVariant(a->Delta())), u"0004"_s);
    // Folds the saved changes into the data, so the next Delta() holds only what is edited after
    // this. Without it the change sets sent further down would carry the insert of 华强北店 again.
    a->MergeChangeLog();

    auto now =
        test::openPacket(c.erp.GetAddressBook(id, shops, u"(AddressBookName = '华强北店')"_s, QString()));
    ASSERT_EQ(now->RecordCount(), 1);
    EXPECT_EQ(now->FieldByName(u"AddressBookCode"_s)->AsString(), u"0004"_s);

    // B read before A saved: its insert and its stale change are refused together.
    b->Append();
    b->FieldByName(u"AddressBookId"_s)->setAsString(u"{0F0F0F0F-0000-4000-8000-00000000000A}"_s);
    b->FieldByName(u"AddressBookType"_s)->setAsString(shops);
    b->FieldByName(u"AddressBookName"_s)->setAsString(u"东门店"_s);
    b->FieldByName(u"State"_s)->setAsString(u"启用"_s);
    b->Post();
    ASSERT_TRUE(b->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    b->Edit();
    // Note is a field that a never touched. The change is refused all the same, so a conflict
    // concerns the row as it was read and not just the field being set.
    b->FieldByName(u"Note"_s)->setAsString(u"stale"_s);
    b->Post();
    EXPECT_TRUE(
        faultText([&] { c.erp.SetAddressBook(id, shops, PackVariant(b->Delta())); }).contains(u"其他用户"));
    // Three shops from the start and the one a added make 4; a fifth would mean that b's insert
    // went in although its other change was refused.
    EXPECT_EQ(test::openPacket(c.erp.GetAddressBook(id, shops, QString(), QString()))->RecordCount(), 4);
    EXPECT_EQ(
        server->db().scalar(u"SELECT Note FROM AddressBook WHERE AddressBookId = ?"_s, {dc::WalkNodeId}),
        QVariant());

    // A change set sent under another kind cannot touch shops.
    ASSERT_TRUE(a->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    // One edit serves three calls: refused under the wrong kind, refused for the wrong user, then
    // accepted for the administrator under the right kind. The last shows that the change itself
    // was good. It returns an empty text, as no new row needed a number.
    a->Edit();
    a->FieldByName(u"Note"_s)->setAsString(u"as vendor"_s);
    a->Post();
    EXPECT_THROW(c.erp.SetAddressBook(id, u"上游供货商"_s, PackVariant(a->Delta())), ESoapFault);

    // Shops are the administrators' business.
    const QString shopUser = c.login(dc::ShopAssistant, test::ShopPassword);
    EXPECT_EQ(faultText([&] { c.erp.SetAddressBook(shopUser, shops, PackVariant(a->Delta())); }),
              u"登录用户不是管理员或者辅助管理员"_s);
    EXPECT_EQ(c.erp.SetAddressBook(id, shops, PackVariant(a->Delta())), QString());
}

TEST(StandInServer, DownloadsStayInsideTheDownloadFolder) {
    const QString dir = test::makeTempDir();
    auto options = test::demoServerOptions();
    options.dataDir = dir;
    test::DemoServer server(options);
    QDir(dir).mkpath(u"download"_s);
    QFile f(QDir(dir).filePath(u"download/采购入库单.xls"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("sheet bytes");
    f.close();
    // The file really exists one level above the download folder, so "../secret.txt" is refused
    // for where it points and not because nothing is there.
    QFile secret(QDir(dir).filePath(u"secret.txt"_s));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("x");
    secret.close();

    IKvoSystemWeb system(server->serverIp());
    EXPECT_EQ(UnpackVariant(system.GetDownloadFileBlob(u"采购入库单.xls"_s)).toByteArray(),
              QByteArray("sheet bytes"));
    // The names cover a step up, an absolute path, a backslash as separator, a plain name without
    // a file and an empty name. All end in a fault, never in an empty blob.
    for (const char* bad : {"../secret.txt", "..", "/etc/passwd", "sub\\x", "nothere.xls", ""})
        EXPECT_THROW(system.GetDownloadFileBlob(QString::fromUtf8(bad)), ESoapFault) << bad;
    EXPECT_TRUE(system.GetDownloadPath().endsWith(u"/download/"));
}

TEST(StandInServer, PushChannelListensBesideTheServicesAndKnowsTheLogins) {
    auto options = test::demoServerOptions();
    options.pushChannel = true;
    test::DemoServer server(options);
    ASSERT_NE(server->pushHub(), nullptr);
    // Integer division drops the last digit and 9 takes its place: a service port of 8123 gives
    // 8129. Clients can work out the channel port from the service port this way.
    EXPECT_EQ(server->pushPort(), server->port() / 10 * 10 + 9);
    Client c(*server);
    const QString id = c.login(dc::ShopAssistant, test::ShopPassword);

    httplib::Client push("127.0.0.1", server->pushPort());
    const std::string open = "/datasnap/rest/DSAdmin/%22ConsumeClientChannel%22/kvo/m1/cb1/10000/t/";
    // The channel's basic authentication takes the company code and user joined by a dot as the
    // name, and the login id as the password.
    const auto user = (dc::CompanyCode + u'.' + dc::ShopAssistant).toStdString();
    push.set_basic_auth(user.c_str(), "{00000000-0000-0000-0000-000000000000}");
    auto refused = push.Post(open.c_str(), "null", "text/plain;charset=UTF-8");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    // Only the password changes between the two posts, so the 401 came from the unknown login id
    // and not from the path or the user name.
    push.set_basic_auth(user.c_str(), id.toStdString().c_str());
    auto opened = push.Post(open.c_str(), "null", "text/plain;charset=UTF-8");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 200);
    EXPECT_NE(opened->body.find("created"), std::string::npos) << opened->body;
}

// A second server on a port one already serves must not start beside it (clients would be split
// across two databases): with and without the push channel, it refuses, naming the port.
TEST(StandInServer, ASecondServerOnAServedPortRefusesToStart) {
    for (const bool withPush : {false, true}) {
        auto options = test::demoServerOptions();
        options.pushChannel = withPush;
        test::DemoServer first(options);
        // The port is read from the running first server, so the second is aimed at exactly the
        // one in use.
        options.port = first->port();
        server::KvoServer second(options);
        QString refusal;
        // If start() returned without an error, refusal would stay empty and the comparison of the
        // text below would fail.
        try {
            second.start();
        } catch (const EKvoError& e) {
            refusal = e.message();
        }
        EXPECT_FALSE(second.isRunning()) << withPush;
        EXPECT_EQ(refusal, u"端口已被占用：127.0.0.1:%1"_s.arg(first->port())) << withPush;
        // The first one still answers.
        Client c(*first);
        EXPECT_FALSE(c.login(dc::Admin, test::AdminPassword).isEmpty());
    }
}

// Every bill type whose lines come from a sheet has its sample: the line titles its import reads,
// a family's own titles where its lines have them, and the marks an opening bill's rows carry.
TEST(StandInServer, EveryBillTypeThatImportsLinesHasItsSampleSheet) {
    auto options = test::demoServerOptions();
    // A new path into which the test puts no file, so the sheets fetched below do not come from
    // the test.
    options.downloadDir = test::makeTempDir() + u"/published"_s;
    test::DemoServer server(options);
    IKvoSystemWeb system(server->serverIp());
    const struct {
        const char* bill;
        const char* titles; // in the first row, in this order (others may lie between)
        const char* second; // a cell of the second row; "" none
    } cases[] = {
        {"零售出库单", "商品编码,唯一码,数量,单价", ""},
        {"零售退货入库单", "商品编码,唯一码,数量", ""},
        {"增值服务销售单", "服务编码,数量,单价", ""},
        {"增值服务退货单", "服务编码,数量", ""},
        {"内部转仓单", "商品编码,唯一码,数量", ""},
        {"外部调拨单", "商品编码,唯一码,数量", ""},
        {"唯一码调整单", "商品编码", ""},
        {"采购订单", "商品编码,数量,单价", ""},
        {"批发订单", "商品编码,数量,单价", ""},
        {"调拨订单", "商品编码,数量", ""},
        {"零售订单", "商品编码,数量,单价", ""},
        {"应收初始化单", "往来单位", "<明细.往来单位>"},
        {"应付初始化单", "往来单位", "<明细.往来单位>"},
        {"银行初始化单", "银行账户", "<明细.银行账户>"},
        {"礼品兑换出库单", "商品编码,数量", ""},
        {"礼品兑换订单", "商品编码,数量", ""},
        {"渠道出库单", "商品编码,数量", ""},
        {"渠道退货入库单", "商品编码,数量", ""},
        {"采购入库单", "商品编码,唯一码,数量,单价", ""},
        {"库存初始化单", "商品编码", "<明细.商品编码>"},
    };
    // The lazy match stops at the nearest closing tag; a greedy one would swallow all rows as one.
    // The dot does not match a line break, so a row is found only when it stands on one line.
    static const QRegularExpression row(u"<Row>(.*?)</Row>"_s);
    static const QRegularExpression cell(u"<Data ss:Type=\"String\">(.*?)</Data>"_s);
    for (const auto& c : cases) {
        const QString bill = QString::fromUtf8(c.bill);
        SCOPED_TRACE(c.bill);
        QByteArray sheet;
        // A missing sheet is reported with its fault text and leaves the bytes empty, so the check
        // for rows below then ends the test before rows[0] is read.
        EXPECT_EQ(test::faultText([&] {
                      sheet = UnpackVariant(system.GetDownloadFileBlob(bill + u".xls"_s)).toByteArray();
                  }),
                  u"<no fault>"_s);
        QList<QStringList> rows;
        for (auto r = row.globalMatch(QString::fromUtf8(sheet)); r.hasNext();) {
            const QString text = r.next().captured(1);
            QStringList cells;
            // The ampersand is restored last: "&amp;lt;" must become the text "&lt;", but done
            // first it would go on to become "<".
            for (auto m = cell.globalMatch(text); m.hasNext();)
                cells << m.next()
                             .captured(1)
                             .replace(u"&lt;"_s, u"<"_s)
                             .replace(u"&gt;"_s, u">"_s)
                             .replace(u"&amp;"_s, u"&"_s);
            rows << cells;
        }
        ASSERT_FALSE(rows.isEmpty());
        qsizetype from = 0;
        // Each search starts behind the title found before, which enforces the order but allows
        // others between. For 商品编码,数量,单价 in a row of 商品编码,唯一码,数量,单价 the finds are 0, 2 and 3. A
        // title not found gives -1 and sends the next search back to the start.
        for (const QString& title : QString::fromUtf8(c.titles).split(u',')) {
            const qsizetype at = rows[0].indexOf(title, from);
            EXPECT_GE(at, 0) << title.toStdString() << " in " << rows[0].join(u',').toStdString();
            from = at + 1;
        }
        // No id, no figure the server keeps, never the same title twice.
        for (const QString& t : rows[0])
            EXPECT_EQ(rows[0].count(t), 1) << t.toStdString();
        // An empty text starts with its terminating zero, so bill types without a mark skip the
        // check of the second row.
        if (*c.second) {
            ASSERT_GE(rows.size(), 2);
            EXPECT_TRUE(rows[1].contains(QString::fromUtf8(c.second))) << rows[1].join(u',').toStdString();
        }
    }
}
