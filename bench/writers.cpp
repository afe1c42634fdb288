// Tills saving at once: client processes of their own against one stand-in server, over SOAP and
// HTTP on loopback. A sale is a till sale of 20 IMEIs with two pay lines (cash and the member's
// savings) saved and approved, as bench_till's. Each client signs in, receives its own codes and
// packs its sales before the clock starts; then all start together. Run pinned to two cores
// (taskset -c 0,1, or CPUS=0,1 with scripts/bench.sh): the clients share them with the server.
//
// BM_WritersVsOne/folder:<0|1>/writers:<n>: n client processes saving 240 sales between them,
// without a data folder (folder:0, commits not synced) and with one (folder:1, each commit synced
// before it is answered), against the same 240 sales saved by one client on the same server,
// turn about. Counters: "sales_per_s" and "one_sales_per_s" (throughput with n writers and with
// one), "server_ms_per_sale" (the server's processor time a sale), and "ratio", a sale's time
// with n writers over its time with one. Target: ratio ≤ 1 (a second till adds sales, or at
// least keeps them).
//
// BM_MixedLoad/clients:50: 50 clients, each a till that looks a code up in stock, reads the
// vendor list, saves and approves a sale and reads it back, ten times without a pause.
// Counters: "setretail_p50_ms" and "setretail_p99_ms" (a sale's save, as its till waits for it),
// "approve_p50_ms" and "approve_p99_ms" (its approval), "read_p99_ms" (the reads). Target:
// SetRetail p99 under 1 s.

#include "core/KvoCommon.h"
#include "targets.h"
#include "till_sale.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Lines = kvo::bench::SaleLines;
// Lines of one receiving bill (the codes a client sells come in before the clock starts).
constexpr int ReceiveLines = 500;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// --- a till: one client process ---------------------------------------------------------------

// What a till needs of the company, passed on its command line.
struct TillArgs {
    QString serverIp;
    kvo::bench::TTillCompany company;
    qint64 firstCode = 0;
    int sales = 0;
    bool reads = false;
};

class Till {
public:
    explicit Till(const TillArgs& a) : m_a(a), m_system(a.serverIp), m_erp(a.serverIp) {
        QDateTime at;
        m_system.Login(dc::CompanyCode, dc::Admin, kvo::bench::Password, u"5.7.0.0"_s, u"WINDOWS"_s, m_id,
                       at);
    }

    // The codes of every sale received into the main depot, and every sale packed.
    void prepare() {
        QStringList codes;
        for (int i = 0; i < m_a.sales * Lines; ++i)
            codes << u"8%1"_s.arg(m_a.firstCode + i, 14, 10, QLatin1Char('0'));
        for (qsizetype from = 0; from < codes.size(); from += ReceiveLines)
            kvo::bench::ReceiveCodes(m_erp, m_id, m_a.company, codes.mid(from, ReceiveLines));
        for (int s = 0; s < m_a.sales; ++s) {
            const QStringList batch = codes.mid(qsizetype(s) * Lines, Lines);
            m_firstCodes << batch.first();
            m_sales.push_back(PackVariant(kvo::bench::NewSale(m_erp, m_id, m_a.company, batch)->Delta()));
        }
    }

