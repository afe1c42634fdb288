// What a request takes from its first byte to the last byte of its answer is held against the
// budgets of its address, its account and the server, over real HTTP on loopback, as the caller
// concerned: a change set a clerk without rights sends, a body in a content coding without a
// login, the answers the demo account leaves unread, a body that arrives in pieces; and every
// method of the table fed its worst input, one at a time and many at once from one address and
// from five.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

constexpr size_t Megabyte = size_t(1) << 20;
const char* const BudgetAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
const std::string BusyWords = "服务器正忙，请稍后再试";

// Budgets small enough to show each one at work.
server::ServerOptions smallBudgets() {
    auto o = test::demoServerOptions();
    o.limits.http.maxRequestBytes = 4 * Megabyte;
    o.limits.http.maxBodyBytesPerAddress = 8 * Megabyte;
    o.limits.http.maxBodyBytesInFlight = 16 * Megabyte;
    o.limits.http.reservedBytes = 2 * Megabyte;
    o.limits.http.maxBytesPerAccount = 6 * Megabyte;
    o.limits.maxPacketBytes = qsizetype(16 * Megabyte);
    return o;
}

// A change set of `rows` rows of 200 integer cells (0) and 100 null money cells: small once
// packed, and far more once read than its bytes.
QByteArray cellRows(int rows) {
    const auto write = [](int n) {
        TClientDataSet cds;
        for (int i = 0; i < 200; ++i)
            cds.FieldDefs()->Add(u"I%1"_s.arg(i), ftInteger);
        for (int i = 0; i < 100; ++i)
            cds.FieldDefs()->Add(u"M%1"_s.arg(i), ftBCD, 4)->setPrecision(19);
        cds.CreateDataSet();
        for (int r = 0; r < n; ++r) {
            cds.Append();
            for (int i = 0; i < 200; ++i)
                cds.Fields()->Fields(i)->setAsInteger(0);
            cds.Post();
        }
        return cds.Delta();
    };
    // Two rows written, the second repeated: the count in the header (bytes 14-17).
    const QByteArray one = write(1), two = write(2);
    const QByteArray row = two.mid(one.size());
    QByteArray out = one;
    const uint32_t count = uint32_t(rows);
    std::memcpy(out.data() + 14, &count, 4);
    for (int i = 1; i < rows; ++i)
        out.append(row);
    return server::PackBytes(out);
}

std::string rawCallOf(const soap::ServiceInfo& service, const QString& method, const soap::SoapParams& params,
                      const std::string& extraHeaders = {}, const std::string& body = {}) {
    const std::string text = body.empty() ? test::soapRequest(service, method, params) : body;
    return "POST " + service.urlPath().toStdString() + " HTTP/1.1\r\nHost: x\r\nSOAPAction: \"" +
           (service.nameSpace() + u'#' + method).toStdString() + "\"\r\nContent-Type: text/xml\r\n" +
           extraHeaders + "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
}

// The answer's status line and the fault's words, if any.
std::string statusAndFault(const std::string& answer) {
    const size_t start = answer.find("<faultstring>");
    const std::string status = answer.substr(0, answer.find("\r\n"));
    if (start == std::string::npos) return status;
    const size_t end = answer.find("</faultstring>", start);
    return status + " " + answer.substr(start + 13, end - start - 13);
}

std::string answerTo(server::KvoServer& s, const std::string& request, const char* from = nullptr) {
    test::SlowPeer peer(s.port(), from);
    peer.sendAll(request);
    return statusAndFault(peer.receive(30000, "Envelope>"));
}

std::string brotliOf(const std::string& body) {
    std::string out;
    httplib::detail::brotli_compressor br;
    br.compress(body.data(), body.size(), true, [&](const char* d, size_t n) {
        out.append(d, n);
        return true;
    });
    return out;
}

std::string gzipOf(const std::string& body) {
    std::string out;
    httplib::detail::gzip_compressor gz;
    gz.compress(body.data(), body.size(), true, [&](const char* d, size_t n) {
        out.append(d, n);
        return true;
    });
    return out;
}

} // namespace

