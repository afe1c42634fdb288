// What one caller may cost the stand-in server, over real HTTP on loopback: a request's head is
// bounded in bytes, lines and time on both ports; a SOAP body no method takes is refused as it
// arrives; slow, idle and silent connections hold no worker; a refusal for lack of room is a
// fault the client shows. And what the server keeps: an idle server gives back its pooled
// connections and workers, a pooled connection keeps a few megabytes of pages between calls.

#include "tests/server/DemoServerFixture.h"
#include "tests/support/TestSupport.h"

#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;

// `piece` again and again, to `bytes` at least.
std::string repeated(const std::string& piece, size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes)
        out += piece;
    return out;
}

// A body in brotli, as a peer may send it ("Content-Encoding: br").
std::string brotli(const std::string& body) {
    std::string out;
    httplib::detail::brotli_compressor br;
    br.compress(body.data(), body.size(), true, [&](const char* d, size_t n) {
        out.append(d, n);
        return true;
    });
    return out;
}

std::string soapPath() {
    return soap::SystemWebService.urlPath().toStdString();
}

// A call of GetDBServerDateTime as one raw request, with extra header lines.
std::string rawCall(const std::string& extraHeaders = {}) {
    const std::string body = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    return "POST " + soapPath() + " HTTP/1.1\r\nHost: x\r\nSOAPAction: \"" +
           (soap::SystemWebService.nameSpace() + u"#GetDBServerDateTime"_s).toStdString() +
           "\"\r\nContent-Type: text/xml\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A call's error as the user reads it: "fault: …" for the server's words, "error: …" for the
// client's own (an HTTP status it could only name).
QString refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const soap::ESoapFault& e) {
        return u"fault: "_s + e.message();
    } catch (const EKvoError& e) {
        return u"error: "_s + e.message();
    }
    return u"<answered>"_s;
}

} // namespace

TEST(RequestBounds, HeadsAreBoundedInBytesAndLinesOnBothPorts) {
    auto options = test::demoServerOptions();
    options.pushChannel = true;
    options.limits.http.requestTimeout = std::chrono::milliseconds(3000);
    test::DemoServer server(options);
    const std::string pushLine = "POST /datasnap/rest/DSAdmin/%22ConsumeClientChannel%22/x/y/ HTTP/1.1\r\n";
    const std::string soapLine = "POST " + soapPath() + " HTTP/1.1\r\n";
    struct Case {
        const char* what;
        bool push;
        std::string sent; // after the request line, sent as fast as the server takes it
    } cases[] = {
        {"8 MB of short header lines", false, repeated("a:b\r\n", 8 << 20)},
        {"one header line of 8 MB", false, "a:" + std::string(8 << 20, 'b')},
        {"more lines than a head has, in 1 KB", false, repeated("a:b\r\n", 1000) + "\r\n"},
        {"8 MB of short header lines on the push port", true, repeated("a:b\r\n", 8 << 20)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string answer;
        const size_t grown = test::peakGrowth([&] {
            test::SlowPeer peer(k.push ? server->pushPort() : server->port());
            std::thread send([&] { peer.sendAll(k.push ? pushLine : soapLine) && peer.sendAll(k.sent); });
            answer = peer.receive(6000, "\r\n\r\n");
            answer += peer.receive(500, "Envelope>");
            send.join();
        });
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 431") << answer.substr(0, 300);
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);
        if (!k.push) {
            EXPECT_NE(answer.find("请求头太大，最多 32 KB"), std::string::npos);
        }
        // The head was refused as it passed the bound, not stored whole.
        EXPECT_LT(grown, size_t(16) << 20);
    }
    // A head within the bound (60 lines, 20 KB) is served.
    std::string extra;
    for (int i = 0; i < 60; ++i)
        extra += "X-Pad-" + std::to_string(i) + ": " + std::string(330, 'p') + "\r\n";
    test::SlowPeer peer(server->port());
    ASSERT_TRUE(peer.sendAll(rawCall(extra)));
    const std::string answer = peer.receive(5000, "Envelope>");
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer.substr(0, 300);
    EXPECT_NE(answer.find("GetDBServerDateTimeResponse"), std::string::npos);
}

