// The stand-in server as a busy chain uses it while someone attacks it: fifty clients read,
// save partners and sign in, over real SOAP and HTTP, while a hostile client sends a huge filter,
// a slow request and a packet bomb. Nothing may fail, no write may be lost, no call may wait
// long. The run is counted in work (rounds of each client, attacks during the chain), never in
// a window of time: a busy machine does the same work, only later.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/ServerClient.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

TEST(Load, FiftyClientsKeepWorkingWhileOneAttacks) {
    auto options = test::demoServerOptions();
    options.limits.maxPacketBytes = 4 << 20;
    options.limits.http.requestTimeout = std::chrono::milliseconds(2000);
    // Twenty-five clients share each account, each at a computer of its own.
    options.limits.sessionsPerDevice = 50;
    test::DemoServer server(options);
    server::KvoServer& s = *server;
    const QString vendors = u"上游供货商"_s;
    // Each client's rounds, and the attacks the chain goes on working through (every kind
    // several times over).
    constexpr int Rounds = 6, Attacks = 11;
    std::atomic<bool> done = false;

    // The attacker: a huge filter, a slow request and a packet bomb, over and over, from before
    // the chain starts to after it ends.
    const QString huge = test::employeeOrList(100000);
    const QVariant bomb(test::zeroBomb(16 << 20));
    test::ServerClient h(s);
    const QString hostileId = h.login(dc::Admin, test::AdminPassword);
    std::atomic<int> attacks = 0;
    std::thread hostile([&] {
        auto slow = std::make_unique<test::SlowPeer>(s.port());
        for (int round = 0; !done; ++round) {
            if (!slow->send("X-Slow: " + std::to_string(round) + "\r\n"))
                slow = std::make_unique<test::SlowPeer>(s.port());
            if (round % 5 == 0) test::faultText([&] { h.erp.GetEmployee(hostileId, huge); });
            if (round % 5 == 2) test::faultText([&] { h.erp.SetDepot(hostileId, bomb); });
            ++attacks;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    while (attacks == 0)
        std::this_thread::yield();
    // The demo company's own vendors are there before the run.
    const int before =
        s.db().scalar(u"SELECT COUNT(*) FROM AddressBook WHERE AddressBookType = ?"_s, {vendors}).toInt();
    const int attacksBefore = attacks;
    auto attacked = [&] { return attacks - attacksBefore; };

    // The chain: each client signs in now and then, reads, and saves new vendors.
    struct Result {
        int calls = 0, failures = 0, logins = 0;
        QStringList saved;
        Clock::duration slowest{};
        QString firstFailure;
    };
    std::vector<Result> results(50);
    std::vector<std::thread> clients;
    for (int i = 0; i < 50; ++i)
        clients.emplace_back([&, i] {
            Result& r = results[size_t(i)];
            test::ServerClient c(s);
            const bool admin = i % 2 == 0;
            const QString user = admin ? dc::Admin : dc::ShopAssistant;
            const QString password = admin ? test::AdminPassword : test::ShopPassword;
            QString id;
            auto timed = [&](const std::function<void()>& call) {
                const auto t0 = Clock::now();
                QString failure;
                try {
                    call();
                } catch (const EKvoError& e) {
                    failure = e.message();
                }
                r.slowest = std::max(r.slowest, Clock::now() - t0);
                ++r.calls;
                if (failure.isEmpty()) return true;
                if (r.firstFailure.isEmpty()) r.firstFailure = failure;
                ++r.failures;
                return false;
            };
            for (int n = 0; n < Rounds || attacked() < Attacks; ++n) {
                if (n % 10 == 0 && timed([&] { id = c.login(user, password); })) ++r.logins;
                timed([&] { test::openPacket(c.erp.GetEmployee(id, u"(EmployeeName <> 'x')"_s)); });
                timed([&] { test::openPacket(c.erp.GetAddressBook(id, vendors, QString(), QString())); });
                if (admin) {
                    const QString name = u"供货商%1-%2"_s.arg(i).arg(n);
                    if (timed([&] { c.erp.SetAddressBook(id, vendors, test::newVendor(name)); }))
                        r.saved << name;
                }
            }
        });
    for (std::thread& t : clients)
        t.join();
    done = true;
    hostile.join();

    int calls = 0, saved = 0;
    Clock::duration slowest{};
    for (const Result& r : results) {
        EXPECT_EQ(r.failures, 0) << r.firstFailure.toStdString();
        EXPECT_GT(r.logins, 0);
        calls += r.calls;
        saved += int(r.saved.size());
        slowest = std::max(slowest, r.slowest);
    }
    EXPECT_GE(attacked(), Attacks);
    // Every saved vendor is there, once, each with its own number.
    server::ServerDb& db = s.db();
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM AddressBook WHERE AddressBookType = ?"_s, {vendors}).toInt(),
              before + saved);
    EXPECT_EQ(
        db.scalar(u"SELECT COUNT(DISTINCT AddressBookCode) FROM AddressBook WHERE AddressBookType = ?"_s,
                  {vendors})
            .toInt(),
        before + saved);
    for (const Result& r : results)
        for (const QString& name : r.saved)
            ASSERT_TRUE(db.scalar(u"SELECT 1 FROM AddressBook WHERE AddressBookName = ?"_s, {name}).isValid())
                << name.toStdString();
    // A liveness bound, far above a normal call: what starvation would break, not a speed target
    // (the sanitized build runs every call several times slower, so it waits as many times longer).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count(),
              10000 * test::SanitizerSlowdown);
    std::printf(
        "load: %d calls, %d vendors saved, slowest call %lld ms, %d attacks during the chain\n", calls, saved,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()),
        attacked());
}
