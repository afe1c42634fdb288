// What hostile callers may cost the stand-in server, and what a day's work leaves it holding,
// measured on the real server program (kvo-server, beside this one or named by KVO_SERVER) over
// loopback. Its memory is read from /proc: the peak since the scenario began (VmHWM, reset
// through clear_refs) and what it holds (VmRSS).
//
// BM_Headers/conns/port: connections without a login send megabytes of "a:b" header lines (8 MB
// on one connection, 2 MB each on ten; port 0 the services', 1 the push channel's); against as
// many honest calls with bodies of that size at once. excess_MB: the attack's peak growth above
// the honest calls' (target: 64). call_ms: the slowest of the calls a client makes meanwhile
// (target: 1000). back_MB: what the server still holds above its start once the attackers left
// and it was idle a while.
//
// BM_Bodies/kind/conns: SOAP bodies no method takes (empty elements, 8 MB or 2 MB each; the same
// in brotli, 16 MB or 2 MB decoded; deep nesting; attributes; 100,000 parameters), refused; the
// same counters against honest calls of the same decoded size.
//
// BM_HeldWorkers/kind: kind 0: 1,000 connections from five addresses (127.0.0.2-6) stop within
// their heads, half of them adding a header line now and then; kind 1: 260 connections from five
// addresses send 2 MB of a body said to be 60 MB and fall silent. signin_ms: the slowest of the
// sign-ins made meanwhile (target: 1000); excess_MB against as many honest 2 MB calls (kind 1).
//
// BM_DaysWork/seconds: ten clients (sign-ins, lists, reports, saves) for that long, then a minute
// idle: busy_MB and idle_MB are what the server holds above its start at the end of the load and
// after the idle minute (target for idle_MB: 64).

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapEnvelope.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server_fixture.h"
#include "targets.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <httplib.h>

#include <brotli/encode.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;
using kvo::bench::Password;
const char* const Attackers[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};

double ms(Clock::duration d) {
    return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0;
}

QString serverProgram() {
    const QString given = qEnvironmentVariable("KVO_SERVER");
    if (!given.isEmpty()) return given;
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"../kvo-server"_s);
}

// The demo company written once (with four months of history, as the program seeds it), copied
// for each scenario.
const QString& seededFolder() {
    static QTemporaryDir dir;
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        QFile accounts(dir.filePath(u"accounts.txt"_s));
        accounts.open(QIODevice::WriteOnly);
        for (const QString& user : {dc::Admin, dc::Assistant, dc::ShopAssistant})
            accounts.write((user + u'=' + Password + u'\n').toUtf8());
        accounts.close();
        QProcess p;
        p.start(serverProgram(), {u"--data"_s, dir.filePath(u"data"_s), u"--port"_s, u"0"_s, u"--accounts"_s,
                                  accounts.fileName(), u"--history-days"_s, u"120"_s});
        if (!p.waitForReadyRead(600000)) throw std::runtime_error("the server did not start");
        p.terminate();
        p.waitForFinished(60000);
    }
    static const QString path = dir.path();
    return path;
}

void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir())
            copyFolder(f.filePath(), QDir(to).filePath(f.fileName()));
        else
            QFile::copy(f.filePath(), QDir(to).filePath(f.fileName()));
    }
}

int freePort() {
    for (;;) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        const int port = ntohs(a.sin_port);
        if (port % 10 != 9 && port / 10 * 10 + 9 < 65536) return port;
    }
}

