// The repair history of one phone through three manufacturer swaps (A → B → C → D) among
// 1,000,000 work orders, written before anything is timed.
//
// BM_RepairHistoryThroughSwaps: the walk the history dialog makes, one GetCSBill per code of the
// chain ("(UniqueCode = c) or (NewUniqueCode = c)"), each request handled in process as the server
// handles it off the socket (session, rights, the SQL, the packet) and its answer opened by the
// client to find the next codes; against the same lookups run directly in SQLite over the same
// view on a connection set up as the server's, every column read. Target ratio: ≤ 2.

#include "grid_bench.h"
#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/soap/SoapEnvelope.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using kvo::bench::Password;
constexpr int Orders = 1000000;
const QStringList Chain = {u"SWAP-A-000000001"_s, u"SWAP-B-000000002"_s, u"SWAP-C-000000003"_s,
                           u"SWAP-D-000000004"_s};

struct Fixture {
    Fixture() {
        kvo::bench::SeedCompany(options);
        Generate();
        session = std::make_unique<kvo::bench::TSignedInServer>(options);
        server = session->server.get();
        loginId = session->loginId;
        baseline = std::make_unique<kvo::bench::TBaselineDb>(kvo::bench::DatabaseOf(options.dataDir));
        base = baseline->get();
    }

    // A million orders of one shop, each its own device; four of them one phone swapped three
    // times, accepted a month apart.
    void Generate() {
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(options.dataDir), false);
        kvo::bench::TBulkWrite bulk(db, {u"CSFromCustom"_s});
        kvo::server::ServerDb::Transaction tx(db);
        kvo::server::Statement st(
            db,
            u"INSERT INTO CSFromCustom (CompanyCode, SerialNo, BillType, NodeId, BillDate, CustomName, "
            "CustomTel, ProductType, ProductBrand, ProductName, UniqueCode, Guarantee, ProcessMode, "
            "Progress, "
            "State, ModifyUser, ModifyTime, NewUniqueCode) VALUES (?, ?, '售后工单', ?, ?, '顾客', "
            "'13900000000', '手机', '华为', 'Mate 60', ?, '保修', ?, '已完成', '已完成', 'admin', ?, ?)"_s);
        const QDate first(2025, 1, 1);
        for (int i = 0; i < Orders; ++i) {
            const int link = i % (Orders / 4) == 7 ? i / (Orders / 4) : -1;
            const QString code = link >= 0 ? Chain[link] : u"86%1"_s.arg(i, 13, 10, QLatin1Char('0'));
            const QString next = link >= 0 && link < 3 ? Chain[link + 1] : QString();
            const QString when = kvo::server::dbDateTimeText(
                QDateTime(link >= 0 ? first.addMonths(link) : first.addDays(i % 365), QTime(0, 0)));
            st.reset();
            st.bindAll({dc::CompanyCode, u"SHGD-%1"_s.arg(i, 8, 10, QLatin1Char('0')), dc::RootNodeId, when,
                        code, next.isEmpty() ? u"自修"_s : u"返厂"_s, when, next});
            st.exec();
        }
        tx.commit();
        bulk.Finish();
    }

    QByteArray Call(const QString& method, const kvo::soap::SoapParams& params) {
        return kvo::bench::CallErp(*server, method, params);
    }
    static QByteArray Packet(const QByteArray& answer) { return kvo::bench::PacketOf(answer); }

    QTemporaryDir dir;
    const kvo::server::ServerOptions options = kvo::bench::Options(dir.path());
    std::unique_ptr<kvo::bench::TSignedInServer> session;
    kvo::server::KvoServer* server = nullptr;
    QString loginId;
    std::unique_ptr<kvo::bench::TBaselineDb> baseline;
    sqlite3* base = nullptr;
};

Fixture& Data() {
    static Fixture f;
    return f;
}

