// The stand-in server under hostile use, over real SOAP and HTTP on 127.0.0.1: oversized
// filters, ended accounts, packet bombs, unchecked change sets, slow connections, greedy push
// channels, password guessing and malformed requests.

#include "tests/server/DemoServerFixture.h"

#include "server/PushHub.h"
#include "tests/server/BillClient.h"
#include "tests/server/ServerClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

using namespace kvo;
using kvo::soap::ESoapFault;
namespace dc = kvo::server::demo_company;

namespace {

using Client = test::ServerClient;
using test::faultText;

// n made-up names, then the names given.
QString orList(int n, const QStringList& alsoNames = {}) {
    QString text = test::employeeOrList(n);
    for (const QString& name : alsoNames)
        text += u" or (EmployeeName = '%1')"_s.arg(name);
    return text;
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

    // A failing statement tells its kind of failure, not its text: a partner added twice names
    // the value repeated.
    const QString shops = u"下属门店"_s;
    auto book = test::openPacket(c.erp.GetAddressBook(id, shops, QString(), QString()));
    book->Append();
    book->FieldByName(u"AddressBookId"_s)->setAsString(dc::WalkNodeId);
    book->FieldByName(u"AddressBookName"_s)->setAsString(u"重复的门店"_s);
    book->FieldByName(u"State"_s)->setAsString(u"启用"_s);
    book->Post();
    const QString duplicate = faultText([&] { c.erp.SetAddressBook(id, shops, PackVariant(book->Delta())); });
    EXPECT_EQ(duplicate, u"数据重复，不能保存：AddressBookId 为“%1”的数据已经存在"_s.arg(dc::WalkNodeId));
    EXPECT_FALSE(duplicate.contains(u"INSERT"_s)) << duplicate.toStdString();
}

TEST(HostileUse, DisabledDeletedOrKickedEmployeesLoseTheirSessionsAndChannels) {
    // A shop's newcomer, who has made no bills yet: one who has is disabled, never deleted.
    static const QString Leaver = u"钱芳"_s, LeaverPassword = u"qf-pw-123"_s;
    struct Case {
        const char* what;
        std::function<void(Client& admin, const QString& adminId, server::KvoServer& s)> end;
    } cases[] = {
        {"disabled",
         [](Client& a, const QString& id, server::KvoServer&) {
             a.erp.SetEmployee(id, dc::WalkNodeId, Leaver, u"销售部"_s, QString(), QString(), false, true);
         }},
        {"deleted",
         [](Client& a, const QString& id, server::KvoServer&) { a.erp.DeleteEmployee(id, Leaver); }},
        {"kicked",
         [](Client&, const QString& id, server::KvoServer& s) {
             soap::SoapClient sys(soap::SystemWebService.url(s.serverIp()),
                                  soap::SystemWebService.nameSpace());
             sys.call(u"KickOnlineUser", {{u"LoginId"_s, soap::toSoap(id)},
                                          {u"KickEmployeeName"_s, soap::toSoap(Leaver)},
                                          {u"Device"_s, soap::toSoap(u"WINDOWS")}});
         }},
        // Changed behind the services' back: the next call still notices.
        {"disabled in the database",
         [](Client&, const QString&, server::KvoServer& s) {
             s.db().exec(u"UPDATE Employee SET Disabled = 1 WHERE EmployeeName = ?"_s, {Leaver});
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
        admin.erp.SetEmployee(adminId, dc::WalkNodeId, Leaver, u"销售部"_s, QString(), QString(), false,
                              false);
        admin.system.ResetPassword(adminId, Leaver, LeaverPassword);
        const QString id = user.login(Leaver, LeaverPassword);
        test::PushPoller channel(*server, Leaver, id);
        ASSERT_EQ(channel.open().status, 200);
        test::RawAnswer waiting;
        std::thread poll([&] { waiting = channel.poll(); });
        while (server->pushHub()->WaitingPolls() == 0)
            std::this_thread::yield();
        // Read once while still allowed: what the server keeps of the user must not outlive the end.
        user.erp.GetDepot(id, QString());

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

TEST(HostileUse, PacketBombsAndOversizedBodiesAreRefusedBeforeTheWork) {
    auto options = test::demoServerOptions();
    options.limits.maxPacketBytes = 1 << 20;
    options.limits.http.maxRequestBytes = 1 << 20;
    test::DemoServer server(options);
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);

    // 16 MB of zeros in about 16 KB: unpacking stops at the bound.
    const QByteArray bomb = test::zeroBomb(16 << 20);
    ASSERT_LT(bomb.size(), 64 * 1024);
    EXPECT_EQ(faultText([&] { c.erp.SetDepot(id, QVariant(bomb)); }), u"解压后的数据太大"_s);

    // A body over the bound: refused by its length, with a fault the client shows.
    const QString big(700000, u'长'); // 2 MB of UTF-8
    EXPECT_EQ(faultText([&] { c.erp.SetPersonal(id, u"x"_s, u"y"_s, big); }), u"请求太大，最多 1 MB"_s);
    // Sent in chunks without a length, it is cut off at the bound all the same.
    httplib::Client http("127.0.0.1", server->port());
    size_t sent = 0;
    const auto res = http.Post(
        soap::ErpWebService.urlPath().toStdString(),
        [&](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            if (sent >= size_t(8) << 20) {
                sink.done();
                return true;
            }
            sent += chunk.size();
            return sink.write(chunk.data(), chunk.size());
        },
        "text/xml");
    EXPECT_TRUE(!res || res->status == 413 || res->status == 400) << (res ? res->status : 0);
    EXPECT_LT(sent, size_t(8) << 20);
    // Nothing of it was kept, and the server goes on.
    EXPECT_EQ(server->db().scalar(u"SELECT COUNT(*) FROM Personal"_s).toInt(), 0);
    EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName);
}

namespace {

// A body in an HTTP content coding ("gzip", "deflate": the zlib stream, "br"), made of pieces each
// given with how often it repeats: tens of megabytes need no buffer of their size.
std::string encodeBody(const std::string& coding, const std::vector<std::pair<std::string, int>>& pieces) {
    std::string out;
    const auto last = [&](size_t piece, int time) {
        return piece + 1 == pieces.size() && time + 1 == pieces[piece].second;
    };
    if (coding == "br") {
        httplib::detail::brotli_compressor br;
        for (size_t i = 0; i < pieces.size(); ++i)
            for (int k = 0; k < pieces[i].second; ++k)
                br.compress(pieces[i].first.data(), pieces[i].first.size(), last(i, k),
                            [&](const char* d, size_t n) {
                                out.append(d, n);
                                return true;
                            });
        return out;
    }
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, coding == "gzip" ? 31 : 15, 9, Z_DEFAULT_STRATEGY);
    char buf[65536];
    for (size_t i = 0; i < pieces.size(); ++i)
        for (int k = 0; k < pieces[i].second; ++k) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pieces[i].first.data()));
            z.avail_in = uInt(pieces[i].first.size());
            do {
                z.next_out = reinterpret_cast<Bytef*>(buf);
                z.avail_out = sizeof buf;
                deflate(&z, last(i, k) ? Z_FINISH : Z_NO_FLUSH);
                out.append(buf, sizeof buf - z.avail_out);
            } while (z.avail_out == 0);
        }
    deflateEnd(&z);
    return out;
}