TEST(RequestBudgets, ChangeSetsAreHeldAgainstTheBudgetsBeforeTheyAreUnpackedOrRead) {
    test::DemoServer server(smallBudgets());
    test::ServerClient c(*server);
    const QString clerk = c.login(dc::ShopAssistant, test::ShopPassword);
    // What a change set that was read answers: the rows lack what a request is.
    const std::string Read = "HTTP/1.1 200 OK 提交的数据缺少主键字段：SerialNo";
    const auto save = [&](const QByteArray& packed) {
        return rawCallOf(soap::ErpWebService, u"SetWorkException"_s,
                         {{u"LoginId"_s, soap::toSoap(clerk)}, {u"Delta"_s, soap::toSoap(packed)}});
    };
    // A packet whose header counts more rows than a save takes, followed by 60 MB of zeros (more
    // than a packet may unpack to): refused from its first bytes, nothing more unpacked.
    QByteArray header = server::UnpackBytes(cellRows(2)).left(24);
    const uint32_t many = 30000;
    std::memcpy(header.data() + 14, &many, 4);
    const QByteArray claimed = server::PackBytes(header + QByteArray(60 * int(Megabyte), '\0'));
    // Each request: what it is, from where, and its answer.
    const struct {
        const char* what;
        std::string request;
        const char* from;
        std::string answer;
    } cases[] = {
        {"a header of too many rows", save(claimed), nullptr,
         "HTTP/1.1 200 OK 一次保存的数据太多，最多 10000 行"},
        // 1,000 rows take some 30 MB once read: more than one address may ever hold.
        {"rows past what one request may hold", save(cellRows(1000)), nullptr,
         "HTTP/1.1 200 OK 提交的数据太多，不能保存"},
        // 100 rows fit, and are read (then refused by the request's own rules).
        {"rows that fit", save(cellRows(100)), BudgetAddresses[0], Read},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(answerTo(*server, k.request, k.from), k.answer);
    }
    EXPECT_LE(server->http().peakHeld(), 8 * Megabyte + 2 * Megabyte);
    // What the rows that fit take while five addresses send them at once is bounded in all: some
    // are read, the rest wait no worker and are told to come back.
    std::vector<std::string> answers(10);
    std::vector<std::thread> senders;
    const std::string fits = save(cellRows(300));
    for (size_t i = 0; i < answers.size(); ++i)
        senders.emplace_back([&, i] { answers[i] = answerTo(*server, fits, BudgetAddresses[i % 5]); });
    for (std::thread& t : senders)
        t.join();
    int read = 0, busy = 0;
    for (const std::string& a : answers) {
        read += a == Read;
        busy += a == "HTTP/1.1 200 OK " + BusyWords;
    }
    EXPECT_EQ(read + busy, 10);
    EXPECT_GT(read, 0);
    EXPECT_LE(server->http().peakHeld(), 16 * Megabyte + 2 * Megabyte);
}

TEST(RequestBudgets, ADecodersWindowIsHeldBeforeAByteIsDecoded) {
    auto options = smallBudgets();
    options.limits.http.maxBodyBytesPerAddress = 3 * Megabyte;
    test::DemoServer server(options);
    // The plain call padded with blanks to 1 MB: brotli's window is 4 MB, gzip's 32 KB.
    std::string body = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    body.insert(body.find("</SOAP-ENV:Body>"), std::string(Megabyte, ' '));
    const struct {
        const char* coding;
        std::string bytes;
        std::string answer;
    } cases[] = {
        {"br", brotliOf(body), "HTTP/1.1 503 Service Unavailable " + BusyWords},
        {"gzip", gzipOf(body), "HTTP/1.1 200 OK"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.coding);
        ASSERT_LT(k.bytes.size(), 64u << 10);
        EXPECT_EQ(
            answerTo(*server, rawCallOf(soap::SystemWebService, u"GetDBServerDateTime"_s, {},
                                        std::string("Content-Encoding: ") + k.coding + "\r\n", k.bytes)),
            k.answer);
    }
}

