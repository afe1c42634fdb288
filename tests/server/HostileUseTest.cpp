// The stand-in server under hostile use, over real SOAP and HTTP on 127.0.0.1: oversized
// filters, ended accounts, packet bombs, unchecked change sets, slow connections, greedy push
// channels, password guessing and malformed requests.

#include "tests/server/DemoServerFixture.h"

#include "server/PushHub.h"
#include "tests/server/ServerClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
using kvo::soap::ESoapFault;
namespace dc = kvo::server::demo_company;

namespace {

using Client = test::ServerClient;
using test::faultText;

// "(EmployeeName = 'x0') or (EmployeeName = 'x1') or …", n conditions.
QString orList(int n, const QStringList& alsoNames = {}) {
    QStringList terms;
    terms.reserve(n + alsoNames.size());
    for (int i = 0; i < n; ++i)
        terms << u"(EmployeeName = 'x%1')"_s.arg(i);
    for (const QString& name : alsoNames)
        terms << u"(EmployeeName = '%1')"_s.arg(name);
    return terms.join(u" or "_s);
}

bool looksLikeSql(const QString& text) {
    for (const char* word : {"SELECT", "FROM", "WHERE", "INSERT", "COLLATE", "\""})
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
}

} // namespace

TEST(HostileUse, LongFiltersAreAnsweredOrRefusedClearlyAndNeverShowSql) {
    test::DemoServer server;
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);

    // 3,000 conditions: far beyond SQLite's bound on expression depth, still answered.
    const QStringList everybody = dc::Users();
    auto cds = test::openPacket(c.erp.GetEmployee(id, orList(3000, everybody)));
    EXPECT_EQ(cds->RecordCount(), everybody.size());

    // 100,000 conditions (2 MB) are refused at once, in words, while others keep being served.
    const QString huge = orList(100000);
    std::atomic<bool> done = false;
    QString refusal;
    std::thread hostile([&] {
        Client h(*server);
        refusal = faultText([&] { h.erp.GetEmployee(id, huge); });
        done = true;
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName);
    hostile.join();
    EXPECT_TRUE(refusal.startsWith(u"过滤条件错误：条件太长"_s)) << refusal.toStdString();

    // Below the length bound but beyond the bound on conditions; then beyond what SQLite binds.
    struct Case {
        server::ServerLimits limits;
        int terms;
        QString message;
    } cases[] = {
        {{.maxFilterTerms = 100},
         101,
         u"过滤条件错误（第 %1 个字符）：条件太多，最多 100 个"_s.arg(orList(100).size() + 6)},
        {{.maxFilterTerms = 3000, .maxSqlParameters = 2000}, 2500, u"过滤条件太复杂，请减少条件的数量"_s},
    };
    for (const Case& k : cases) {
        auto options = test::demoServerOptions();
        options.limits = k.limits;
        test::DemoServer limited(options);
        Client l(*limited);
        const QString lid = l.login(dc::Admin, test::AdminPassword);
        const QString text = faultText([&] { l.erp.GetEmployee(lid, orList(k.terms)); });
        EXPECT_EQ(text, k.message);
        EXPECT_FALSE(looksLikeSql(text)) << text.toStdString();
    }

    // A failing statement tells its kind of failure, not its text: a partner added twice.
    const QString shops = u"下属门店"_s;
    auto book = test::openPacket(c.erp.GetAddressBook(id, shops, QString(), QString()));
    book->Append();
    book->FieldByName(u"AddressBookId"_s)->setAsString(dc::WalkNodeId);
    book->FieldByName(u"AddressBookName"_s)->setAsString(u"重复的门店"_s);
    book->FieldByName(u"State"_s)->setAsString(u"启用"_s);
    book->Post();
    const QString duplicate = faultText([&] { c.erp.SetAddressBook(id, shops, PackVariant(book->Delta())); });
    EXPECT_TRUE(duplicate.startsWith(u"数据库错误：数据重复"_s)) << duplicate.toStdString();
    EXPECT_FALSE(duplicate.contains(u"INSERT"_s)) << duplicate.toStdString();
}