    // The sales saved and approved, one after the other; with reads, each sale's first code looked
    // up in stock and the vendor list read before it, the sale read back after.
    void run() {
        for (int s = 0; s < m_a.sales; ++s) {
            if (m_a.reads) {
                const auto r = Clock::now();
                m_erp.GetInStock(
                    m_id, FilterEquals(u"UniqueCode"_s, m_firstCodes[s]) + u" and (InRemainQuantity > 0)"_s,
                    u"Id, ProductId, DepotId, UniqueCode, InRemainQuantity"_s);
                m_erp.GetAddressBook(m_id, u"上游供货商"_s, u"State = '启用'"_s, QString());
                m_readMs.push_back(ms(r, Clock::now()));
            }
            const auto t0 = Clock::now();
            const QString serial = m_erp.SetRetail(m_id, m_sales[size_t(s)]);
            const auto t1 = Clock::now();
            m_setMs.push_back(ms(t0, t1));
            m_erp.ApproveRetail(m_id, serial);
            m_approveMs.push_back(ms(t1, Clock::now()));
            if (m_a.reads) {
                const auto r = Clock::now();
                m_erp.GetRetail(m_id, serial);
                m_readMs.push_back(ms(r, Clock::now()));
            }
        }
    }
    const std::vector<double>& setMs() const { return m_setMs; }
    const std::vector<double>& approveMs() const { return m_approveMs; }
    const std::vector<double>& readMs() const { return m_readMs; }

private:
    static double ms(Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    }

    TillArgs m_a;
    IKvoSystemWeb m_system;
    IKvoErpWeb m_erp;
    QString m_id;
    QStringList m_firstCodes;
    std::vector<QVariant> m_sales;
    std::vector<double> m_setMs, m_approveMs, m_readMs;
};

QString joined(const std::vector<double>& v) {
    QStringList out;
    for (double x : v)
        out << QString::number(x, 'f', 3);
    return out.join(u',');
}

// The client process: "ready" once prepared, waits for "go" on its input, then "done <end ns>
// <SetRetail ms,...> a<ApproveRetail ms,...> r<read ms,...>"; "error <text>" when anything fails.
int tillMain(const QStringList& args) {
    std::string line;
    try {
        if (args.size() != 8)
            throw std::runtime_error("usage: --till ip phone member vendor first sales reads");
        const TillArgs a{args[1],         args[2],        args[3], args[4], args[5].toLongLong(),
                         args[6].toInt(), args[7] == u"1"};
        Till till(a);
        till.prepare();
        std::cout << "ready" << std::endl;
        if (!std::getline(std::cin, line) || line != "go") return 1;
        till.run();
        const auto end =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
        std::cout << "done " << end.count() << ' ' << joined(till.setMs()).toStdString() << " a"
                  << joined(till.approveMs()).toStdString() << " r" << joined(till.readMs()).toStdString()
                  << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cout << "error " << e.what() << std::endl;
        return 1;
    }
}

// --- the server and its tills -------------------------------------------------------------------

struct Company {
    explicit Company(bool folder)
        : server(Options(folder ? dir.path() : QString())), till(kvo::bench::PrepareTillCompany(server)) {}

    static kvo::server::ServerOptions Options(const QString& dataDir) {
        kvo::server::ServerOptions o = kvo::bench::Options(dataDir);
        // The months of bills the program itself starts with: a database of a working chain's size.
        o.demoHistoryDays = 120;
        o.limits.http.maxConnectionsPerAddress = 400;
        // Every till signs in as the same member from the same machine, and all are kept.
        o.limits.sessionsPerDevice = 400;
        return o;
    }

    struct Run {
        double seconds = 0, serverCpu = 0;
        std::vector<double> setMs, approveMs, readMs;
    };