// A call of GetDBServerDateTime as one raw request of `bytes` bytes of body (a comment after the
// envelope fills it up).
std::string paddedCall(size_t bytes) {
    const std::string call = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    const std::string body = call + "<!--" + std::string(bytes - call.size() - 7, '1') + "-->";
    return "POST " + soap::SystemWebService.urlPath().toStdString() +
           " HTTP/1.1\r\nHost: x\r\nSOAPAction: \"" +
           (soap::SystemWebService.nameSpace() + u"#GetDBServerDateTime"_s).toStdString() +
           "\"\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

} // namespace

TEST(HostileUse, CompressedBodiesAreBoundedOnceDecoded) {
    auto options = test::demoServerOptions();
    options.limits.http.maxRequestBytes = 1 << 20;
    test::DemoServer server(options);
    const std::string call = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    const std::string megabyte(1 << 20, '1');
    // The call with a comment after it of whole megabytes and bytes of digits.
    const auto padded = [&](const std::string& coding, int megabytes, size_t bytes) {
        return encodeBody(coding,
                          {{call + "<!--", 1}, {megabyte, megabytes}, {std::string(bytes, '1') + "-->", 1}});
    };
    for (const std::string coding : {"gzip", "deflate", "br"}) {
        SCOPED_TRACE(coding);
        // 32 MB once decoded, some KB on the wire: refused as any body past the bound, and hardly
        // any of it decoded.
        const std::string bomb = padded(coding, 32, 0);
        ASSERT_LT(bomb.size(), size_t(256) << 10);
        test::RawAnswer a;
        const size_t grown = test::peakGrowth([&] {
            a = test::postRaw(*server, soap::SystemWebService, bomb, u"GetDBServerDateTime"_s,
                              {{"Content-Encoding", coding}});
        });
        EXPECT_EQ(a.status, 413);
        EXPECT_NE(a.body.find("请求太大，最多 1 MB"), std::string::npos) << a.body;
        EXPECT_LT(grown, size_t(16) << 20);
        // Just within the bound once decoded: served.
        const std::string within = padded(coding, 0, (1 << 20) - call.size() - 7);
        a = test::postRaw(*server, soap::SystemWebService, within, u"GetDBServerDateTime"_s,
                          {{"Content-Encoding", coding}});
        EXPECT_EQ(a.status, 200) << a.body;
        EXPECT_NE(a.body.find("GetDBServerDateTimeResponse"), std::string::npos) << a.body;
        // One byte more is refused.
        a = test::postRaw(*server, soap::SystemWebService, padded(coding, 0, (1 << 20) - call.size() - 6),
                          u"GetDBServerDateTime"_s, {{"Content-Encoding", coding}});
        EXPECT_EQ(a.status, 413);
    }
}