TEST(RequestBudgets, AnAccountsUnreadAnswersAreHeldAgainstItsShare) {
    auto options = smallBudgets();
    options.limits.http.maxBodyBytesPerAddress = 16 * Megabyte;
    options.limits.http.maxBodyBytesInFlight = 32 * Megabyte;
    options.limits.http.maxBytesPerAccount = 12 * Megabyte;
    test::DemoServer server(options);
    test::ServerClient c(*server);
    const QString demo = c.login(dc::Admin, test::AdminPassword);
    const QString other = c.login(dc::Assistant, test::AssistantPassword);
    // A large answer: a print template of 2.5 MB that packs no smaller, read back whole.
    QByteArray doc(qsizetype(5 * Megabyte / 2), Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(doc.data()), doc.size() / 4);
    doc.replace(0, 4, "PK\x03\x04");
    c.erp.SetPrintStyle(demo, u"大.xlt"_s, PackVariant(doc));
    const auto template_ = [](const QString& id) {
        return rawCallOf(soap::ErpWebService, u"GetPrintStyleDoc"_s,
                         {{u"LoginId"_s, soap::toSoap(id)}, {u"FileName"_s, soap::toSoap(u"大.xlt"_s)}});
    };
    // Readers that take their answers slowly, from addresses of their own: what the socket does
    // not take stays with the server, held against the account.
    std::vector<std::unique_ptr<test::SlowPeer>> readers;
    std::string refused;
    for (int i = 0; i < 10 && refused.empty(); ++i) {
        readers.push_back(std::make_unique<test::SlowPeer>(server->port(), BudgetAddresses[i % 5], 1024));
        readers.back()->sendAll(template_(demo));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string next = answerTo(*server, template_(demo));
        if (next.find(BusyWords) != std::string::npos) refused = next;
    }
    EXPECT_EQ(refused, "HTTP/1.1 503 Service Unavailable " + BusyWords)
        << "the account's share held its answers";
    EXPECT_LE(readers.size(), 6u) << "more answers held than the share has room for";
    // Another account, and a sign-in, are served meanwhile.
    EXPECT_EQ(answerTo(*server, template_(other)), "HTTP/1.1 200 OK");
    EXPECT_EQ(test::faultText([&] { c.login(dc::Admin, test::AdminPassword); }), u"<no fault>"_s);
    // Once the answers are taken the account is served again.
    for (const auto& peer : readers)
        EXPECT_NE(peer->receive(20000, "Envelope>").find("Envelope>"), std::string::npos);
    readers.clear();
    EXPECT_EQ(answerTo(*server, template_(demo)), "HTTP/1.1 200 OK");
}

TEST(RequestBudgets, WhatABuffersGrowthTakesIsCountedNotTheBytesThatCame) {
    auto options = smallBudgets();
    options.limits.http.maxBodyBytesPerAddress = Megabyte;
    test::DemoServer server(options);
    // 600 KB of a call in chunks of 4 KB: the buffer it arrives in grows by doubling past 1 MB,
    // more than the address may hold, though fewer bytes came.
    std::string body = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    body.insert(body.find("</SOAP-ENV:Body>"), std::string(600 << 10, ' '));
    std::string chunked = "POST " + soap::SystemWebService.urlPath().toStdString() +
                          " HTTP/1.1\r\nHost: x\r\nSOAPAction: \"" +
                          (soap::SystemWebService.nameSpace() + u"#GetDBServerDateTime"_s).toStdString() +
                          "\"\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += 4096) {
        const std::string piece = body.substr(at, 4096);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    EXPECT_EQ(answerTo(*server, chunked), "HTTP/1.1 503 Service Unavailable " + BusyWords);
    // By its length the buffer is made as large as the body at once: within the budget.
    EXPECT_EQ(answerTo(*server, rawCallOf(soap::SystemWebService, u"GetDBServerDateTime"_s, {}, {}, body)),
              "HTTP/1.1 200 OK");
}