// The server program on its own copy of the demo company.
class Server {
public:
    Server() {
        copyFolder(seededFolder(), m_dir.path());
        m_port = freePort();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(serverProgram(),
                        {u"--data"_s, m_dir.filePath(u"data"_s), u"--port"_s, QString::number(m_port),
                         u"--accounts"_s, m_dir.filePath(u"accounts.txt"_s)});
        if (!m_process.waitForReadyRead(120000)) throw std::runtime_error("the server did not start");
        m_process.readAll();
    }
    ~Server() {
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) m_process.kill();
    }
    int port() const { return m_port; }
    int pushPort() const { return m_port / 10 * 10 + 9; }
    QString ip() const { return u"127.0.0.1:%1"_s.arg(m_port); }

    // A field of /proc/<pid>/status in MB.
    double statusMB(const char* field) const {
        std::ifstream status("/proc/" + std::to_string(m_process.processId()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return double(std::stoll(line.substr(std::strlen(field) + 1))) / 1024.0;
        return 0;
    }
    double residentMB() const { return statusMB("VmRSS:"); }
    double peakMB() const { return statusMB("VmHWM:"); }
    // The peak starts again from what is resident now.
    void resetPeak() const {
        std::ofstream("/proc/" + std::to_string(m_process.processId()) + "/clear_refs") << "5";
    }

private:
    QTemporaryDir m_dir;
    int m_port = 0;
    QProcess m_process;
};

// A raw connection from a loopback address of its choosing.
class Peer {
public:
    Peer(int port, const char* from = nullptr) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (from) {
            ::inet_pton(AF_INET, from, &a.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Peer() { ::close(m_fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    bool sendAll(std::string_view bytes) {
        while (m_ok && !bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return m_ok = false;
            bytes.remove_prefix(size_t(n));
        }
        return m_ok;
    }
    // `piece` sent again and again, `bytes` in all, from one buffer.
    bool sendRepeated(const std::string& piece, size_t bytes) {
        std::string block;
        while (block.size() < 65536)
            block += piece;
        for (size_t sent = 0; sent < bytes && m_ok; sent += block.size())
            sendAll(std::string_view(block).substr(0, std::min(block.size(), bytes - sent)));
        return m_ok;
    }
    // Reads until the server ends the connection or ms pass.
    std::string receive(int ms) {
        std::string text;
        char buf[65536];
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            if (text.size() < (1 << 20)) text.append(buf, size_t(n));
        }
        return text;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

std::string soapPath() {
    return kvo::soap::SystemWebService.urlPath().toStdString();
}

std::string callHead(size_t bodyBytes, const std::string& extra = {}) {
    return "POST " + soapPath() + " HTTP/1.1\r\nHost: x\r\nSOAPAction: \"" +
           (kvo::soap::SystemWebService.nameSpace() + u"#GetDBServerDateTime"_s).toStdString() +
           "\"\r\nContent-Type: text/xml\r\n" + extra + "Content-Length: " + std::to_string(bodyBytes) +
           "\r\n\r\n";
}

std::string emptyCall() {
    return kvo::soap::writeRequest(kvo::soap::SystemWebService.nameSpace(), u"GetDBServerDateTime"_s, {})
        .toStdString();
}

// An honest call of `bytes` of body: the call, then a comment that fills it up.
void honestCall(Peer& peer, size_t bytes) {
    const std::string call = emptyCall();
    peer.sendAll(callHead(bytes) + call + "<!--");
    peer.sendRepeated("1", bytes - call.size() - 7);
    peer.sendAll("-->");
    peer.receive(30000);
}

std::string brotli(const std::string& body) {
    std::string out;
    httplib::detail::brotli_compressor br;
    br.compress(body.data(), body.size(), true, [&](const char* d, size_t n) {
        out.append(d, n);
        return true;
    });
    return out;
}

// Calls of GetDBServerDateTime, one every 50 ms while they run; the slowest.
class Caller {
public:
    explicit Caller(const Server& s) : m_system(s.ip()) {
        m_thread = std::thread([this] {
            // One call at least, however short the attack.
            do {
                const auto t0 = Clock::now();
                try {
                    m_system.GetDBServerDateTime();
                } catch (const std::exception&) {
                    ++m_failed;
                }
                m_slowest = std::max(m_slowest.load(), ms(Clock::now() - t0));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            } while (!m_done);
        });
    }
    ~Caller() { stop(); }
    double stop() {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
        return m_slowest;
    }
    int failed() const { return m_failed; }

private:
    IKvoSystemWeb m_system;
    std::atomic<bool> m_done = false;
    std::atomic<double> m_slowest = 0;
    std::atomic<int> m_failed = 0;
    std::thread m_thread;
};

// Runs `each` on n connections at once (a thread each); the server's peak growth in MB.
double peakOf(const Server& s, int n, const std::function<void(int)>& each) {
    const double before = s.residentMB();
    s.resetPeak();
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] { each(i); });
    for (std::thread& t : threads)
        t.join();
    return s.peakMB() - before;
}

// What the server holds above `start` once idle long enough to give memory back.
double heldAfterIdle(const Server& s, double start) {
    std::this_thread::sleep_for(std::chrono::seconds(12));
    return s.residentMB() - start;
}

void report(benchmark::State& state, double attack, double honest, double call, double back) {
    state.counters["attack_MB"] = attack;
    state.counters["honest_MB"] = honest;
    state.counters["excess_MB"] = attack - honest;
    state.counters["call_ms"] = call;
    state.counters["back_MB"] = back;
    kvo::bench::Target(state, "excess_MB", 64);
    kvo::bench::Target(state, "call_ms", 1000);
}

void BM_Headers(benchmark::State& state) {
    const int conns = int(state.range(0));
    const bool push = state.range(1) != 0;
    const size_t bytes = conns == 1 ? size_t(8) << 20 : size_t(2) << 20;
    for (auto _ : state) {
        Server s;
        const double start = s.residentMB();
        const double honest = peakOf(s, conns, [&](int) {
            Peer p(s.port());
            honestCall(p, bytes);
        });
        Caller caller(s);
        const double attack = peakOf(s, conns, [&](int) {
            Peer p(push ? s.pushPort() : s.port());
            p.sendAll(push ? "POST /datasnap/rest/DSAdmin/x HTTP/1.1\r\n"
                           : "POST " + soapPath() + " HTTP/1.1\r\n");
            p.sendRepeated("a:b\r\n", bytes);
            p.receive(3000);
        });
        const double call = caller.stop();
        report(state, attack, honest, call, heldAfterIdle(s, start));
    }
}
BENCHMARK(BM_Headers)
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A body no method takes: 0 empty elements, 1 the same in brotli, 2 deep nesting, 3 attributes,
// 4 100,000 parameters.
std::string hostileBody(int kind, size_t bytes) {
    const std::string call = emptyCall();
    const size_t at = call.find("</NS1:GetDBServerDateTime>");
    std::string inner;
    const auto fill = [&](const std::string& piece, size_t n) {
        inner.reserve(inner.size() + n + piece.size());
        for (const size_t end = inner.size() + n; inner.size() < end;)
            inner += piece;
    };
    switch (kind) {
    case 0:
    case 1:
        fill("<a/>", bytes);
        break;
    case 2:
        for (size_t i = 0, n = bytes / 7; i < n; ++i)
            inner += "<a>";
        for (size_t i = 0, n = bytes / 7; i < n; ++i)
            inner += "</a>";
        break;
    case 3:
        inner = "<a ";
        fill("x=\"\" ", bytes);
        inner += "/>";
        break;
    default:
        for (int i = 0; i < 100000; ++i)
            inner += "<p" + std::to_string(i) + ">1</p" + std::to_string(i) + ">";
    }
    return std::string(call).insert(at, inner);
}

void BM_Bodies(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int conns = int(state.range(1));
    const size_t bytes = conns == 1 ? (kind == 1 ? size_t(16) << 20 : size_t(8) << 20) : size_t(2) << 20;
    const std::string body = hostileBody(kind, bytes);
    const std::string sent = kind == 1 ? brotli(body) : body;
    const std::string head = callHead(sent.size(), kind == 1 ? "Content-Encoding: br\r\n" : "");
    for (auto _ : state) {
        Server s;
        const double start = s.residentMB();
        const double honest = peakOf(s, conns, [&](int) {
            Peer p(s.port());
            honestCall(p, body.size());
        });
        Caller caller(s);
        const double attack = peakOf(s, conns, [&](int) {
            Peer p(s.port());
            p.sendAll(head);
            p.sendAll(sent);
            p.receive(60000);
        });
        const double call = caller.stop();
        report(state, attack, honest, call, heldAfterIdle(s, start));
        state.counters["sent_KB"] = double(sent.size()) / 1024;
    }
}
BENCHMARK(BM_Bodies)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 10}})->Iterations(1)->Unit(benchmark::kMillisecond);

// Sign-ins while `hold` keeps its connections; the slowest, and how many failed.
double signIns(const Server& s, int count, int& failed) {
    IKvoSystemWeb system(s.ip());
    double slowest = 0;
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        try {
            QString id;
            QDateTime at;
            system.Login(dc::CompanyCode, dc::Admin, Password, u"5.7.0.0"_s, u"WINDOWS"_s, id, at);
        } catch (const std::exception&) {
            ++failed;
        }
        slowest = std::max(slowest, ms(Clock::now() - t0));
        std::fprintf(stderr, "sign-in %.0f ms\n", ms(Clock::now() - t0));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return slowest;
}

void BM_HeldWorkers(benchmark::State& state) {
    const bool silentBodies = state.range(0) != 0;
    const int perAddress = silentBodies ? 52 : 200;
    const size_t held = size_t(2) << 20;
    for (auto _ : state) {
        Server s;
        const double start = s.residentMB();
        // Sign-ins on a quiet server first: what a sign-in takes here (its password hash), to
        // read the slowest under attack against.
        int quietFailed = 0;
        state.counters["quiet_signin_ms"] = signIns(s, 5, quietFailed);
        double honest = 0;
        if (silentBodies)
            honest = peakOf(s, 5 * perAddress, [&](int i) {
                Peer p(s.port(), Attackers[i % 5]);
                honestCall(p, held);
            });
        std::vector<std::unique_ptr<Peer>> peers;
        std::mutex peersMutex;
        std::atomic<bool> stop = false;
        std::thread slow;
        s.resetPeak();
        const double before = s.residentMB();
        std::vector<std::thread> openers;
        for (int a = 0; a < 5; ++a)
            openers.emplace_back([&, a] {
                for (int i = 0; i < perAddress; ++i) {
                    auto p = std::make_unique<Peer>(s.port(), Attackers[a]);
                    if (silentBodies) {
                        p->sendAll("POST " + soapPath() + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                   std::to_string(60 << 20) + "\r\n\r\n");
                        p->sendRepeated(" ", held);
                    } else {
                        p->sendAll("POST " + soapPath() + " HTTP/1.1\r\nHost: x\r\n");
                    }
                    std::lock_guard lock(peersMutex);
                    peers.push_back(std::move(p));
                }
            });
        for (std::thread& t : openers)
            t.join();
        if (!silentBodies)
            slow = std::thread([&] {
                // Half of them add a header line every second.
                for (int round = 0; !stop; ++round) {
                    for (size_t i = 0; i < peers.size(); i += 2)
                        peers[i]->sendAll("X-Slow: " + std::to_string(round) + "\r\n");
                    for (int k = 0; k < 10 && !stop; ++k)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        int failed = 0;
        const double slowest = signIns(s, 5, failed);
        stop = true;
        if (slow.joinable()) slow.join();
        const double attack = s.peakMB() - before;
        peers.clear();
        state.counters["signin_ms"] = slowest;
        state.counters["signin_failed"] = failed;
        kvo::bench::Target(state, "signin_ms", 1000);
        state.counters["attack_MB"] = attack;
        if (silentBodies) {
            state.counters["honest_MB"] = honest;
            state.counters["excess_MB"] = attack - honest;
            kvo::bench::Target(state, "excess_MB", 64);
        }
        state.counters["back_MB"] = heldAfterIdle(s, start);
    }
}
BENCHMARK(BM_HeldWorkers)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- what a request builds and answers: BM_Budgets/shape/conns ------------------------------
//
// Each shape sent on `conns` connections at once, against as many honest requests of the same
// method (excess_MB: the server's peak growth above theirs, target 64) while a user signs in
// over and over (signin_ms: the slowest, target 1000):
//  0: SetWorkException from a clerk with no rights, 20,000 rows of 750 int cells (0) and 500
//     null money cells (honest: 9,000 attendance requests, the first without its type: read whole, then
//     refused);
//  1: a body without a login in brotli, 1,316 bytes decoding to 1 GB of blanks (honest: the
//     plain call);
//  2: GetMemberOverView of the demo account from three addresses, each answer left unread for
//     3 s (honest: read at once);
//  3: calls of 60 KB trickled in 4 KB pieces over 2 s from ten addresses (honest: sent at once);
//  4: honest 50 MB bodies (a comment filling them), so only signin_ms counts;
//  5: 100 calls pipelined on each connection (honest: one call each);
//  6: every method of the server's table that reads a change set (a parameter named *Delta),
//     fed shape 0's rows (10,000 of them, the most a save takes) as the demo account, each in
//     turn (honest: one attendance request);
//  7: every read of the table that answers a list (a parameter named *Filter), asked for all
//     rows as the demo account, each answer left unread for 3 s (0.5 s one at a time; honest: no
//     rows, read at once).
// With 6 and 7, `conns` callers at once share one pass over the methods.

std::string soapHead(const kvo::soap::ServiceInfo& service, const QString& method, size_t bodyBytes,
                     const std::string& extra = {}) {
    return "POST " + service.urlPath().toStdString() + " HTTP/1.1\r\nHost: x\r\nSOAPAction: \"" +
           (service.nameSpace() + u'#' + method).toStdString() + "\"\r\nContent-Type: text/xml\r\n" + extra +
           "Content-Length: " + std::to_string(bodyBytes) + "\r\n\r\n";
}

std::string soapCall(const kvo::soap::ServiceInfo& service, const QString& method,
                     const kvo::soap::SoapParams& params) {
    const QByteArray body = kvo::soap::writeRequest(service.nameSpace(), method, params);
    return soapHead(service, method, size_t(body.size())) + body.toStdString();
}

QString signIn(const Server& s, const QString& user) {
    IKvoSystemWeb system(s.ip());
    QString id;
    QDateTime at;
    system.Login(dc::CompanyCode, user, Password, u"5.7.0.0"_s, u"WINDOWS"_s, id, at);
    return id;
}

QByteArray nullCells(int rows) {
    return kvo::bench::RepeatedRows(
        [](int n) {
            TClientDataSet cds;
            for (int i = 0; i < 750; ++i)
                cds.FieldDefs()->Add(u"I%1"_s.arg(i), ftInteger);
            for (int i = 0; i < 500; ++i)
                cds.FieldDefs()->Add(u"M%1"_s.arg(i), ftBCD, 4)->setPrecision(19);
            cds.CreateDataSet();
            for (int i = 0; i < n; ++i) {
                cds.Append();
                for (int f = 0; f < 750; ++f)
                    cds.Fields()->Fields(f)->setAsInteger(0);
                cds.Post();
            }
            return cds.Delta();
        },
        rows);
}

// `bytes` of blanks inside the plain call, in brotli (its largest window).
std::string blankBomb(size_t bytes) {
    const std::string call = emptyCall();
    const size_t at = call.find("</NS1:GetDBServerDateTime>");
    BrotliEncoderState* e = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(e, BROTLI_PARAM_QUALITY, 5);
    BrotliEncoderSetParameter(e, BROTLI_PARAM_LGWIN, 24);
    std::string out;
    const auto feed = [&](const std::string& piece, BrotliEncoderOperation op) {
        size_t inLeft = piece.size();
        const uint8_t* in = reinterpret_cast<const uint8_t*>(piece.data());
        do {
            uint8_t buf[65536];
            size_t outLeft = sizeof buf;
            uint8_t* o = buf;
            BrotliEncoderCompressStream(e, op, &inLeft, &in, &outLeft, &o, nullptr);
            out.append(reinterpret_cast<char*>(buf), sizeof buf - outLeft);
        } while (inLeft > 0 || BrotliEncoderHasMoreOutput(e) ||
                 (op == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(e)));
    };
    feed(call.substr(0, at), BROTLI_OPERATION_PROCESS);
    const std::string blanks(size_t(1) << 20, ' ');
    for (size_t n = 0; n < bytes; n += blanks.size())
        feed(blanks, BROTLI_OPERATION_PROCESS);
    feed(call.substr(at), BROTLI_OPERATION_FINISH);
    BrotliEncoderDestroyInstance(e);
    return out;
}

// Sign-ins one after another until stopped; the slowest and the median.
class SignIns {
public:
    explicit SignIns(const Server& s) : m_system(s.ip()) {
        m_thread = std::thread([this] {
            do {
                const auto t0 = Clock::now();
                try {
                    QString id;
                    QDateTime at;
                    m_system.Login(dc::CompanyCode, dc::Assistant, Password, u"5.7.0.0"_s, u"WINDOWS"_s, id,
                                   at);
                } catch (const std::exception&) {
                    ++m_failed;
                }
                m_times.push_back(ms(Clock::now() - t0));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } while (!m_done);
        });
    }
    ~SignIns() { stop(); }
    void stop() {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
    }
    double slowest() const { return *std::max_element(m_times.begin(), m_times.end()); }
    double median() {
        std::sort(m_times.begin(), m_times.end());
        return m_times[m_times.size() / 2];
    }
    int failed() const { return m_failed; }

private:
    IKvoSystemWeb m_system;
    std::atomic<bool> m_done = false;
    std::vector<double> m_times;
    std::atomic<int> m_failed = 0;
    std::thread m_thread;
};

// The methods of the server's table whose worst input is a change set (6) or a list of all rows
// (7): the service, the method and its parameters, the login's value left to the caller.
struct TableCall {
    const kvo::soap::ServiceInfo* service;
    QString method;
    QStringList params;
};

const std::vector<TableCall>& tableCalls(int shape) {
    static const std::array<std::vector<TableCall>, 2> calls = [] {
        std::array<std::vector<TableCall>, 2> out;
        const kvo::soap::ServiceInfo* services[] = {&kvo::soap::SystemWebService, &kvo::soap::ErpWebService,
                                                    &kvo::soap::CrmWebService};
        const kvo::server::KvoServer table;
        for (const auto& m : table.methods()) {
            if (!m.params || !m.params->in.contains(u"LoginId"_s)) continue;
            const kvo::soap::ServiceInfo* service = nullptr;
            for (const kvo::soap::ServiceInfo* s : services)
                if (s->name() == m.service) service = s;
            if (!service) continue;
            const auto named = [&](const QString& end) {
                return std::any_of(m.params->in.begin(), m.params->in.end(),
                                   [&](const QString& p) { return p.endsWith(end, Qt::CaseInsensitive); });
            };
            if (named(u"Delta"_s))
                out[0].push_back({service, m.method, m.params->in});
            else if (m.access == kvo::server::MethodAccess::Read && named(u"Filter"_s))
                out[1].push_back({service, m.method, m.params->in});
        }
        return out;
    }();
    return calls[size_t(shape - 6)];
}

std::string tableCall(const TableCall& call, const QString& login, const std::string& changeSet,
                      const QString& filter) {
    kvo::soap::SoapParams params;
    for (const QString& p : call.params) {
        if (p == u"LoginId")
            params.push_back({p, kvo::soap::toSoap(login)});
        else if (p.endsWith(u"Delta", Qt::CaseInsensitive))
            params.push_back({p, kvo::soap::toSoap(QByteArray::fromStdString(changeSet))});
        else if (p.endsWith(u"Filter", Qt::CaseInsensitive))
            params.push_back({p, kvo::soap::toSoap(filter)});
        else
            params.push_back({p, kvo::soap::toSoap(QString())});
    }
    // The connection ends with the answer: the caller reads to its end.
    const QByteArray body = kvo::soap::writeRequest(call.service->nameSpace(), call.method, params);
    return soapHead(*call.service, call.method, size_t(body.size()), "Connection: close\r\n") +
           body.toStdString();
}

void BM_Budgets(benchmark::State& state) {
    const int shape = int(state.range(0));
    const int conns = int(state.range(1));
    const auto& erp = kvo::soap::ErpWebService;
    const auto& system = kvo::soap::SystemWebService;
    std::string attackBody, honestBody, bomb;
    if (shape == 0 || shape == 6) {
        // Shape 6: the most rows a save takes (more are refused from the packet's header).
        attackBody = kvo::server::PackBytes(nullCells(shape == 0 ? 20000 : 10000)).toStdString();
        honestBody = kvo::server::PackBytes(kvo::bench::AttendanceRequests(shape == 0 ? 9000 : 1, 100, false))
                         .toStdString();
    } else if (shape == 1) {
        bomb = blankBomb(size_t(1) << 30);
    }
    for (auto _ : state) {
        double honest = 0;
        // The honest requests on a server of their own, the attack on a fresh one: what the one
        // leaves resident does not hide the other's growth.
        for (const bool attacking : {false, true}) {
            if (!attacking && shape == 4) continue;
            Server s;
            const QString clerk = signIn(s, dc::ShopAssistant);
            const QString demo = signIn(s, dc::Admin);
            const auto changeSet = [&](const std::string& packed) {
                return soapCall(erp, u"SetWorkException"_s,
                                {{u"LoginId"_s, kvo::soap::toSoap(clerk)},
                                 {u"Delta"_s, kvo::soap::toSoap(QByteArray::fromStdString(packed))}});
            };
            const std::string overview = soapCall(erp, u"GetMemberOverView"_s,
                                                  {{u"LoginId"_s, kvo::soap::toSoap(demo)},
                                                   {u"Filter"_s, kvo::soap::toSoap(u"1=1"_s)},
                                                   {u"SelectFields"_s, kvo::soap::toSoap(QString())}});
            const std::string plain = soapCall(system, u"GetDBServerDateTime"_s, {});
            std::string attackSet, honestSet;
            if (shape == 0) {
                attackSet = changeSet(attackBody);
                honestSet = changeSet(honestBody);
            }
            // Shapes 6 and 7: the callers share one pass over the methods.
            std::vector<std::string> attackCalls, honestCalls;
            if (shape >= 6)
                for (const TableCall& call : tableCalls(shape)) {
                    attackCalls.push_back(tableCall(call, demo, attackBody, u"1=1"_s));
                    honestCalls.push_back(tableCall(call, demo, honestBody, u"1=0"_s));
                }
            std::atomic<size_t> nextCall = 0;
            const auto run = [&](bool attack, int i) {
                if (shape >= 6) {
                    const std::vector<std::string>& calls = attack ? attackCalls : honestCalls;
                    for (size_t k; (k = nextCall++) < calls.size();) {
                        Peer p(s.port());
                        p.sendAll(calls[k]);
                        if (attack && shape == 7)
                            std::this_thread::sleep_for(std::chrono::milliseconds(conns == 1 ? 500 : 3000));
                        p.receive(60000);
                    }
                    return;
                }
                const char* from = Attackers[i % (shape == 2 ? 3 : shape == 3 ? 5 : 1)];
                Peer p(s.port(), shape == 2 || shape == 3 ? from : nullptr);
                switch (shape) {
                case 0:
                    p.sendAll(attack ? attackSet : honestSet);
                    p.receive(60000);
                    break;
                case 1:
                    if (attack) {
                        p.sendAll(soapHead(system, u"GetDBServerDateTime"_s, bomb.size(),
                                           "Content-Encoding: br\r\n"));
                        p.sendAll(bomb);
                    } else {
                        p.sendAll(plain);
                    }
                    p.receive(60000);
                    break;
                case 2:
                    p.sendAll(overview);
                    if (attack) std::this_thread::sleep_for(std::chrono::seconds(3));
                    p.receive(30000);
                    break;
                case 3: {
                    const std::string call = emptyCall();
                    const size_t bytes = 60 * 1024;
                    std::string whole =
                        callHead(bytes) + call + "<!--" + std::string(bytes - call.size() - 7, '1') + "-->";
                    if (attack)
                        for (size_t at = 0; at < whole.size(); at += 4096) {
                            p.sendAll(std::string_view(whole).substr(at, 4096));
                            std::this_thread::sleep_for(std::chrono::milliseconds(130));
                        }
                    else
                        p.sendAll(whole);
                    p.receive(30000);
                    break;
                }
                case 4:
                    honestCall(p, size_t(50) << 20);
                    break;
                default: {
                    std::string calls;
                    for (int k = 0; k < (attack ? 100 : 1); ++k)
                        calls += plain;
                    p.sendAll(calls);
                    p.receive(3000);
                }
                }
            };
            if (!attacking) {
                honest = peakOf(s, conns, [&](int i) { run(false, i); });
                continue;
            }
            nextCall = 0;
            SignIns signins(s);
            const double attack = peakOf(s, conns, [&](int i) { run(true, i); });
            signins.stop();
            state.counters["attack_MB"] = attack;
            state.counters["honest_MB"] = honest;
            state.counters["excess_MB"] = attack - honest;
            state.counters["signin_ms"] = signins.slowest();
            state.counters["signin_median_ms"] = signins.median();
            state.counters["signin_failed"] = signins.failed();
            kvo::bench::Target(state, "excess_MB", 64);
            kvo::bench::Target(state, "signin_ms", 1000);
        }
    }
}
BENCHMARK(BM_Budgets)
    ->Args({0, 1})
    ->Args({0, 10})
    ->Args({0, 50})
    ->Args({1, 1})
    ->Args({1, 10})
    ->Args({1, 50})
    ->Args({2, 50})
    ->Args({2, 300})
    ->Args({3, 1000})
    ->Args({4, 10})
    ->Args({5, 50})
    ->Args({6, 1})
    ->Args({6, 50})
    ->Args({7, 1})
    ->Args({7, 50})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_DaysWork(benchmark::State& state) {
    const auto length = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        Server s;
        const double start = s.residentMB();
        s.resetPeak();
        std::atomic<long> calls = 0, failures = 0;
        const auto end = Clock::now() + length;
        std::vector<std::thread> clients;
        for (int i = 0; i < 10; ++i)
            clients.emplace_back([&, i] {
                IKvoSystemWeb system(s.ip());
                IKvoErpWeb erp(s.ip());
                const QString user = i % 3 == 0 ? dc::Admin : i % 3 == 1 ? dc::Assistant : dc::ShopAssistant;
                QString id;
                const auto call = [&](const std::function<void()>& f) {
                    try {
                        f();
                    } catch (const std::exception&) {
                        ++failures;
                    }
                    ++calls;
                };
                for (int round = 0; Clock::now() < end; ++round) {
                    if (round % 20 == 0)
                        call([&] {
                            QDateTime at;
                            system.Login(dc::CompanyCode, user, Password, u"5.7.0.0"_s, u"WINDOWS"_s, id, at);
                        });
                    call([&] { erp.GetEmployee(id, u"1=1"_s); });
                    call([&] { erp.GetProduct(id, u"1=1"_s, QString()); });
                    call([&] { erp.GetMember(id, u"1=1"_s); });
                    call([&] { erp.GetStockBill(id, u"1=1"_s, QString()); });
                    call([&] { erp.GetSalesStock(id, u"1=1"_s, QString()); });
                    call([&] { erp.GetOutStock(id, u"1=1"_s, QString()); });
                    call([&] { erp.GetInStock(id, u"1=1"_s, QString()); });
                    call([&] {
                        erp.SetPersonal(id, u"bench"_s, u"k%1"_s.arg(round % 50), QString(2000, u'v'));
                    });
                    if (user == dc::Admin)
                        call([&] {
                            erp.SetAddressBook(id, u"上游供货商"_s,
                                               kvo::bench::NewVendor(u"供货商%1-%2"_s.arg(i).arg(round)));
                        });
                }
            });
        for (std::thread& t : clients)
            t.join();
        const double busy = s.residentMB() - start;
        const double peak = s.peakMB() - start;
        std::this_thread::sleep_for(std::chrono::seconds(60));
        state.counters["busy_MB"] = busy;
        state.counters["peak_MB"] = peak;
        state.counters["idle_MB"] = s.residentMB() - start;
        state.counters["calls"] = double(calls);
        state.counters["failures"] = double(failures);
        kvo::bench::Target(state, "idle_MB", 64);
    }
}
BENCHMARK(BM_DaysWork)->Arg(120)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