TEST(HostileUse, DisabledDeletedOrKickedEmployeesLoseTheirSessionsAndChannels) {
    struct Case {
        const char* what;
        std::function<void(Client& admin, const QString& adminId, server::KvoServer& s)> end;
    } cases[] = {
        {"disabled",
         [](Client& a, const QString& id, server::KvoServer&) {
             a.erp.SetEmployee(id, dc::WalkNodeId, dc::ShopAssistant, QString(), QString(), QString(), false,
                               true);
         }},
        {"deleted", [](Client& a, const QString& id,
                       server::KvoServer&) { a.erp.DeleteEmployee(id, dc::ShopAssistant); }},
        {"kicked",
         [](Client&, const QString& id, server::KvoServer& s) {
             soap::SoapClient sys(soap::SystemWebService.url(s.serverIp()),
                                  soap::SystemWebService.nameSpace());
             sys.call(u"KickOnlineUser", {{u"LoginId"_s, soap::toSoap(id)},
                                          {u"KickEmployeeName"_s, soap::toSoap(dc::ShopAssistant)},
                                          {u"Device"_s, soap::toSoap(u"WINDOWS")}});
         }},
        // Changed behind the services' back: the next call still notices.
        {"disabled in the database",
         [](Client&, const QString&, server::KvoServer& s) {
             s.db().exec(u"UPDATE Employee SET Disabled = 1 WHERE EmployeeName = ?"_s, {dc::ShopAssistant});
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto options = test::demoServerOptions();
        options.pushChannel = true;
        test::DemoServer server(options);
        Client admin(*server);
        Client user(*server);
        const QString adminId = admin.login(dc::Admin, test::AdminPassword);
        const QString id = user.login(dc::ShopAssistant, test::ShopPassword);
        test::PushPoller channel(*server, dc::ShopAssistant, id);
        ASSERT_EQ(channel.open().status, 200);
        test::RawAnswer waiting;
        std::thread poll([&] { waiting = channel.poll(); });
        while (server->pushHub()->WaitingPolls() == 0)
            std::this_thread::yield();

        k.end(admin, adminId, *server);

        const QString refused = u"登录信息错误"_s;
        soap::SoapClient crm(soap::CrmWebService.url(server->serverIp()), soap::CrmWebService.nameSpace());
        const std::function<void()> calls[] = {
            [&] { user.erp.GetEmployee(id, QString()); },
            [&] { user.erp.GetAddressBook(id, u"下属门店"_s, QString(), QString()); },
            [&] { user.erp.GetDepot(id, QString()); },
            [&] {
                crm.call(u"GetMessage", {{u"LoginId"_s, soap::toSoap(id)}, {u"Filter"_s, soap::toSoap(u"")}});
            },
            [&] { user.erp.SetPersonal(id, u"GroupFields"_s, u"k"_s, u"v"_s); },
            [&] { user.erp.SetWorkWifiWanIp(id, u"00-11"_s, u"pc"_s); },
        };
        for (const auto& call : calls)
            EXPECT_TRUE(faultText(call).startsWith(refused)) << faultText(call).toStdString();
        // The waiting poll ends at once, the channel cannot be opened again.
        poll.join();
        EXPECT_NE(waiting.body.find("\"close\":true"), std::string::npos) << waiting.body;
        EXPECT_EQ(channel.open().status, 401);
        EXPECT_EQ(server->db().scalar(u"SELECT COUNT(*) FROM WorkWifi"_s).toInt(), 0);
        // The administrator goes on as before and sees only himself online.
        EXPECT_EQ(admin.system.GetCompanyName(adminId), dc::CompanyName);
        soap::SoapClient sys(soap::SystemWebService.url(server->serverIp()),
                             soap::SystemWebService.nameSpace());
        const soap::SoapResponse online = sys.call(u"GetOnlineUser", {{u"LoginId"_s, soap::toSoap(adminId)}});
        auto list = test::openPacket(soap::fromSoap<QVariant>(*online.result(), u"return"));
        EXPECT_EQ(test::columnValues(*list, u"EmployeeName"_s), QStringList{dc::Admin});
        EXPECT_EQ(test::columnValues(*list, u"UserType"_s), QStringList{u"内部员工"_s});
    }
}