// Every method of the table with every parameter but the login its worst value (a change set of
// many rows, which is also the longest text a parameter takes), as the demo account: one at a
// time, then ten at once from one address and fifty from five. Whatever each answers, nothing
// holds more than the budgets, and a sign-in still gets in.
TEST(RequestBudgets, EveryMethodsWorstInputStaysWithinTheBudgets) {
    test::DemoServer server(smallBudgets());
    test::ServerClient c(*server);
    const QString demo = c.login(dc::Admin, test::AdminPassword);
    const QByteArray worst = cellRows(3000);
    const soap::ServiceInfo* services[] = {&soap::SystemWebService, &soap::ErpWebService,
                                           &soap::CrmWebService};
    std::vector<std::string> requests;
    for (const auto& m : server->methods()) {
        // Signing in and out would change the session the others run in.
        if (!m.params || m.method.compare(u"Login", Qt::CaseInsensitive) == 0 ||
            m.method.compare(u"Logout", Qt::CaseInsensitive) == 0)
            continue;
        const soap::ServiceInfo* service = nullptr;
        for (const soap::ServiceInfo* s : services)
            if (s->name() == m.service) service = s;
        ASSERT_TRUE(service) << m.service.toStdString();
        soap::SoapParams params;
        for (const QString& p : m.params->in)
            params.push_back({p, p == u"LoginId" ? soap::toSoap(demo) : soap::toSoap(worst)});
        requests.push_back(rawCallOf(*service, m.method, params));
    }
    ASSERT_GT(requests.size(), 300u);
    const size_t bound = 16 * Megabyte + 2 * Megabyte;
    for (const std::string& r : requests) {
        const std::string answer = answerTo(*server, r);
        ASSERT_FALSE(answer.empty()) << r.substr(0, 300);
        ASSERT_LE(server->http().peakHeld(), bound) << r.substr(0, 300);
    }
    // Many at once: the methods that read change sets, ten from one address and fifty from five.
    std::vector<const std::string*> readers;
    for (const std::string& r : requests)
        if (r.find("SOAPAction") != std::string::npos && r.find("#Set") != std::string::npos)
            readers.push_back(&r);
    for (const auto& [count, addresses] : {std::pair{10, 1}, std::pair{50, 5}}) {
        std::atomic<size_t> next = 0;
        std::vector<std::thread> senders;
        for (int i = 0; i < count; ++i)
            senders.emplace_back([&, i] {
                for (size_t k; (k = next++) < readers.size();)
                    answerTo(*server, *readers[k], BudgetAddresses[i % addresses]);
            });
        EXPECT_EQ(test::faultText([&] { c.login(dc::Assistant, test::AssistantPassword); }), u"<no fault>"_s);
        for (std::thread& t : senders)
            t.join();
        EXPECT_LE(server->http().peakHeld(), bound) << count << " at once";
    }
}