TEST(RequestBounds, HeadsAndBodiesMustKeepArrivingWhateverCameBefore) {
    auto options = test::demoServerOptions();
    options.limits.http.requestTimeout = std::chrono::milliseconds(1000);
    options.limits.http.stallTimeout = std::chrono::milliseconds(1000);
    // A slow rate: every byte that arrived would buy a millisecond more.
    options.limits.http.minBytesPerSecond = 1024;
    test::DemoServer server(options);
    // A burst of 30 KB of headers (90 lines), then a line every 200 ms: let go once the head's
    // time is up, though the burst would have bought half a minute.
    {
        test::SlowPeer peer(server->port());
        ASSERT_TRUE(peer.sendAll("POST " + soapPath() + " HTTP/1.1\r\n" +
                                 repeated("X-Burst: " + std::string(320, 'b') + "\r\n", 30000)));
        std::string answer;
        const auto start = Clock::now();
        while (!peer.ended() && Clock::now() - start < std::chrono::seconds(5)) {
            peer.send("X-Slow: 1\r\n");
            answer += peer.receive(200);
        }
        EXPECT_TRUE(peer.ended());
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer.substr(0, 300);
    }
    // 2 MB of a body said to be 60 MB, then nothing: let go once it stalls, though the bytes
    // would have bought half an hour.
    {
        test::SlowPeer peer(server->port());
        ASSERT_TRUE(peer.sendAll("POST " + soapPath() + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                 std::to_string(60 << 20) + "\r\n\r\n" + std::string(2 << 20, ' ')));
        EXPECT_TRUE(peer.closedWithin(5000));
        EXPECT_EQ(server->http().bodyBytesHeld(), 0u);
    }
}

TEST(RequestBounds, SoapBodiesNoMethodTakesAreRefusedAsTheyArrive) {
    test::DemoServer server;
    const int most = server->requestBounds().maxParams;
    const std::string call = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    const auto inMethod = [&](const std::string& markup) {
        return std::string(call).insert(call.find("</NS1:GetDBServerDateTime>"), markup);
    };
    const auto inBody = [&](const std::string& markup) {
        return std::string(call).insert(call.find("<NS1:GetDBServerDateTime>"), markup);
    };
    const size_t size = 8 << 20;
    const std::string refused = "请求不是有效的SOAP消息：";
    struct Case {
        const char* what;
        std::string body;
        std::string fault;
    } cases[] = {
        {"empty elements as parameters", inMethod(repeated("<a/>", size)),
         refused + "参数太多，最多 " + std::to_string(most) + " 个"},
        {"empty elements beside the method", inBody(repeated("<a/>", size)), refused + "元素太多"},
        {"deep nesting", inMethod(repeated("<a>", size / 2) + repeated("</a>", size / 2)),
         refused + "元素嵌套太深，最多 4 层"},
        {"a million attributes", inMethod("<a " + repeated("x=\"\" ", size) + "/>"),
         refused + "元素的属性太多，最多 8 个"},
        {"a value in a million pieces", inMethod("<a>" + repeated("1<!---->", size) + "</a>"),
         refused + "文本分段太多"},
    };
    for (const Case& k : cases) {
        for (const std::string coding : {"", "br"}) {
            SCOPED_TRACE(std::string(k.what) + " " + coding);
            const std::string sent = coding.empty() ? k.body : brotli(k.body);
            httplib::Headers headers;
            if (!coding.empty()) headers.emplace("Content-Encoding", coding);
            test::RawAnswer a;
            const size_t grown = test::peakGrowth([&] {
                a = test::postRaw(*server, soap::SystemWebService, sent, u"GetDBServerDateTime"_s, headers);
            });
            EXPECT_EQ(a.status, 500);
            EXPECT_NE(a.body.find(k.fault), std::string::npos) << a.body.substr(0, 400);
            // Refused before any tree of it was built: what the body costs is its own bytes (the
            // client's copy among them), no more.
            EXPECT_LT(grown, sent.size() + (16 << 20));
        }
    }
    // As many parameters as the method that takes most is no reason to refuse.
    const test::RawAnswer a =
        test::postRaw(*server, soap::SystemWebService, inMethod(repeated("<p/>", size_t(most) * 4)),
                      u"GetDBServerDateTime"_s);
    EXPECT_EQ(a.body.find(refused), std::string::npos) << a.body.substr(0, 400);
    EXPECT_EQ(a.status, 200);
}

TEST(RequestBounds, SlowIdleAndSilentConnectionsHoldNoWorker) {
    auto options = test::demoServerOptions();
    options.limits.http.maxWorkers = 4;
    // Long enough that a peer is never let go while the test runs.
    options.limits.http.requestTimeout = std::chrono::seconds(20);
    options.limits.http.stallTimeout = std::chrono::seconds(20);
    test::DemoServer server(options);
    const std::string idleHead = "POST " + soapPath() + " HTTP/1.1\r\nHost: x\r\n";
    const std::string silentBody = "POST " + soapPath() +
                                   " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(60 << 20) +
                                   "\r\n\r\n" + std::string(256 << 10, ' ');
    // From five addresses, ten times as many peers as workers: half stop within their head,
    // half within a body said to be 60 MB.
    std::vector<std::unique_ptr<test::SlowPeer>> peers;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"})
        for (int i = 0; i < 8; ++i) {
            peers.push_back(std::make_unique<test::SlowPeer>(server->port(), from));
            ASSERT_TRUE(peers.back()->sendAll(i % 2 ? idleHead : silentBody));
        }
    for (int i = 0; i < 500 && server->http().bodyBytesHeld() < 20 * (256 << 10); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->http().bodyBytesHeld(), size_t(20 * (256 << 10)));
    // A sign-in and a call are answered while every one of them still waits.
    test::ServerClient c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);
    EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName);
    int open = 0;
    for (const auto& peer : peers)
        open += peer->send(" ") ? 1 : 0;
    EXPECT_EQ(open, 40);
}

