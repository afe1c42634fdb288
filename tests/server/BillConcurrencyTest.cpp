// Several clients saving and approving bills at once against the stand-in server: serial numbers
// are never shared and one IMEI is never sold twice, whatever the interleaving.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/BillClient.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo;
namespace dc = kvo::server::demo_company;
using test::BillLine;
using test::MainDepotId;

namespace {

// Sets both the number of client threads and the count each latch waits for. The two must stay
// equal: a latch expecting more arrivals than there are threads would hold them all forever.
constexpr int Threads = 6;

server::ServerOptions quietCompany() {
    server::ServerOptions o = test::demoServerOptions();
    o.demoHistoryDays = 0;
    return o;
}

} // namespace

TEST(BillConcurrency, ClientsSavingAtOnceNeverShareANumberAndNeverSellACodeTwice) {
    test::DemoServer server(quietCompany());
    test::BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"并发供货商"_s);
    const QString custom = admin.AddPartner(u"下游批发商"_s, u"并发批发商"_s);
    const QString phone = admin.PhoneId();

    // Every client saves and approves purchases of codes of its own, all at once.
    constexpr int BillsEach = 4;
    // Sized before the threads start, one slot per thread: a thread writes its own element alone,
    // so no lock is needed, and the vectors must not grow while threads run.
    std::vector<QStringList> serials(Threads);
    std::vector<QString> failures(Threads);
    {
        std::latch start(Threads);
        std::vector<std::thread> clients;
        for (int t = 0; t < Threads; ++t)
            clients.emplace_back([&, t] {
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                // Sign-in comes before the latch, so the threads are let go together and their
                // saves overlap instead of following one another.
                start.arrive_and_wait();
                try {
                    for (int b = 0; b < BillsEach; ++b) {
                        std::vector<BillLine> lines;
                        for (int k = 0; k < 3; ++k)
                            lines.push_back({phone, u"C%1%2%3"_s.arg(t).arg(b).arg(k), 1, u"1000"_s});
                        serials[size_t(t)]
                            << c.InOut(u"采购入库单"_s, dc::RootNodeId, MainDepotId, vendor, lines);
                    }
                } catch (const EKvoError& e) {
                    failures[size_t(t)] = e.message();
                }
            });
        // Joined inside the block, because the threads hold the latch by reference and the results
        // are read next.
        for (std::thread& t : clients)
            t.join();
    }
    QSet<QString> distinct;
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(failures[size_t(t)], QString()) << t;
        for (const QString& s : serials[size_t(t)])
            distinct.insert(s);
    }
    // 6 threads with 4 bills make 24; a number given out twice would leave fewer in the set.
    EXPECT_EQ(distinct.size(), Threads * BillsEach);
    EXPECT_EQ(admin.CodesInStock(MainDepotId, u"C%"_s).size(), Threads * BillsEach * 3);

    // Every client sells the same code on a bill of its own; all approve at once: one wins.
    std::vector<QString> sales(Threads);
    // Saved one after another and left unapproved, so the race below is between approvals alone.
    for (int t = 0; t < Threads; ++t)
        sales[size_t(t)] = admin.InOut(u"批发出库单"_s, dc::RootNodeId, MainDepotId, custom,
                                       {{phone, u"C000"_s, 1, u"1500"_s}}, false);
    std::atomic<int> approved = 0;
    std::vector<QString> refusals(Threads);
    {
        std::latch start(Threads);
        std::vector<std::thread> clients;
        for (int t = 0; t < Threads; ++t)
            clients.emplace_back([&, t] {
                test::BillClient c(*server, dc::Admin, test::AdminPassword);
                start.arrive_and_wait();
                refusals[size_t(t)] = test::faultText([&] { c.c.erp.ApproveInout(c.id, sales[size_t(t)]); });
                if (refusals[size_t(t)] == u"<no fault>"_s) ++approved;
            });
        for (std::thread& t : clients)
            t.join();
    }
    EXPECT_EQ(approved.load(), 1);
    for (const QString& r : refusals) {
        if (r != u"<no fault>"_s) {
            // The losers must get the ordinary out-of-stock refusal, not some database error
            // caused by the collision.
            EXPECT_EQ(r, u"唯一码 {C000} 不在仓库“总仓”的库存中"_s);
        }
    }
    EXPECT_EQ(admin.OutStock(u"UniqueCode = 'C000'"_s)->RecordCount(), 1);
    EXPECT_FALSE(admin.CodesInStock(MainDepotId, u"C000"_s).contains(u"C000"_s));
}
