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

namespace {

// A change set of new rows with the fields as given (name, type, size) and the rows' values.
struct FieldSpec {
    QString name;
    TFieldType type;
    int size = 0;
};
QVariant insertDelta(const std::vector<FieldSpec>& fields, const std::vector<std::vector<QVariant>>& rows) {
    TClientDataSet cds;
    for (const FieldSpec& f : fields)
        cds.FieldDefs()->Add(f.name, f.type, f.size);
    cds.CreateDataSet();
    for (const auto& row : rows) {
        cds.Append();
        for (size_t i = 0; i < row.size(); ++i)
            if (!row[i].isNull()) cds.Fields()->Fields(int(i))->setAsVariant(row[i]);
        cds.Post();
    }
    return PackVariant(cds.Delta());
}

const QString NewId = u"{0F0F0F0F-0000-4000-8000-0000000000A1}"_s;

} // namespace

TEST(HostileUse, ChangeSetValuesFollowTheDeclaredColumnsAndTheServersOwnColumns) {
    test::DemoServer server;
    server::ServerDb& db = server->db();
    // Another company with a shop of its own.
    db.exec(u"INSERT INTO Company (CompanyCode, CompanyName) VALUES ('20000', '别家公司')"_s);
    const QString foreignShop = u"{0F0F0F0F-0000-4000-8000-0000000000F1}"_s;
    db.exec(u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, State) "
            "VALUES ('20000', ?, '下属门店', '别家门店', '启用')"_s,
            {foreignShop});
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);
    const QString shops = u"下属门店"_s;
    const std::vector<FieldSpec> book = {{u"AddressBookId"_s, ftGuid, 38},
                                         {u"AddressBookName"_s, ftWideString, 200000},
                                         {u"State"_s, ftWideString, 10},
                                         {u"ModifyTime"_s, ftWideString, 30},
                                         {u"ModifyUser"_s, ftWideString, 30}};
    const std::vector<FieldSpec> depot = {{u"DepotId"_s, ftGuid, 38},
                                          {u"NodeId"_s, ftGuid, 38},
                                          {u"DepotName"_s, ftWideString, 30},
                                          {u"State"_s, ftWideString, 10}};
    auto row = [](std::initializer_list<QVariant> values) { return std::vector<QVariant>(values); };
    const QVariant none;

    struct Case {
        const char* what;
        std::function<void()> call;
        QString refusal; // empty: accepted
    } cases[] = {
        {"a name far beyond its width",
         [&] {
             c.erp.SetAddressBook(
                 id, shops, insertDelta(book, {row({NewId, QString(100000, u'长'), u"启用"_s, none, none})}));
         },
         u"字段 AddressBookName 的内容太长（100000 个字符），最多 60 个字符"_s},
        {"an id that is no GUID",
         [&] {
             c.erp.SetAddressBook(
                 id, shops, insertDelta(book, {row({u"42 OR 1=1"_s, u"新店"_s, u"启用"_s, none, none})}));
         },
         u"字段 AddressBookId 不是有效的GUID：“42 OR 1=1”"_s},
        {"a free-text kind",
         [&] {
             c.erp.SetAddressBook(id, u"会员"_s,
                                  insertDelta(book, {row({NewId, u"新店"_s, u"启用"_s, none, none})}));
         },
         u"字段 AddressBookType 的值只能是 上游供货商、下游批发商、下属门店：“会员”"_s},
        {"a state outside its words",
         [&] {
             c.erp.SetAddressBook(id, shops,
                                  insertDelta(book, {row({NewId, u"新店"_s, u"也许"_s, none, none})}));
         },
         u"字段 State 的值只能是 启用、禁用：“也许”"_s},
        {"a depot in another company's shop",
         [&] {
             c.erp.SetDepot(id, insertDelta(depot, {row({NewId, foreignShop, u"外库"_s, u"启用"_s})}));
         },
         u"字段 NodeId 引用的门店不存在：“%1”"_s.arg(foreignShop)},
        {"a depot without its name",
         [&] {
             c.erp.SetDepot(id, insertDelta(depot, {row({NewId, dc::WalkNodeId, none, u"启用"_s})}));
         },
         u"字段 DepotName 不能空白"_s},
        {"a second row refused takes the first with it",
         [&] {
             c.erp.SetDepot(id, insertDelta(depot, {row({NewId, dc::WalkNodeId, u"新库"_s, u"启用"_s}),
                                                    row({u"{x}"_s, dc::WalkNodeId, u"新库2"_s, u"启用"_s})}));
         },
         u"字段 DepotId 不是有效的GUID：“{x}”"_s},
        // The server's own columns take the server's values, whatever the client sent.
        {"a garbage time and someone else's name as modifier",
         [&] {
             c.erp.SetAddressBook(
                 id, shops,
                 insertDelta(book, {row({NewId, u"新店"_s, u"启用"_s, u"garbage"_s, dc::ShopAssistant})}));
         },
         QString()},
        {"a depot in an own shop",
         [&] {
             c.erp.SetDepot(id, insertDelta(depot, {row({NewId, dc::WalkNodeId, u"新库"_s, u"启用"_s})}));
         },
         QString()},
    };
    for (const Case& k : cases) {
        const QString text = faultText(k.call);
        EXPECT_EQ(text, k.refusal.isEmpty() ? u"<no fault>"_s : k.refusal) << k.what;
    }
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM Depot WHERE DepotName LIKE '新库%'"_s).toInt(), 1);
    server::Statement st(db, u"SELECT ModifyUser, ModifyTime FROM AddressBook WHERE AddressBookId = ?"_s);
    st.bind(NewId);
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.text(0), dc::Admin);
    const QDateTime stamped = server::dbParseDateTime(st.text(1));
    EXPECT_TRUE(stamped.isValid()) << st.text(1).toStdString();
    EXPECT_LE(std::abs(stamped.secsTo(QDateTime::currentDateTime())), 60);
    // Everybody still reads the shops.
    const QString other = c.login(dc::ShopAssistant, test::ShopPassword);
    EXPECT_EQ(test::openPacket(c.erp.GetAddressBook(other, shops, QString(), QString()))->RecordCount(), 4);
}