// A body in a content coding decodes to only so many times its bytes, and an allowance; the
// decoders' windows together are bounded whatever each request's budgets hold. Without a login.
TEST(RequestBudgets, ACodedBodyDecodesOnlySoFarAndItsWindowWaitsForRoom) {
    const auto padded = [](size_t bytes, bool digits) {
        std::string body = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
        std::string fill(bytes, ' ');
        if (digits) {
            QRandomGenerator random(11);
            for (char& d : fill)
                d = char('0' + random.bounded(10));
        }
        return body.insert(body.find("</SOAP-ENV:Body>"), fill);
    };
    const std::string TooLarge = "HTTP/1.1 413 Payload Too Large 请求太大，最多 4 MB";
    const struct {
        const char* what;
        size_t windows; // what the decoders' windows may take at once
        const char* coding;
        std::string bytes;
        std::string answer;
    } cases[] = {
        // 3 MB of blanks in a few kilobytes: far past what so few bytes may decode to.
        {"gzip of blanks", 40 * Megabyte, "gzip", gzipOf(padded(3 * Megabyte, false)), TooLarge},
        {"brotli of blanks", 40 * Megabyte, "br", brotliOf(padded(3 * Megabyte, false)), TooLarge},
        // Digits pack to about half: an honest body decodes whole.
        {"gzip of digits", 40 * Megabyte, "gzip", gzipOf(padded(3 * Megabyte, true)), "HTTP/1.1 200 OK"},
        // brotli's 4 MB window finds no room among the decoders' 2 MB; gzip's 32 KB does.
        {"brotli's window", 2 * Megabyte, "br", brotliOf(padded(100 << 10, true)),
         "HTTP/1.1 503 Service Unavailable " + BusyWords},
        {"gzip's window", 2 * Megabyte, "gzip", gzipOf(padded(100 << 10, true)), "HTTP/1.1 200 OK"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto options = smallBudgets();
        options.limits.http.codedAllowance = 256 << 10;
        options.limits.http.maxCodingWindowBytes = k.windows;
        test::DemoServer server(options);
        EXPECT_EQ(
            answerTo(*server, rawCallOf(soap::SystemWebService, u"GetDBServerDateTime"_s, {},
                                        std::string("Content-Encoding: ") + k.coding + "\r\n", k.bytes)),
            k.answer);
    }
}

namespace {

// Threads of this process at a niceness.
int threadsAtNiceness(int nice) {
    int n = 0;
    for (const QString& tid : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/self/task/%1/stat"_s.arg(tid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // The fields after the name (which may hold blanks): state is the third, nice the 19th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        n += fields.size() > 16 && fields[16].toInt() == nice;
    }
    return n;
}

} // namespace

// With the only worker of small calls held by a call whose answer the peer does not take: the
// call is lowered in priority once it has run long, a sign-in is served at once on workers of
// its own, and the calls waiting take turns by account, so another account's call from the
// same address does not wait behind all of the demo account's.
TEST(RequestBudgets, ASignInAndEveryAccountGetTheirTurnWhileCallsHoldTheWorkers) {
    auto options = smallBudgets();
    options.limits.http.maxBodyBytesPerAddress = 16 * Megabyte;
    options.limits.http.maxBodyBytesInFlight = 32 * Megabyte;
    options.limits.http.maxBytesPerAccount = 12 * Megabyte;
    options.limits.http.maxWorkers = 1;
    options.limits.http.maxBufferedAnswer = 64 << 10;
    options.limits.http.requestTimeout = std::chrono::milliseconds(30000);
    test::DemoServer server(options);
    test::ServerClient c(*server);
    const QString demo = c.login(dc::Admin, test::AdminPassword);
    const QString other = c.login(dc::Assistant, test::AssistantPassword);
    QByteArray doc(qsizetype(5 * Megabyte / 2), Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(doc.data()), doc.size() / 4);
    doc.replace(0, 4, "PK\x03\x04");
    c.erp.SetPrintStyle(demo, u"大.xlt"_s, PackVariant(doc));
    c.erp.GetEmployee(other, u"1=1"_s);
    const int lowered = threadsAtNiceness(10);
    auto held = std::make_unique<test::SlowPeer>(server->port(), nullptr, 1024);
    held->sendAll(
        rawCallOf(soap::ErpWebService, u"GetPrintStyleDoc"_s,
                  {{u"LoginId"_s, soap::toSoap(demo)}, {u"FileName"_s, soap::toSoap(u"大.xlt"_s)}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(threadsAtNiceness(10), lowered + 1) << "the long call runs at the lower priority";
    // Six calls of the demo account, then one of another account, all from one address.
    const auto query = [](const QString& method, const QString& id) {
        return rawCallOf(soap::ErpWebService, method,
                         {{u"LoginId"_s, soap::toSoap(id)}, {u"Filter"_s, soap::toSoap(u"1=1"_s)}});
    };
    std::vector<std::unique_ptr<test::SlowPeer>> waiting;
    for (int i = 0; i < 7; ++i) {
        waiting.push_back(std::make_unique<test::SlowPeer>(server->port()));
        waiting.back()->sendAll(i < 6 ? query(u"GetMember"_s, demo) : query(u"GetEmployee"_s, other));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server->clearCallLog();
    EXPECT_EQ(test::faultText([&] { c.login(dc::ShopAssistant, test::ShopPassword); }), u"<no fault>"_s);
    EXPECT_EQ(server->callLog(), QStringList{u"IKvoSystemWeb.Login"_s})
        << "the sign-in waited behind the calls";
    held.reset();
    for (const auto& peer : waiting)
        EXPECT_NE(peer->receive(30000, "Envelope>").find("Envelope>"), std::string::npos);
    const QStringList log = server->callLog();
    ASSERT_EQ(log.size(), 8);
    EXPECT_LE(log.indexOf(u"IKvoErpWeb.GetEmployee"_s), 2) << log.join(u' ').toStdString();
}

// Change sets packed small arrive as small requests but take megabytes once read: they wait for
// a turn among the large requests, so ten from five addresses are all read, one after another,
// none turned away and no more held than one takes.
TEST(RequestBudgets, SmallRequestsThatBuildMuchWaitForALargeTurn) {
    auto options = smallBudgets();
    options.limits.http.maxWorkers = 8;
    options.limits.http.maxHeavyWorkers = 1;
    test::DemoServer server(options);
    test::ServerClient c(*server);
    const QString clerk = c.login(dc::ShopAssistant, test::ShopPassword);
    const QByteArray rows = cellRows(300);
    ASSERT_LT(rows.size(), 16 << 10) << "a small request";
    const std::string save =
        rawCallOf(soap::ErpWebService, u"SetWorkException"_s,
                  {{u"LoginId"_s, soap::toSoap(clerk)}, {u"Delta"_s, soap::toSoap(rows)}});
    EXPECT_EQ(answerTo(*server, save), "HTTP/1.1 200 OK 提交的数据缺少主键字段：SerialNo");
    const size_t one = server->http().peakHeld();
    std::vector<std::string> answers(10);
    std::vector<std::thread> senders;
    for (size_t i = 0; i < answers.size(); ++i)
        senders.emplace_back([&, i] { answers[i] = answerTo(*server, save, BudgetAddresses[i % 5]); });
    for (std::thread& t : senders)
        t.join();
    for (const std::string& a : answers)
        EXPECT_EQ(a, "HTTP/1.1 200 OK 提交的数据缺少主键字段：SerialNo");
    EXPECT_LE(server->http().peakHeld(), one + 2 * Megabyte);
}

// A request whose body is past the small bound, or comes in a content coding, is served by the
// workers of large requests at their lower priority; a small one at the usual priority.
TEST(RequestBudgets, LargeAndCodedBodiesAreServedAtTheLowerPriority) {
    server::KvoServer s(test::demoServerOptions());
    s.http().Post("/niceness", [](const httplib::Request&, httplib::Response& res, std::string&) {
        res.set_content(std::to_string(::getpriority(PRIO_PROCESS, 0)), "text/plain");
    });
    s.start();
    const auto nicenessFor = [&](const std::string& body, const std::string& coding) {
        test::SlowPeer peer(s.port());
        peer.sendAll("POST /niceness HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n" + coding +
                     "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                     body);
        const std::string answer = peer.receive(30000);
        return answer.substr(answer.find("\r\n\r\n") + 4);
    };
    const std::string large(s.options().limits.http.smallRequestBytes * 2, 'x');
    const struct {
        std::string body, coding, niceness;
    } cases[] = {
        {"small", "", "0"},
        {large, "", "10"},
        {gzipOf("small"), "Content-Encoding: gzip\r\n", "10"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(nicenessFor(k.body, k.coding), k.niceness) << k.body.size() << " bytes " << k.coding;
}