    // Clients processes selling `sales` sales each, all started at once once every one is ready.
    Run run(int clients, int sales, bool reads) {
        std::vector<std::unique_ptr<QProcess>> tills;
        for (int c = 0; c < clients; ++c) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Each client's codes apart from every other's, in this run and the others.
            const qint64 firstCode = ++m_batches * qint64(100000);
            p->start(QCoreApplication::applicationFilePath(),
                     {u"--till"_s, server.server->serverIp(), till.phone, till.member, till.vendor,
                      QString::number(firstCode), QString::number(sales), reads ? u"1"_s : u"0"_s});
            tills.push_back(std::move(p));
        }
        for (auto& p : tills)
            expect(*p, "ready");
        Run r;
        const double cpu0 = cpuSeconds();
        const auto go = Clock::now();
        // A process's input goes out only as it is waited on: every till is sent its start
        // before any is waited for, or each would start only once the one before had ended.
        for (auto& p : tills)
            p->write("go\n");
        for (auto& p : tills)
            p->waitForBytesWritten(10000);
        qint64 last = 0;
        for (auto& p : tills) {
            const QStringList parts = expect(*p, "done").split(u' ');
            last = std::max(last, parts.value(1).toLongLong());
            for (const QString& x : parts.value(2).split(u',', Qt::SkipEmptyParts))
                r.setMs.push_back(x.toDouble());
            for (const QString& x : parts.value(3).mid(1).split(u',', Qt::SkipEmptyParts))
                r.approveMs.push_back(x.toDouble());
            for (const QString& x : parts.value(4).mid(1).split(u',', Qt::SkipEmptyParts))
                r.readMs.push_back(x.toDouble());
            p->waitForFinished(60000);
        }
        r.serverCpu = cpuSeconds() - cpu0;
        r.seconds =
            double(last -
                   std::chrono::duration_cast<std::chrono::nanoseconds>(go.time_since_epoch()).count()) /
            1e9;
        return r;
    }

    // The client's next line, which must start with `word`.
    static QString expect(QProcess& p, const char* word) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(600000))
                throw std::runtime_error(std::string("a till ended without ") + word + ": " +
                                         p.readAllStandardOutput().toStdString());
        const QString line = QString::fromUtf8(p.readLine()).trimmed();
        if (!line.startsWith(QLatin1StringView(word))) throw std::runtime_error(line.toStdString());
        return line;
    }

    QTemporaryDir dir;
    kvo::bench::TSignedInServer server;
    const kvo::bench::TTillCompany till;
    int m_batches = 0;
};

Company& company(bool folder) {
    static Company without(false), with(true);
    return folder ? with : without;
}

constexpr int Sales = 240;

void BM_WritersVsOne(benchmark::State& state) {
    const bool folder = state.range(0) != 0;
    const int writers = int(state.range(1));
    Company& c = company(folder);
    // Warm: the server's connections, statements and pages as a working day leaves them.
    c.run(writers, 4, false);
    double many = 0, one = 0, cpu = 0;
    for (auto _ : state) {
        const Company::Run alone = c.run(1, Sales, false);
        const Company::Run all = c.run(writers, Sales / writers, false);
        one += alone.seconds;
        many += all.seconds;
        cpu += all.serverCpu;
        state.SetIterationTime(all.seconds);
    }
    const double n = double(state.iterations());
    state.counters["sales_per_s"] = Sales * n / many;
    state.counters["one_sales_per_s"] = Sales * n / one;
    state.counters["server_ms_per_sale"] = 1000 * cpu / (Sales * n);
    state.counters["ratio"] = many / one;
    kvo::bench::Target(state, "ratio", 1);
}
BENCHMARK(BM_WritersVsOne)
    ->ArgNames({"folder", "writers"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_MixedLoad(benchmark::State& state) {
    const int clients = int(state.range(0));
    Company& c = company(true);
    std::vector<double> set, approve, reads;
    for (auto _ : state) {
        const Company::Run r = c.run(clients, 10, true);
        set.insert(set.end(), r.setMs.begin(), r.setMs.end());
        approve.insert(approve.end(), r.approveMs.begin(), r.approveMs.end());
        reads.insert(reads.end(), r.readMs.begin(), r.readMs.end());
        state.SetIterationTime(r.seconds);
    }
    state.counters["setretail_p50_ms"] = percentile(set, 0.5);
    state.counters["setretail_p99_ms"] = percentile(set, 0.99);
    state.counters["approve_p50_ms"] = percentile(approve, 0.5);
    state.counters["approve_p99_ms"] = percentile(approve, 0.99);
    state.counters["read_p99_ms"] = percentile(reads, 0.99);
    kvo::bench::Target(state, "setretail_p99_ms", 1000);
}
BENCHMARK(BM_MixedLoad)
    ->ArgName("clients")
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--till") return tillMain(app.arguments().mid(1));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