TEST(HostileUse, BodiesHeldAtOnceAreBoundedPerAddressAndInAll) {
    auto options = test::demoServerOptions();
    options.limits.http.maxRequestBytes = 1 << 20;
    options.limits.http.maxBodyBytesPerAddress = 2 << 20;
    options.limits.http.maxBodyBytesInFlight = 3 << 20;
    test::DemoServer server(options);
    const size_t large = 900 << 10;
    const std::string request = paddedCall(large);
    const size_t part = request.size() - (100 << 10);
    const size_t partBody = large - (100 << 10);
    // Peers that sent all but the last 100 KB of a large body and wait: the server holds it.
    std::vector<std::unique_ptr<test::SlowPeer>> waiting;
    const auto hold = [&](const char* from) {
        waiting.push_back(std::make_unique<test::SlowPeer>(server->port(), from));
        ASSERT_TRUE(waiting.back()->sendAll(std::string_view(request).substr(0, part)));
        const size_t expected = waiting.size() * partBody;
        for (int i = 0; i < 500 && server->http().bodyBytesHeld() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(server->http().bodyBytesHeld(), expected);
    };
    // The status line of a whole large call's answer, and whether the body is the server's words.
    const auto callFrom = [&](const char* from, const std::string& text) {
        test::SlowPeer peer(server->port(), from);
        peer.sendAll(text);
        const std::string answer = peer.receive(10000, "Envelope>");
        return answer.substr(0, answer.find("\r\n")) +
               (answer.find("服务器正忙，请稍后再试") != std::string::npos ? " 服务器正忙" : "");
    };
    const std::string busy = "HTTP/1.1 503 Service Unavailable 服务器正忙";
    const std::string served = "HTTP/1.1 200 OK";

    hold("127.0.0.1");
    hold("127.0.0.1");
    // A third from the same address would hold more than it may: turned away at once.
    EXPECT_EQ(callFrom("127.0.0.1", request), busy);
    // Another address has a budget of its own, up to what the server holds in all.
    EXPECT_EQ(callFrom("127.0.0.2", request), served);
    hold("127.0.0.2");
    EXPECT_EQ(callFrom("127.0.0.3", request), busy);
    EXPECT_EQ(callFrom("127.0.0.3", paddedCall(100 << 10)), served);
    // Those waiting finish their calls and give back what they held.
    for (const auto& peer : waiting) {
        ASSERT_TRUE(peer->sendAll(std::string_view(request).substr(part)));
        const std::string answer = peer->receive(10000, "Envelope>");
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), served);
    }
    EXPECT_EQ(server->http().bodyBytesHeld(), 0u);
    EXPECT_EQ(callFrom("127.0.0.1", request), served);
}

