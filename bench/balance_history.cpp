// A partner's receivable history for a year over a ledger of 1,000,000 open lines.
//
// BM_PartnerYear: GetIncBalance with the receivable report's period filter for one customer
// ((IncBillDate >= …) and (IncBillDate <= …) And (PartnerName = '…'), every column; the client
// opens the answer) among 1,000,000 open lines of 200 customers over two years, against the same
// query of the view run directly in SQLite, the data written before anything is timed. Target
// ratio: ≤ 2.

#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;

// The data folder is the first base because the server base is constructed from its path;
// destruction runs the other way, so the folder outlives the server. The constructor fills the
// server's database through a connection of its own, and base is a second, read-only connection on
// the same file for baseline().
struct LedgerFixture : kvo::bench::TDataFolder, kvo::bench::TSignedInServer {
    static constexpr int Lines = 1000000;
    static constexpr int Partners = 200;
    static constexpr int Days = 730;

    LedgerFixture() : TSignedInServer(kvo::bench::Options(dir.path())) {
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(dir.path()), false);
        // One transaction spans both insert loops; otherwise SQLite would commit each of the
        // million rows separately.
        kvo::server::ServerDb::Transaction tx(db);
        std::vector<QString> ids;
        kvo::server::Statement partner(
            db, u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, "
                "Area, State) VALUES (?, ?, '下游批发商', ?, '华南', '启用')"_s);
        // The position in ids equals the number in the customer's name, so the lines of 台账客户17 are
        // those with i % Partners == 17.
        for (int p = 0; p < Partners; ++p) {
            ids.push_back(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
            partner.reset();
            partner.bindAll({dc::CompanyCode, ids.back(), u"台账客户%1"_s.arg(p)});
            partner.exec();
        }
        // The + 1 makes day index 729, the last one, fall on today.
        const QDate first = QDate::currentDate().addDays(-Days + 1);
        kvo::server::Statement line(
            db,
            u"INSERT INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, IncSerialNo, "
            "IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal, Handler) "
            "VALUES (?, '应收账款', ?, ?, '批发出库单', ?, ?, ?, 1, 1000000, 1000000, 'admin')"_s);
        // Dividing by Partners before taking the day gives each customer 5,000 lines spread over
        // all 730 days. With i % Days instead, a customer would meet only 73 different days, since
        // 200 and 730 share the factor 10.
        for (int i = 0; i < Lines; ++i) {
            line.reset();
            line.bindAll({dc::CompanyCode, ids[size_t(i % Partners)], dc::RootNodeId, u"PFBENCH-%1"_s.arg(i),
                          first.addDays((i / Partners) % Days).toString(u"yyyy-MM-dd"_s) + u" 00:00:00.000"_s,
                          u"{00000000-0000-0000-0000-000000000000}"_s});
            line.exec();
        }
        tx.commit();
        // Gathers the planner's statistics once the rows are committed and before base is opened.
        db.exec(u"ANALYZE"_s);
        // Both ends count, so the period has 366 days, indexes 364 to 729. Indexes up to 619 hold
        // 7 lines per customer and the later ones 6: 256 * 7 + 110 * 6 = 2452 rows expected.
        from = QDate::currentDate().addDays(-365);
        to = QDate::currentDate();
        name = u"台账客户17"_s;
        sqlite3_open_v2(kvo::bench::DatabaseOf(dir.path()).toUtf8().constData(), &base, SQLITE_OPEN_READONLY,
                        nullptr);
    }
    ~LedgerFixture() { sqlite3_close(base); }

    // The same rows straight from SQLite.
    int baseline() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(base,
                           "SELECT * FROM vIncBalance WHERE CompanyCode = ? AND BalanceType = ? AND "
                           "IncBillDate >= ? AND IncBillDate <= ? AND PartnerName = ? "
                           "ORDER BY IncBillDate, IncSerialNo, Id",
                           -1, &st, nullptr);
        const std::string company = dc::CompanyCode.toStdString(), type = "应收账款";
        const std::string f = from.toString(u"yyyy-MM-dd"_s).toStdString();
        // Dates are compared as text, and a stored "… 00:00:00.000" sorts after the bare date, so
        // without the time suffix the last day would drop out. The lower bound needs none for the
        // same reason.
        const std::string t = to.toString(u"yyyy-MM-dd"_s).toStdString() + " 23:59:59.999";
        const std::string n = name.toStdString();
        sqlite3_bind_text(st, 1, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, type.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, f.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, t.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, n.c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Fetching each column as text makes the baseline pay for reading the values, not just
            // for stepping over rows.
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            ++rows;
        }
        sqlite3_finalize(st);
        return rows;
    }

    QString name;
    QDate from, to;
    sqlite3* base = nullptr;
};

void BM_PartnerYear(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the ledger is built only on the first call.
    static LedgerFixture f;
    const QString filter = u"(IncBillDate >= '%1') and (IncBillDate <= '%2') And (PartnerName = '%3')"_s.arg(
        f.from.toString(u"yyyy-MM-dd"_s), f.to.toString(u"yyyy-MM-dd"_s), f.name);
    double engineSeconds = 0, baselineSeconds = 0;
    int rows = 0, baseRows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Unpacking and loading the answer count as engine time; its destruction comes after t2
        // and is not timed.
        TClientDataSet answer;
        answer.setData(
            UnpackVariant(f.erp->GetIncBalance(f.loginId, u"应收账款"_s, filter, QString())).toByteArray());
        rows = answer.RecordCount();
        const auto t1 = Clock::now();
        baseRows = f.baseline();
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Both sums cover the same iterations, so the count cancels out; the millisecond counters
    // below divide by it.
    state.counters["ratio"] = engineSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["engine_ms"] = 1000 * engineSeconds / double(state.iterations());
    state.counters["sqlite_ms"] = 1000 * baselineSeconds / double(state.iterations());
    // The row counts of the last iteration, shown side by side so that a difference between the
    // two queries is visible.
    state.counters["rows"] = rows;
    state.counters["sqlite_rows"] = baseRows;
}
BENCHMARK(BM_PartnerYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