TEST(RequestBounds, RefusalsForLackOfRoomAreFaultsTheClientShows) {
    const QString busy = u"fault: 服务器正忙，请稍后再试"_s;
    // One address's connections beyond its bound.
    {
        auto options = test::demoServerOptions();
        options.limits.http.maxConnectionsPerAddress = 2;
        test::DemoServer server(options);
        test::SlowPeer a(server->port()), b(server->port());
        ASSERT_TRUE(a.send("POST ") && b.send("POST "));
        while (server->http().openConnections() < 2)
            std::this_thread::yield();
        test::ServerClient c(*server);
        EXPECT_EQ(refusal([&] { c.system.GetDBServerDateTime(); }), busy);
    }
    // Large bodies that wait fill what the server holds in all: a sign-in (a small request) is
    // still served, a large call is turned away.
    {
        auto options = test::demoServerOptions();
        // What their buffers take: up to twice the bytes that came, as they grow.
        options.limits.http.maxBodyBytesInFlight = 4 << 20;
        test::DemoServer server(options);
        // Two peers each hold 1 MB, head and body, of a body said to be 3 MB.
        const std::string head = "POST " + soapPath() +
                                 " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(3 << 20) +
                                 "\r\n\r\n";
        std::vector<std::unique_ptr<test::SlowPeer>> waiting;
        for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
            waiting.push_back(std::make_unique<test::SlowPeer>(server->port(), from));
            ASSERT_TRUE(waiting.back()->sendAll(head + std::string((1 << 20) - head.size(), ' ')));
        }
        const size_t full = 2 * ((1 << 20) - head.size());
        for (int i = 0; i < 500 && server->http().bodyBytesHeld() < full; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(server->http().bodyBytesHeld(), full);
        test::ServerClient c(*server);
        QString id;
        EXPECT_EQ(refusal([&] { id = c.login(dc::Admin, test::AdminPassword); }), u"<answered>"_s);
        EXPECT_EQ(refusal([&] { c.erp.SetPersonal(id, u"x"_s, u"y"_s, QString(1000000, u'z')); }), busy);
    }
}

TEST(ServerMemory, AnIdleServerGivesBackItsConnectionsAndWorkers) {
    auto options = test::demoServerOptions();
    options.limits.idleAfter = std::chrono::milliseconds(300);
    options.limits.http.workerIdleTimeout = std::chrono::milliseconds(300);
    test::DemoServer server(options);
    // Eight clients at once: the pool and the workers grow.
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            test::ServerClient c(*server);
            const QString id = c.login(dc::Admin, test::AdminPassword);
            for (int k = 0; k < 20; ++k)
                c.erp.GetEmployee(id, u"1=1"_s);
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_GT(server->pool().size(), 2);
    EXPECT_GT(server->http().workerThreads(), 2);
    // Idle a while: one connection stays (its statements warm), the workers end.
    for (int i = 0; i < 300 && (server->pool().size() > 1 || server->http().workerThreads() > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server->pool().size(), 1);
    EXPECT_EQ(server->http().workerThreads(), 0);
    // And the server goes on.
    test::ServerClient c(*server);
    const QString id = c.login(dc::Admin, test::AdminPassword);
    EXPECT_EQ(c.system.GetCompanyName(id), dc::CompanyName);
}

TEST(ServerMemory, APooledConnectionKeepsAFewMegabytesOfPagesBetweenCalls) {
    test::DemoServer server;
    const auto cacheOf = [](server::ServerDb& db) {
        int used = 0, highest = 0;
        sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return used;
    };
    {
        // A call that read (here: wrote) 12 MB of pages through its connection.
        const server::DbPool::Lease lease = server->pool().acquire();
        lease.db().execScript(u"CREATE TABLE ScratchPages AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                              "SELECT i + 1 FROM n WHERE i < 40000) SELECT i, randomblob(300) AS b FROM n"_s);
        ASSERT_GT(cacheOf(lease.db()), 8 << 20);
    }
    // Back in the pool, the connection (the next call's) keeps a few megabytes of them.
    const server::DbPool::Lease lease = server->pool().acquire();
    EXPECT_LE(cacheOf(lease.db()), 4 << 20);
    lease.db().execScript(u"DROP TABLE ScratchPages"_s);
}
