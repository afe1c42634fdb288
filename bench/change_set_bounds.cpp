// What change sets refused for their size cost the stand-in server, over real SOAP and HTTP: the
// peak growth of the server's resident memory (it runs in this process) while one and ten at
// once of 9,000 rows of 1,000 empty money cells (2 MB unpacked, some KB packed) are sent to
// SetWorkException, against as many honest change sets of the same size (9,000 requests, the
// first without its type, read whole and then refused), and the slowest answer to a plain call
// meanwhile. The same attack against a server whose decoding bound is lifted gives the figure
// from before the bound. Targets: at most 64 MB above the honest ones, a plain call within 1 s.

#include "platform/data/ClientDataSet.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server_fixture.h"
#include "targets.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
namespace dc = kvo::server::demo_company;

using kvo::bench::RepeatedRows;

QByteArray emptyCells(int rows) {
    return RepeatedRows(
        [](int n) {
            TClientDataSet cds;
            for (int i = 0; i < 1000; ++i)
                cds.FieldDefs()->Add(u"M%1"_s.arg(i), ftBCD, 4)->setPrecision(19);
            cds.CreateDataSet();
            for (int i = 0; i < n; ++i) {
                cds.Append();
                cds.Post();
            }
            return cds.Delta();
        },
        rows);
}

// Requests of the attendance page, each with a note; the first without its type, so that the
// server reads them all and then refuses the first.
QByteArray honestRequests(int rows, qsizetype bytes) {
    QByteArray out;
    for (int note = 100; out.size() < bytes; note += 20)
        out = kvo::bench::AttendanceRequests(rows, note, true);
    return out;
}

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

struct Measured {
    double peakMB = 0;
    double slowestCallMs = 0;
};

// Sends `packed` from `senders` clients at once; the peak growth of resident memory meanwhile and
// the slowest answer to a plain call made over and over beside them.
Measured measure(kvo::server::KvoServer& server, const QString& loginId, const QByteArray& packed,
                 int senders) {
    ::malloc_trim(0);
    const size_t before = residentBytes();
    std::atomic<bool> done = false;
    std::atomic<size_t> peak = before;
    double slowest = 0;
    std::thread watch([&] {
        while (!done) {
            peak = std::max(peak.load(), residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread plain([&] {
        IKvoSystemWeb sys(server.serverIp());
        while (!done) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(sys.GetDBServerDateTime());
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < senders; ++i)
        threads.emplace_back([&] {
            IKvoErpWeb erp(server.serverIp());
            try {
                erp.SetWorkException(loginId, QVariant(packed));
            } catch (const std::exception&) {
                // refused, as every one of them is
            }
        });
    for (std::thread& t : threads)
        t.join();
    done = true;
    watch.join();
    plain.join();
    return {double(peak - before) / double(1 << 20), slowest};
}

struct Server {
    explicit Server(bool bounded) : folder(std::make_unique<kvo::bench::TDataFolder>()) {
        auto options = kvo::bench::Options(folder->dir.path(), {dc::ShopAssistant});
        if (!bounded) {
            options.limits.decodedBytesPerByte = std::numeric_limits<int>::max();
            options.limits.decodedBytesAllowance = std::numeric_limits<qsizetype>::max() / 4;
        }
        signedIn = std::make_unique<kvo::bench::TSignedInServer>(options, dc::ShopAssistant);
    }
    std::unique_ptr<kvo::bench::TDataFolder> folder;
    std::unique_ptr<kvo::bench::TSignedInServer> signedIn;
};

void BM_RefusedChangeSets(benchmark::State& state) {
    const QByteArray attackRows = emptyCells(9000);
    const QByteArray attack = kvo::server::PackBytes(attackRows);
    const QByteArray honest = kvo::server::PackBytes(honestRequests(9000, attackRows.size()));
    Server bounded(true);
    kvo::bench::TSignedInServer& s = *bounded.signedIn;
    Measured attack1, attack10, honest1, honest10, before1;
    for (auto _ : state) {
        attack1 = measure(*s.server, s.loginId, attack, 1);
        attack10 = measure(*s.server, s.loginId, attack, 10);
        honest1 = measure(*s.server, s.loginId, honest, 1);
        honest10 = measure(*s.server, s.loginId, honest, 10);
    }
    {
        Server unbounded(false);
        before1 = measure(*unbounded.signedIn->server, unbounded.signedIn->loginId, attack, 1);
    }
    state.counters["unpacked_MB"] = double(attackRows.size()) / double(1 << 20);
    state.counters["packed_KB"] = double(attack.size()) / 1024;
    state.counters["attack1_MB"] = attack1.peakMB;
    state.counters["attack10_MB"] = attack10.peakMB;
    state.counters["honest1_MB"] = honest1.peakMB;
    state.counters["honest10_MB"] = honest10.peakMB;
    state.counters["unbounded1_MB"] = before1.peakMB;
    state.counters["excess1_MB"] = attack1.peakMB - honest1.peakMB;
    state.counters["excess10_MB"] = attack10.peakMB - honest10.peakMB;
    kvo::bench::Target(state, "excess10_MB", 64);
    state.counters["ratio"] = attack10.peakMB / std::max(honest10.peakMB, 1.0);
    state.counters["call_ms"] = std::max(attack1.slowestCallMs, attack10.slowestCallMs);
    kvo::bench::Target(state, "call_ms", 1000);
}
BENCHMARK(BM_RefusedChangeSets)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