// The walk: every code of the chain asked once, the orders' codes and new codes followed both
// ways; Ask answers the (code, new code) pairs of the orders of one code. The orders found.
template <typename TAsk> int Walk(const QString& Start, TAsk Ask) {
    QStringList codes{Start};
    QSet<QString> listed{Start.toCaseFolded()};
    QSet<QString> orders; // an order is known by its code and new code here
    for (qsizetype i = 0; i < codes.size(); ++i) {
        for (const auto& [code, next] : Ask(codes[i])) {
            orders.insert(code + u'>' + next);
            for (const QString& c : {code, next})
                if (!c.isEmpty() && !listed.contains(c.toCaseFolded())) {
                    listed.insert(c.toCaseFolded());
                    codes << c;
                }
        }
    }
    return int(orders.size());
}

void BM_RepairHistoryThroughSwaps(benchmark::State& state) {
    Fixture& f = Data();
    const QString login = f.loginId;
    // The client's request per code, the answer opened as the dialog opens it.
    auto viaServer = [&](const QString& c) {
        const QString filter =
            FilterUniqueCode(u"UniqueCode"_s, c) + u" or "_s + FilterUniqueCode(u"NewUniqueCode"_s, c);
        TClientDataSet rows;
        rows.setData(
            Fixture::Packet(f.Call(u"GetCSBill"_s, {{u"LoginId"_s, kvo::soap::toSoap(login)},
                                                    {u"Filter"_s, kvo::soap::toSoap(filter)},
                                                    {u"SelectFields"_s, kvo::soap::toSoap(QString())}})));
        std::vector<std::pair<QString, QString>> out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out.emplace_back(rows.FieldByName(u"UniqueCode"_s)->AsString(),
                             rows.FieldByName(u"NewUniqueCode"_s)->AsString());
        return out;
    };
    // The same lookup on the same view directly, every column read.
    const QByteArray sql =
        "SELECT * FROM vCSBill WHERE (CompanyCode = ?) AND ((UniqueCode = ?) OR (NewUniqueCode = ?)) "
        "ORDER BY +BillDate, +SerialNo";
    auto direct = [&](const QString& c) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(f.base, sql.constData(), -1, &st, nullptr);
        const std::string company = dc::CompanyCode.toStdString(), code = c.toStdString();
        sqlite3_bind_text(st, 1, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, code.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::pair<QString, QString>> out;
        const int n = sqlite3_column_count(st);
        int uniqueAt = -1, newAt = -1;
        for (int i = 0; i < n; ++i) {
            if (qstrcmp(sqlite3_column_name(st, i), "UniqueCode") == 0) uniqueAt = i;
            if (qstrcmp(sqlite3_column_name(st, i), "NewUniqueCode") == 0) newAt = i;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            out.emplace_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, uniqueAt))),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, newAt))));
        }
        sqlite3_finalize(st);
        return out;
    };
    double best = 1e9, bestSql = 1e9;
    int found = 0, foundSql = 0;
    int turn = 0;
    for (auto _ : state) {
        // Started from either end of the chain in turn.
        const QString start = Chain[(turn++ % 2) * 3];
        const auto a = gridbench::Clock::now();
        found = Walk(start, viaServer);
        const auto b = gridbench::Clock::now();
        foundSql = Walk(start, direct);
        const auto c = gridbench::Clock::now();
        if (found != 4 || foundSql != 4) state.SkipWithError("the history did not follow the swaps");
        best = std::min(best, gridbench::Seconds(a, b));
        bestSql = std::min(bestSql, gridbench::Seconds(b, c));
        state.SetIterationTime(gridbench::Seconds(a, b));
    }
    state.counters["orders"] = found;
    state.counters["answer_us"] = best * 1e6;
    state.counters["sqlite_us"] = bestSql * 1e6;
    state.counters["ratio"] = best / bestSql;
    kvo::bench::Target(state, "ratio", 2);
}
BENCHMARK(BM_RepairHistoryThroughSwaps)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace

GRID_BENCHMARK_MAIN()
