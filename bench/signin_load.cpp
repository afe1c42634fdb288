// Signing in while the chain is busy, over SOAP and HTTP on loopback against a server with a data
// folder (its writes synced as it answers them).
//
// BM_SignInUnderLoad/<clients>: that many clients save new vendors and read the vendor list
// without a pause while one more client signs in, again and again, with the password hash the
// server uses for real accounts. Its sign-ins are set against the same password check with a
// wrong password (the hash, the employee read, no session and no event row written), taken
// turn about under the same load. Counters: the medians and the slowest of both; "ratio" is the
// sign-ins' median over the checks' median. Target ratio: ≤ 1.5 (a sign-in waits for no write).
//
// BM_MorningSignIns/<clients>: a shop chain's morning, that many clients signing in, one every
// 20 s / clients, with the server's own hash strength. Counters: "wait_median_ms" and
// "wait_max_ms" (from asking to being signed in).
//
// BM_PasswordHash: checking a password against its stored hash (the server's rounds), against
// the crypto library's PBKDF2-HMAC-SHA256 of the same password, salt, rounds and length.
// Target ratio: ≤ 1.2 (a sign-in costs its rounds and nothing more).

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/PasswordHash.h"
#include "server_fixture.h"
#include "targets.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;

using kvo::bench::Password;
constexpr int SignIns = 15;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_SignInUnderLoad(benchmark::State& state) {
    const int clients = int(state.range(0));
    QTemporaryDir dir;
    kvo::server::ServerOptions o;
    o.dataDir = dir.path();
    o.seedPasswords = {{dc::Admin, Password}, {dc::ShopAssistant, Password}};
    // The checks with a wrong password are the baseline, not an attack.
    o.limits.logins.maxFailuresPerAccount = 1000000;
    o.limits.logins.maxFailuresPerAddress = 1000000;
    o.limits.http.maxConnectionsPerAddress = clients + 50;
    // Every client is the administrator at a computer of his own, each keeping his session.
    o.limits.sessionsPerDevice = clients + 1;
    kvo::server::KvoServer server(o);
    server.start();

    std::vector<double> signIns, checks;
    for (auto _ : state) {
        std::atomic<bool> done = false;
        std::atomic<int> ready = 0, saved = 0;
        std::vector<std::thread> busy;
        for (int i = 0; i < clients; ++i)
            busy.emplace_back([&] {
                IKvoSystemWeb system(server.serverIp());
                IKvoErpWeb erp(server.serverIp());
                QString id;
                QDateTime at;
                system.Login(dc::CompanyCode, dc::Admin, Password, u"5.7.0.0"_s, u"WINDOWS"_s, id, at);
                ++ready;
                while (!done) {
                    try {
                        erp.SetAddressBook(id, u"上游供货商"_s,
                                           kvo::bench::NewVendor(u"压测供货商"_s +
                                                                 QUuid::createUuid().toString().mid(1, 8)));
                        ++saved;
                        erp.GetAddressBook(id, u"上游供货商"_s, u"State = '启用'"_s, QString());
                    } catch (const std::exception&) {
                        // a refusal under load is the load test's business, not this bench's
                    }
                }
            });
        while (ready < clients)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The chain is at work before anything is measured.
        const int warm = saved + clients;
        while (saved < warm)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        IKvoSystemWeb system(server.serverIp());
        for (int i = 0; i < SignIns; ++i) {
            QString id;
            QDateTime at;
            auto t0 = Clock::now();
            system.Login(dc::CompanyCode, dc::ShopAssistant, Password, u"5.7.0.0"_s, u"WINDOWS"_s, id, at);
            signIns.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            t0 = Clock::now();
            try {
                system.Login(dc::CompanyCode, dc::ShopAssistant, u"wrong-pw"_s, u"5.7.0.0"_s, u"WINDOWS"_s,
                             id, at);
            } catch (const std::exception&) {
            }
            checks.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
        done = true;
        for (std::thread& t : busy)
            t.join();
    }
    server.stop();
    state.counters["signin_median_ms"] = 1000 * median(signIns);
    state.counters["signin_max_ms"] = 1000 * *std::max_element(signIns.begin(), signIns.end());
    state.counters["check_median_ms"] = 1000 * median(checks);
    state.counters["check_max_ms"] = 1000 * *std::max_element(checks.begin(), checks.end());
    state.counters["ratio"] = median(signIns) / median(checks);
    kvo::bench::Target(state, "ratio", 1.5);
}
BENCHMARK(BM_SignInUnderLoad)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MorningSignIns(benchmark::State& state) {
    const int clients = int(state.range(0));
    QTemporaryDir dir;
    kvo::server::ServerOptions o;
    o.dataDir = dir.path();
    o.seedPasswords = {{dc::Admin, Password}, {dc::ShopAssistant, Password}};
    o.limits.http.maxConnectionsPerAddress = clients + 50;
    kvo::server::KvoServer server(o);
    server.start();
    const auto spacing = std::chrono::milliseconds(20000 / clients);
    std::vector<double> waits(size_t(clients), 0);
    for (auto _ : state) {
        std::atomic<int> failed = 0;
        std::vector<std::thread> staff;
        const auto opening = Clock::now() + std::chrono::milliseconds(200);
        for (int i = 0; i < clients; ++i)
            staff.emplace_back([&, i] {
                IKvoSystemWeb system(server.serverIp());
                std::this_thread::sleep_until(opening + i * spacing);
                const auto t0 = Clock::now();
                try {
                    QString id;
                    QDateTime at;
                    system.Login(dc::CompanyCode, i % 2 ? dc::Admin : dc::ShopAssistant, Password,
                                 u"5.7.0.0"_s, u"WINDOWS"_s, id, at);
                } catch (const std::exception&) {
                    ++failed;
                }
                waits[size_t(i)] = std::chrono::duration<double>(Clock::now() - t0).count();
            });
        for (std::thread& t : staff)
            t.join();
        if (failed > 0) state.SkipWithError("a sign-in was refused");
    }
    server.stop();
    state.counters["wait_median_ms"] = 1000 * median(waits);
    state.counters["wait_max_ms"] = 1000 * *std::max_element(waits.begin(), waits.end());
}
BENCHMARK(BM_MorningSignIns)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PasswordHash(benchmark::State& state) {
    const QString stored = kvo::server::HashPassword(Password);
    const QStringList parts = stored.split(u'$');
    const int rounds = parts[1].toInt();
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray password = Password.toUtf8();
    double server = 0, library = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!kvo::server::VerifyPassword(Password, stored))
            state.SkipWithError("the password did not verify");
        const auto t1 = Clock::now();
        unsigned char key[32];
        PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), rounds,
                          EVP_sha256(), int(sizeof key), key);
        benchmark::DoNotOptimize(key);
        const auto t2 = Clock::now();
        server += std::chrono::duration<double>(t1 - t0).count();
        library += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["server_ms"] = 1000 * server / n;
    state.counters["library_ms"] = 1000 * library / n;
    state.counters["ratio"] = server / library;
    kvo::bench::Target(state, "ratio", 1.2);
}
BENCHMARK(BM_PasswordHash)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
