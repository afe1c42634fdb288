// The daily takings' refresh over a year of pay lines.
//
// BM_DayEndRefresh: GetPay with the refresh's filter and select list ("刷新明细 F5": one shop, one
// day, member money left out, summed per bill type and pay type) among about 1,000,000 pay lines of
// three shops over a year (the client opens the answer), against the same aggregate query of the
// view run directly in SQLite, the data written before anything is timed. Target ratio: ≤ 2.

#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/finance/DmIncomeDayEnd.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;

struct TakingsFixture : kvo::bench::TDataFolder, kvo::bench::TSignedInServer {
    static constexpr int Bills = 500000; // two pay lines each
    static constexpr int Days = 365;

    TakingsFixture() : TSignedInServer(kvo::bench::Options(dir.path())) {
        // Approved till bills of three shops over a year, sales and returns, each paid with cash
        // and one other pay type (now and then the member's savings).
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(dir.path()), false);
        const QString shops[] = {dc::RootNodeId, dc::WalkNodeId, dc::SegNodeId};
        const QString others[] = {u"刷卡"_s, u"支付宝"_s, u"会员储蓄金"_s};
        day = QDate::currentDate().addDays(-100);
        const QDate first = QDate::currentDate().addDays(-Days + 1);
        kvo::server::ServerDb::Transaction tx(db);
        kvo::server::Statement bill(
            db, u"INSERT INTO Retail (CompanyCode, SerialNo, BillType, BillDate, NodeId, "
                "Total, Handler, State) VALUES (?, ?, ?, ?, ?, 30000, 'admin', '已完成')"_s);
        kvo::server::Statement pay(
            db, u"INSERT INTO RetailPay (CompanyCode, SerialNo, PayType, PayTotal) VALUES (?, ?, ?, ?)"_s);
        for (int i = 0; i < Bills; ++i) {
            const QString serial = u"LSBENCH-%1"_s.arg(i);
            const QString date = first.addDays(i % Days).toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s;
            bill.reset();
            bill.bindAll({dc::CompanyCode, serial, i % 10 == 0 ? u"零售退货入库单"_s : u"零售出库单"_s, date,
                          shops[(i / Days) % 3]});
            bill.exec();
            pay.reset();
            pay.bindAll({dc::CompanyCode, serial, u"现金"_s, qlonglong(10000)});
            pay.exec();
            pay.reset();
            pay.bindAll({dc::CompanyCode, serial, others[i % 3], qlonglong(20000)});
            pay.exec();
        }
        tx.commit();
        db.exec(u"ANALYZE"_s);
        sqlite3_open_v2(kvo::bench::DatabaseOf(dir.path()).toUtf8().constData(), &base, SQLITE_OPEN_READONLY,
                        nullptr);
    }
    ~TakingsFixture() { sqlite3_close(base); }

    // The same sums straight from SQLite.
    int baseline() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(base,
                           "SELECT BillType, PayType, SUM(PayTotal) FROM vPay WHERE CompanyCode = ? AND "
                           "BillDate >= ? AND BillDate <= ? AND NodeId = ? AND PayType <> '会员储蓄金' AND "
                           "PayType <> '会员奖励金' GROUP BY BillType, PayType",
                           -1, &st, nullptr);
        const std::string company = dc::CompanyCode.toStdString(), node = dc::RootNodeId.toStdString();
        const std::string from = day.toString(u"yyyy-MM-dd"_s).toStdString();
        const std::string to = from + " 23:59:59.999";
        sqlite3_bind_text(st, 1, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, to.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, node.c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < 3; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            ++rows;
        }
        sqlite3_finalize(st);
        return rows;
    }

    QDate day;
    sqlite3* base = nullptr;
};

void BM_DayEndRefresh(benchmark::State& state) {
    static TakingsFixture f;
    const QString filter = TDmIncomeDayEnd::PayFilter(f.day, dc::RootNodeId);
    double engineSeconds = 0, baselineSeconds = 0;
    int rows = 0, baseRows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TClientDataSet answer;
        answer.setData(UnpackVariant(f.erp->GetPay(f.loginId, filter, TDmIncomeDayEnd::PaySelectFields()))
                           .toByteArray());
        rows = answer.RecordCount();
        const auto t1 = Clock::now();
        baseRows = f.baseline();
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = engineSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["engine_ms"] = 1000 * engineSeconds / double(state.iterations());
    state.counters["sqlite_ms"] = 1000 * baselineSeconds / double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["sqlite_rows"] = baseRows;
}
BENCHMARK(BM_DayEndRefresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