TEST(HostileUse, AnAnswerThatClosesEndsTheConnection) {
    auto options = test::demoServerOptions();
    options.limits.http.maxRequestBytes = 1 << 20;
    options.limits.http.requestTimeout = std::chrono::milliseconds(500);
    test::DemoServer server(options);
    const std::string call = paddedCall(1000);
    const std::string soapHead = "POST " + soap::SystemWebService.urlPath().toStdString() + " HTTP/1.1\r\n";
    struct Case {
        const char* what;
        std::string sent;
        bool slowHeaders; // then a header line every 100 ms
        std::string status;
    } cases[] = {
        {"a malformed request line", "NOT AN HTTP REQUEST\r\n\r\n", false, "HTTP/1.1 400"},
        {"a body past the bound", soapHead + "Host: x\r\nContent-Length: 2000000\r\n\r\n<", false,
         "HTTP/1.1 413"},
        {"headers a line at a time", soapHead, true, "HTTP/1.1 400"},
        // The library's own answers, given before it reads what follows.
        {"an address too long",
         "POST /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", false,
         "HTTP/1.1 414"},
        {"a body on a method that takes none",
         "GET /nothing HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", false, "HTTP/1.1 404"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        test::SlowPeer peer(server->port());
        ASSERT_TRUE(peer.sendAll(k.sent));
        std::string answer;
        for (int line = 0; line < 50 && answer.empty(); ++line) {
            if (k.slowHeaders) peer.sendAll("X-Slow: " + std::to_string(line) + "\r\n");
            answer = peer.receive(100, "\r\n\r\n");
        }
        EXPECT_EQ(answer.substr(0, 12), k.status) << answer;
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
        // Whatever follows is not read as a further request.
        if (k.slowHeaders)
            for (int line = 0; line < 5; ++line) {
                peer.sendAll("X-Slow: more\r\n");
                answer += peer.receive(100);
            }
        peer.sendAll(call);
        answer += peer.receive(1500);
        EXPECT_TRUE(peer.ended());
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
    }
}

TEST(HostileUse, HundredContinueIsAnsweredAtOnce) {
    auto options = test::demoServerOptions();
    options.limits.http.maxRequestBytes = 1 << 20;
    test::DemoServer server(options);
    const std::string call = paddedCall(1000);
    const size_t bodyAt = call.find("\r\n\r\n") + 4;
    // A request's head, asking to be told before its body is sent.
    const auto expecting = [](const std::string& request) {
        return request.substr(0, request.find("\r\n\r\n") + 2) + "Expect: 100-continue\r\n\r\n";
    };
    struct Case {
        const char* what;
        std::string head; // sent first; the body after the interim answer
        std::string first;
    } cases[] = {
        {"a call", expecting(call), "HTTP/1.1 100 Continue\r\n\r\n"},
        {"a body past the bound", expecting(paddedCall(2 << 20)), "HTTP/1.1 413"},
        {"a path that takes no body", expecting("POST /nothing HTTP/1.1\r\nContent-Length: 10\r\n\r\n"),
         "HTTP/1.1 404"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        test::SlowPeer peer(server->port());
        ASSERT_TRUE(peer.sendAll(k.head));
        const std::string first = peer.receive(2000, "\r\n\r\n");
        EXPECT_EQ(first.substr(0, k.first.size()), k.first) << first;
        if (k.first.find(" 100 ") == std::string::npos) {
            // A refusal: the body is not waited for.
            peer.receive(2000);
            EXPECT_TRUE(peer.ended());
            continue;
        }
        ASSERT_TRUE(peer.sendAll(call.substr(bodyAt)));
        const std::string answer = peer.receive(5000, "Envelope>");
        EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer;
        EXPECT_NE(answer.find("GetDBServerDateTimeResponse"), std::string::npos) << answer;
    }
}

TEST(HostileUse, SlowConnectionsAreLetGoAndStarveNobody) {
    // As many slow peers as workers: before, every other call waited behind them.
    auto options = test::demoServerOptions();
    options.limits.http.maxWorkers = 8;
    options.limits.http.requestTimeout = std::chrono::milliseconds(400);
    options.limits.http.keepAliveTimeout = std::chrono::milliseconds(300);
    test::DemoServer server(options);
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);

    std::vector<std::unique_ptr<test::SlowPeer>> peers;
    for (int i = 0; i < 8; ++i) {
        peers.push_back(std::make_unique<test::SlowPeer>(server->port()));
        ASSERT_TRUE(peers.back()->send("POST /x HTTP/1.1\r\n"));
    }
    std::atomic<bool> stop = false;
    std::atomic<int> cut = 0;
    std::thread slow([&] {
        // One header line every 100 ms for up to 5 s, as long as the server keeps listening.
        std::vector<bool> alive(peers.size(), true);
        for (int round = 0; round < 50 && !stop; ++round) {
            for (size_t i = 0; i < peers.size(); ++i)
                if (alive[i] && !peers[i]->send("X-Slow: " + std::to_string(round) + "\r\n")) {
                    alive[i] = false;
                    ++cut;
                }
            if (cut == int(peers.size())) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName);
    slow.join();
    stop = true;
    EXPECT_EQ(cut.load(), 8) << "slow peers still held after 5 s";

    // A kept-alive connection left idle is closed after its time-out.
    test::SlowPeer idle(server->port());
    const std::string body = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    ASSERT_TRUE(idle.send("POST " + soap::SystemWebService.urlPath().toStdString() +
                          " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body));
    EXPECT_TRUE(idle.closedWithin(5000));
}

TEST(HostileUse, OneUserCannotStarveThePushChannel) {
    auto options = test::demoServerOptions();
    options.pushChannel = true;
    options.limits.http.maxWorkers = 6; // fewer than the greedy user's channels
    options.limits.push.MaxChannelsPerUser = 3;
    test::DemoServer server(options);
    Client c(*server);
    const QString greedyId = c.login(dc::ShopAssistant, test::ShopPassword);
    const QString otherId = c.login(dc::Assistant, test::AssistantPassword);
    server::KvoServer& s = *server;

    // Ten channels of one user, each with a waiting poll: he keeps only his last three.
    std::vector<std::unique_ptr<test::PushPoller>> greedy;
    std::vector<std::thread> polls;
    std::vector<test::RawAnswer> answers(10);
    std::atomic<int> answered = 0;
    for (int i = 0; i < 10; ++i) {
        greedy.push_back(std::make_unique<test::PushPoller>(s, dc::ShopAssistant, greedyId, u"m%1"_s.arg(i)));
        ASSERT_EQ(greedy.back()->open().status, 200);
        polls.emplace_back([&, i, poller = greedy.back().get()] {
            answers[size_t(i)] = poller->poll();
            ++answered;
        });
    }
    while (s.pushHub()->WaitingPolls() < 3)
        std::this_thread::yield();
    EXPECT_LE(s.pushHub()->OpenChannels(), 3);

    // Another user's channel opens and gets its message while the greedy polls still wait.
    test::PushPoller other(s, dc::Assistant, otherId);
    ASSERT_EQ(other.open().status, 200);
    std::thread push([&] {
        while (s.pushHub()->WaitingPolls() < 4)
            std::this_thread::yield();
        s.pushMessage(dc::CompanyCode, dc::Assistant, u"到货了"_s);
    });
    const test::RawAnswer got = other.poll();
    push.join();
    EXPECT_NE(got.body.find("到货了"), std::string::npos) << got.body;
    EXPECT_EQ(s.pushHub()->WaitingPolls(), 3);

    // The greedy user's evicted channels were told to close; ending his session ends the rest
    // (once every poll has arrived: a later one would be refused as signed out).
    while (answered + s.pushHub()->WaitingPolls() < 10)
        std::this_thread::yield();
    s.endSessions(dc::CompanyCode, dc::ShopAssistant);
    for (std::thread& t : polls)
        t.join();
    int closed = 0;
    for (const test::RawAnswer& a : answers)
        closed += a.body.find("\"close\":true") != std::string::npos ? 1 : 0;
    EXPECT_EQ(closed, 10);
}

TEST(HostileUse, IdlePushChannelsExpire) {
    auto options = test::demoServerOptions();
    options.pushChannel = true;
    // No idle time at all: any channel not polling is past it by the next opening, so the test
    // need not wait for a clock.
    options.limits.push.ChannelIdleTimeout = std::chrono::milliseconds(0);
    test::DemoServer server(options);
    Client c(*server);
    const QString id = c.login(dc::ShopAssistant, test::ShopPassword);
    test::PushPoller gone(*server, dc::ShopAssistant, id, u"gone"_s);
    ASSERT_EQ(gone.open().status, 200);
    // Idle past its time-out: the next opening of any channel sweeps it away.
    test::PushPoller fresh(*server, dc::ShopAssistant, id, u"fresh"_s);
    ASSERT_EQ(fresh.open().status, 200);
    EXPECT_EQ(server->pushHub()->OpenChannels(), 1);
    EXPECT_NE(gone.poll().body.find("\"close\":true"), std::string::npos);
}

TEST(HostileUse, PasswordGuessingIsLimitedAndTellsNothingAboutNames) {
    auto options = test::demoServerOptions();
    options.limits.logins.maxFailuresPerAccount = 3;
    options.limits.logins.maxFailuresPerAddress = 8;
    test::DemoServer server(options);
    Client c(*server);
    const QString wrong = u"登录失败：企业编号、用户名或密码错误"_s;
    const QString locked = u"登录失败的次数太多，请15分钟后再试"_s;
    auto attempt = [&](const QString& user, const QString& password) {
        return faultText([&] { c.login(user, password); });
    };
    // Three wrong passwords lock the account, right password or not; an unknown name alike.
    for (const QString& user : {dc::ShopAssistant, u"nobody"_s}) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(attempt(user, u"guess%1"_s.arg(i)), wrong) << user.toStdString();
        EXPECT_EQ(attempt(user, test::ShopPassword), locked) << user.toStdString();
    }
    // Others still sign in, and successful sign-ins are never counted.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(attempt(dc::Admin, test::AdminPassword), u"<no fault>"_s);
    // Two more wrong guesses on other names reach the address's bound: the address is locked.
    EXPECT_EQ(attempt(u"a"_s, u"x"_s), wrong);
    EXPECT_EQ(attempt(u"b"_s, u"x"_s), wrong);
    EXPECT_EQ(attempt(dc::Admin, test::AdminPassword), locked);
}

TEST(HostileUse, SignInHashingHoldsUpNoOtherCall) {
    test::DemoServer server;
    // A stored hash that takes long to check (many iterations); the password is wrong anyway.
    server->db().exec(
        u"UPDATE Employee SET PasswordHash = ? WHERE EmployeeName = ?"_s,
        {u"pbkdf2-sha256$600000$c2FsdHNhbHRzYWx0c2FsdA==$"_s + QString(43, u'A') + u'=', dc::SegAssistant});
    Client c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);
    std::atomic<bool> signedIn = false;
    std::thread slow([&] {
        Client s(*server);
        faultText([&] { s.login(dc::SegAssistant, u"guess"_s); });
        signedIn = true;
    });
    // Reads go on while the hash is being checked (before, they waited behind it).
    server->clearCallLog();
    while (!server->callLog().contains(u"IKvoSystemWeb.Login"_s))
        std::this_thread::yield();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName);
    EXPECT_FALSE(signedIn.load());
    slow.join();
}

TEST(HostileUse, MalformedRequestsAreRefusedInTheServersOwnWords) {
    test::DemoServer server;
    const std::string good = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    // A call whose fault repeats what it was sent, with the value's text replaced.
    const std::string echoing = test::soapRequest(soap::SystemWebService, u"GetSmsCost"_s,
                                                  {{u"AddQuantity"_s, soap::toSoap(u"@@"_s)}});
    const auto sending = [&](const std::string& value) {
        return std::string(echoing).replace(echoing.find("@@"), 2, value);
    };
    const auto inBody = [&](const std::string& markup) {
        return std::string(good).insert(good.find("Body>") + 5, markup);
    };
    const std::string notXml = "请求不是有效的SOAP消息：含有XML不允许的字符";
    const std::string badReference = "请求不是有效的SOAP消息：含有无效的字符引用或实体引用";
    struct Case {
        const char* what;
        std::string body;
        std::string fault; // the text the fault must hold
    } cases[] = {
        {"two root elements", good + "<x/>", "请求不是有效的SOAP消息：根元素不止一个"},
        {"a second envelope", good + good, "请求不是有效的SOAP消息"},
        {"invalid UTF-8", inBody("\xff\xfe"), "请求不是有效的SOAP消息：不是有效的UTF-8文本"},
        {"no XML at all", "hello", "请求不是有效的SOAP消息：XML错误"},
        {"empty", "", "请求不是有效的SOAP消息：请求为空"},
        // What XML does not allow, though a lenient parser reads it.
        {"a control character", sending("abc\x01"), notXml},
        {"an escape character", sending("\x1b[0m"), notXml},
        {"a control character in markup", inBody("<!-- \x02 -->"), notXml},
        {"U+FFFF", sending("\xef\xbf\xbf"), notXml},
        {"a control character by reference", sending("abc&#1;"), badReference},
        {"a control character by hexadecimal reference", sending("&#x1F;"), badReference},
        {"a reference beyond Unicode", sending("&#x110000;"), badReference},
        {"an undeclared entity", sending("&nbsp;"), badReference},
        {"a bare ampersand", sending("a & b"), badReference},
        {"a bare ampersand in an attribute", inBody("<x a=\"&\"/>"), badReference},
        {"a less-than sign in an attribute", inBody("<x a=\"<\"/>"),
         "请求不是有效的SOAP消息：属性值中含有“&lt;”"},
        {"a repeated attribute", inBody("<x a=\"1\" a=\"2\"/>"), "请求不是有效的SOAP消息：元素“x”的属性重复"},
        {"text outside the root", good + "tail", "请求不是有效的SOAP消息：根元素之外有文本"},
        {"a document type", "<!DOCTYPE x [<!ENTITY e \"1\">]>" + good,
         "请求不是有效的SOAP消息：不允许文档类型声明"},
    };
    for (const Case& k : cases) {
        const test::RawAnswer a = test::postRaw(
            *server, soap::SystemWebService, k.body,
            k.body.find("GetSmsCost") != std::string::npos ? u"GetSmsCost"_s : u"GetDBServerDateTime"_s);
        EXPECT_EQ(a.status, 500) << k.what;
        EXPECT_NE(a.body.find(k.fault), std::string::npos) << k.what << ": " << a.body;
        EXPECT_EQ(a.body.find("服务器的回答"), std::string::npos) << k.what;
        EXPECT_EQ(a.body.find("Response>"), std::string::npos) << k.what;
        EXPECT_TRUE(test::isWellFormedXml(a.body)) << k.what << ": " << a.body;
    }
    EXPECT_EQ(test::postRaw(*server, soap::SystemWebService, good, u"GetDBServerDateTime"_s).status, 200);
    // What XML allows stays allowed: references to characters it may carry, a tab, a line end.
    for (const char* value : {"&#x41;&#66;&amp;&lt;&gt;&quot;&apos;", "a\tb\r\nc", "<![CDATA[&]]>"}) {
        const test::RawAnswer a =
            test::postRaw(*server, soap::SystemWebService, sending(value), u"GetSmsCost"_s);
        EXPECT_EQ(a.body.find("请求不是有效的SOAP消息"), std::string::npos) << value << ": " << a.body;
        EXPECT_NE(a.body.find("的值不是整数"), std::string::npos) << value << ": " << a.body;
        EXPECT_TRUE(test::isWellFormedXml(a.body)) << value;
    }
}

// A message that carries a character XML cannot hold (read from stored data, say) still reaches
// the client, without it.
TEST(HostileUse, FaultsLeaveOutWhatXmlCannotCarry) {
    test::DemoServer server;
    server->addMethod(
        soap::SystemWebService, u"FailWithControls"_s,
        [](server::CallContext&) { throw EKvoError(u"商品\u0001 A\u001F-1\uFFFF 不存在\r\n第二行\t完"_s); },
        server::MethodAccess::Read);
    const test::RawAnswer a = test::postRaw(
        *server, soap::SystemWebService, test::soapRequest(soap::SystemWebService, u"FailWithControls"_s, {}),
        u"FailWithControls"_s);
    EXPECT_TRUE(test::isWellFormedXml(a.body)) << a.body;
    soap::SoapClient sys(soap::SystemWebService.url(server->serverIp()), soap::SystemWebService.nameSpace());
    EXPECT_EQ(faultText([&] { sys.call(u"FailWithControls", {}); }), u"商品 A-1 不存在\r\n第二行\t完"_s);
}

TEST(HostileUse, TheDataFolderIsItsOwnersAlone) {
    const QString dir = test::makeTempDir() + u"/data"_s;
    auto options = test::demoServerOptions();
    options.dataDir = dir;
    test::DemoServer server(options);
    Client c(*server);
    c.login(dc::Admin, test::AdminPassword); // something written, so the WAL file exists
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    EXPECT_EQ(
        QFileInfo(dir).permissions() &
            ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
        ownerOnly | QFileDevice::ExeOwner);
    for (const char* name : {"kvo-server.sqlite", "kvo-server.sqlite-wal", "admin-token"}) {
        const QFileInfo f(dir + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(f.exists()) << name;
        EXPECT_EQ(f.permissions() & ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                              QFileDevice::ExeUser),
                  ownerOnly)
            << name;
    }
}

// Another program reading the live database (a backup script, the sqlite3 shell) while the server
// has more than one connection open: the server still holds its lock on the file, so the reader
// leaves the server's log alone, and what the server writes afterwards is in the file others read.
TEST(HostileUse, AnOutsideReadLeavesTheRunningServersLogAlone) {
    const QString dir = test::makeTempDir() + u"/data"_s;
    auto options = test::demoServerOptions();
    options.dataDir = dir;
    test::DemoServer server(options);
    const QString file = dir + u"/kvo-server.sqlite"_s;
    const auto outside = [&](const QStringList& args) {
        QProcess p;
        p.start(test::binaryDir() + u"/tests/kvo-outside-db"_s, QStringList{file} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };

    Client c(*server);
    c.login(dc::Admin, test::AdminPassword);
    {
        // Two connections at once: the pool opens another beside the first.
        const server::DbPool::Lease a = server->pool().acquire();
        const server::DbPool::Lease b = server->pool().acquire();
        EXPECT_EQ(b.db().scalar(u"SELECT COUNT(*) FROM Company"_s).toInt(),
                  a.db().scalar(u"SELECT COUNT(*) FROM Company"_s).toInt());
    }
    EXPECT_EQ(outside({u"lock-holder"_s}), QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QFileInfo::exists(file + u"-wal"_s));
    EXPECT_EQ(outside({u"read"_s,
                       u"SELECT CompanyName FROM Company WHERE CompanyCode = '%1'"_s.arg(dc::CompanyCode)}),
              dc::CompanyName);
    EXPECT_TRUE(QFileInfo::exists(file + u"-wal"_s));
    EXPECT_EQ(outside({u"lock-holder"_s}), QString::number(QCoreApplication::applicationPid()));

    server->pool().acquire().db().execScript(
        u"CREATE TABLE WrittenAfter (Id INTEGER); INSERT INTO WrittenAfter VALUES (7)"_s);
    EXPECT_EQ(outside({u"read"_s, u"SELECT Id FROM WrittenAfter"_s}), u"7"_s);
}

TEST(HostileUse, LongStatementsEndAtTheirTimeOutAndWhenTheServerStops) {
    for (const bool stopping : {false, true}) {
        auto options = test::demoServerOptions();
        options.limits.statementTimeout = stopping ? std::chrono::minutes(5) : std::chrono::milliseconds(200);
        test::DemoServer server(options);
        std::atomic<bool> running = false;
        // A statement that would count for minutes.
        server->addMethod(
            soap::SystemWebService, u"CountForever"_s,
            [&](server::CallContext& call) {
                running = true;
                call.db().scalar(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                 "SELECT COUNT(*) FROM n"_s);
            },
            server::MethodAccess::Read);
        QString fault;
        std::thread call([&] {
            fault = QString::fromStdString(
                test::postRaw(*server, soap::SystemWebService,
                              test::soapRequest(soap::SystemWebService, u"CountForever"_s, {}),
                              u"CountForever"_s)
                    .body);
        });
        while (!running)
            std::this_thread::yield();
        if (stopping) server->stop();
        call.join();
        // Cut short by its time-out or by the stop, the call is still answered, in words.
        EXPECT_TRUE(fault.contains(u"操作用时太长或服务正在停止，已中止"_s)) << fault.toStdString();
        EXPECT_FALSE(fault.contains(u"WITH"_s)) << fault.toStdString();
    }
}

TEST(HostileUse, ChangeSetsAndBillsAreBoundedBeforeTheirRowsAreRead) {
    auto options = test::demoServerOptions();
    options.limits.maxChangeRows = 3;
    options.limits.maxBillLines = 4;
    options.limits.callLogSize = 5;
    test::DemoServer server(options);
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"测试供货商"_s);
    const QString phone = admin.PhoneId();
    auto lines = [&](int n) {
        std::vector<test::BillLine> out;
        for (int i = 0; i < n; ++i)
            out.push_back({phone, u"B%1"_s.arg(i, 4, 10, QChar(u'0'))});
        return out;
    };
    auto purchase = [&](int n) {
        return faultText([&] {
            admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId, vendor, lines(n), false);
        });
    };
    // Lines beyond the bound, and a packet of many more rows that is not even read.
    EXPECT_EQ(purchase(5), u"单据的明细太多，最多 4 行"_s);
    EXPECT_EQ(purchase(100), u"提交的数据太多，不能保存"_s);
    EXPECT_EQ(purchase(4), u"<no fault>"_s);
    // A saved bill does not grow past the bound by a later save either.
    const QString serial =
        server->db().scalar(u"SELECT SerialNo FROM InOut WHERE BillType = '采购入库单'"_s).toString();
    auto bill = admin.OpenInOut(serial);
    TClientDataSet* more = test::BillClient::Lines(*bill);
    more->Append();
    more->FieldByName(u"ProductId"_s)->setAsString(phone);
    more->FieldByName(u"UniqueCode"_s)->setAsString(u"B9999"_s);
    more->FieldByName(u"Quantity"_s)->setAsInteger(1);
    more->FieldByName(u"Price"_s)->setAsString(u"1"_s);
    more->Post();
    EXPECT_EQ(faultText([&] { admin.SaveInOut(*bill); }), u"单据的明细太多，最多 4 行"_s);
    EXPECT_EQ(server->db().scalar(u"SELECT COUNT(*) FROM InOutDtl"_s).toInt(), 4);

    // Rows of any change set: four new depots are refused whole.
    const std::vector<FieldSpec> depot = {{u"DepotId"_s, ftGuid, 38},
                                          {u"NodeId"_s, ftGuid, 38},
                                          {u"DepotName"_s, ftWideString, 30},
                                          {u"State"_s, ftWideString, 10}};
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 4; ++i)
        rows.push_back({QUuid::createUuid().toString(QUuid::WithBraces).toUpper(), dc::WalkNodeId,
                        u"新库%1"_s.arg(i), u"启用"_s});
    EXPECT_EQ(faultText([&] { admin.c.erp.SetDepot(admin.id, insertDelta(depot, rows)); }),
              u"一次保存的数据太多，最多 3 行"_s);
    EXPECT_EQ(server->db().scalar(u"SELECT COUNT(*) FROM Depot WHERE DepotName LIKE '新库%'"_s).toInt(), 0);

    // Who may write no bill of the family has his packet refused before it is read.
    test::OpenSegShop(*server);
    test::BillClient zhao(*server, dc::SegAssistant, test::SegPassword);
    auto big = admin.NewInOut(u"采购入库单"_s, dc::SegNodeId, test::MainDepotId, vendor, lines(100));
    EXPECT_TRUE(faultText([&] { zhao.SaveInOut(*big); }).startsWith(u"没有"_s));
    EXPECT_NE(faultText([&] { zhao.SaveInOut(*big); }), u"提交的数据太多，不能保存"_s);

    // The call log keeps the newest calls only.
    server->clearCallLog();
    for (int i = 0; i < 7; ++i)
        admin.c.system.GetCompanyName(admin.id);
    admin.c.erp.GetDepot(admin.id, QString());
    const QStringList log = server->callLog();
    EXPECT_EQ(log.size(), 5);
    EXPECT_EQ(log.last(), u"IKvoErpWeb.GetDepot"_s);
}

TEST(HostileUse, FaultsSayWhatWasRepeatedAndWhichParameterWasWrong) {
    test::DemoServer server;
    Client c(*server);
    // A parameter of the wrong type came in the request, not in an answer.
    soap::SoapClient sys(soap::SystemWebService.url(server->serverIp()), soap::SystemWebService.nameSpace());
    EXPECT_EQ(faultText([&] {
                  sys.call(u"GetSmsCost", {{u"AddQuantity"_s, soap::toSoap(u"abc"_s)}});
              }),
              u"请求中参数 AddQuantity 的值不是整数：abc"_s);
}
