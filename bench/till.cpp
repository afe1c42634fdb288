// The till against the stand-in server, over SOAP and HTTP on loopback.
//
// BM_ScanOneCode: the look-up the till makes for one scanned IMEI (a whole code, in stock, of the
// bill's shop) among 1,000,000 stock records, asking for the fields a scan reads and opening the
// answer on the till's declared set, as the till does, against one empty SOAP round trip
// (GetDBServerDateTime). The look-up is indexed, not scanned. Target ratio: ≤ 2.
//
// BM_SaveApproveSale: a 20-line sale of IMEIs with two pay lines (cash and the member's savings)
// and a member saved (the client packs its change set) and approved (every code issued, the
// member's savings spent and his rebate booked), against the same inserts and updates done
// directly in SQLite in one transaction. Target ratio: ≤ 3.

#include "core/KvoCommon.h"
#include "erp/workspace/StockFields.h"
#include "targets.h"
#include "till_sale.h"

#include <QCoreApplication>
#include <QUuid>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;
using kvo::bench::MainDepot;

// The bench's options: the demo company without its history, whose sales are not what is timed.
kvo::server::ServerOptions TillOptions(const QString& dataDir) {
    kvo::server::ServerOptions o = kvo::bench::Options(dataDir);
    o.demoHistoryDays = 0;
    return o;
}

// --- scanning one code -----------------------------------------------------------------------

struct ScanFixture {
    static constexpr int Records = 1000000;

    ScanFixture() {
        kvo::bench::SeedCompany(options);
        Generate();
        server = std::make_unique<kvo::bench::TSignedInServer>(options);
    }

    // A million stock records of one phone in the main depot, written before the answering
    // server starts.
    void Generate() {
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(options.dataDir), false);
        const QString phone =
            db.scalar(u"SELECT ProductId FROM Product WHERE CompanyCode = ? AND HasUniqueCode = '有唯一码' "
                      "AND HasAuxCode = '无附加码' ORDER BY ProductId LIMIT 1"_s,
                      {dc::CompanyCode})
                .toString();
        kvo::bench::TBulkWrite bulk(db, {u"StockIn"_s});
        kvo::server::ServerDb::Transaction tx(db);
        kvo::server::Statement st(
            db,
            u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, InBillType, "
            "InSerialNo, InBillDate, FirstInBillDate, Handler, InQuantity, InRemainQuantity, FirstInPrice, "
            "InPrice, AppendTime) VALUES (?, ?, ?, ?, ?, '', '采购入库单', ?, '2026-01-01 00:00:00.000', "
            "'2026-01-01 00:00:00.000', 'admin', 1, 1, 19995000, 19995000, '2026-01-01 00:00:00.000')"_s);
        for (int i = 0; i < Records; ++i) {
            st.reset();
            st.bindAll(
                {dc::CompanyCode, dc::RootNodeId, MainDepot, phone, code(i), u"CGRK-%1"_s.arg(i / 500)});
            st.exec();
        }
        tx.commit();
        bulk.Finish();
    }
    static QString code(int i) { return u"86%1"_s.arg(i, 13, 10, QLatin1Char('0')); }

    QTemporaryDir dir;
    const kvo::server::ServerOptions options = TillOptions(dir.path());
    std::unique_ptr<kvo::bench::TSignedInServer> server;
    // The till's result set of a scan: its fields declared once, each answer opened on them.
    QObject owner;
    TClientDataSet* scan = stock_fields::Declare(&owner, u"CdsScan"_s, stock_fields::ScanFields());
};

void BM_ScanOneCode(benchmark::State& state) {
    static ScanFixture f;
    double scanSeconds = 0, emptySeconds = 0;
    int i = 0, rows = 0;
    for (auto _ : state) {
        // The filter the till's code box builds for a whole code.
        const QString filter =
            FilterEquals(u"UniqueCode"_s, ScanFixture::code((i++ * 7919) % ScanFixture::Records)) +
            u" and (InRemainQuantity > 0) and "_s + FilterEquals(u"NodeId"_s, dc::RootNodeId);
        const auto t0 = Clock::now();
        f.scan->setData(
            UnpackVariant(f.server->erp->GetInStock(f.server->loginId, filter, stock_fields::ScanSelect()))
                .toByteArray());
        rows = f.scan->RecordCount();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(f.server->system->GetDBServerDateTime());
        const auto t2 = Clock::now();
        scanSeconds += std::chrono::duration<double>(t1 - t0).count();
        emptySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = scanSeconds / emptySeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["scan_ms"] = 1000 * scanSeconds / double(state.iterations());
    state.counters["empty_ms"] = 1000 * emptySeconds / double(state.iterations());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ScanOneCode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- saving and approving a sale ---------------------------------------------------------------

constexpr int Lines = kvo::bench::SaleLines;

struct SaleFixture {
    SaleFixture() : server(TillOptions(dir.path())), company(kvo::bench::PrepareTillCompany(server)) {
        sqlite3_open_v2(dir.filePath(u"baseline.db"_s).toUtf8().constData(), &base,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Synced on every commit, as the server syncs its own.
        sqlite3_exec(base, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr,
                     nullptr);
        // The baseline's tables as the server's database holds them now, with the same keys,
        // indexes and guards.
        kvo::bench::CopySchema(base, kvo::bench::DatabaseOf(dir.path()));
    }
    ~SaleFixture() { sqlite3_close(base); }

    // A baseline statement stepped; one the schema refuses stops the bench instead of timing less.
    void step(sqlite3_stmt* st) const {
        if (const int rc = sqlite3_step(st); rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(base));
    }

    QString nextCode() { return u"87%1"_s.arg(++codes, 13, 10, QLatin1Char('0')); }

    // Twenty codes received on the server and into the baseline's stock (not timed).
    QStringList receive() {
        QStringList batch;
        for (int i = 0; i < Lines; ++i)
            batch << nextCode();
        kvo::bench::ReceiveCodes(*server.erp, server.loginId, company, batch);
        sqlite3_stmt* stock = nullptr;
        sqlite3_prepare_v2(
            base,
            "INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
            "InBillType, InSerialNo, InBillDate, FirstInBillDate, Handler, InQuantity, "
            "InRemainQuantity, FirstInPrice, InPrice, AppendTime) VALUES ('10000', ?, ?, ?, ?, '', "
            "'采购入库单', 'CGRK', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 'admin', 1, "
            "1, 10000000, 10000000, '2026-01-01 00:00:00.000')",
            -1, &stock, nullptr);
        const std::string node = dc::RootNodeId.toStdString(), depot = MainDepot.toStdString(),
                          product = company.phone.toStdString();
        for (const QString& code : batch) {
            const std::string c = code.toStdString();
            sqlite3_reset(stock);
            for (const auto& [k, v] : {std::pair{1, &node}, {2, &depot}, {3, &product}, {4, &c}})
                sqlite3_bind_text(stock, k, v->c_str(), -1, SQLITE_TRANSIENT);
            step(stock);
        }
        sqlite3_finalize(stock);
        return batch;
    }

    // The sale as the till sends it.
    std::unique_ptr<TClientDataSet> newSale(const QStringList& batch) {
        return kvo::bench::NewSale(*server.erp, server.loginId, company, batch);
    }

    // The same rows written straight into SQLite in one transaction.
    void baseline(const QStringList& batch) {
        const std::string s = u"LSCK-B%1"_s.arg(++bills).toStdString(), node = dc::RootNodeId.toStdString(),
                          depot = MainDepot.toStdString(), product = company.phone.toStdString(),
                          m = company.member.toStdString();
        auto exec = [this](const char* sql, std::initializer_list<const std::string*> texts) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(base, sql, -1, &st, nullptr);
            int k = 0;
            for (const std::string* t : texts)
                sqlite3_bind_text(st, ++k, t->c_str(), -1, SQLITE_TRANSIENT);
            step(st);
            sqlite3_finalize(st);
        };
        sqlite3_exec(base, "BEGIN", nullptr, nullptr, nullptr);
        exec("INSERT INTO Retail (CompanyCode, SerialNo, BillType, BillDate, NodeId, Debt, Total, Handler, "
             "State, "
             "MemberId) VALUES ('10000', ?, '零售出库单', '2026-01-01 00:00:00.000', ?, 0, 0, 'admin', "
             "'未审核', ?)",
             {&s, &node, &m});
        sqlite3_stmt* line = nullptr;
        sqlite3_prepare_v2(
            base,
            "INSERT INTO RetailDtl (CompanyCode, SerialNo, ProductId, DepotId, Quantity, Price, "
            "UniqueCode) VALUES ('10000', ?, ?, ?, 1, 19995000, ?)",
            -1, &line, nullptr);
        sqlite3_stmt* take = nullptr;
        sqlite3_prepare_v2(
            base,
            "UPDATE StockIn SET InRemainQuantity = 0 WHERE CompanyCode = '10000' AND UniqueCode = ? "
            "AND InRemainQuantity > 0 RETURNING Id",
            -1, &take, nullptr);
        sqlite3_stmt* out = nullptr;
        sqlite3_prepare_v2(
            base,
            "INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
            "OutBillType, OutSerialNo, OutBillDate, Handler, OutQuantity, OutPrice, AppendTime) "
            "VALUES ('10000', ?, ?, ?, ?, ?, '', '零售出库单', ?, '2026-01-01 00:00:00.000', 'admin', "
            "1, 19995000, '2026-01-01 00:00:00.000')",
            -1, &out, nullptr);
        for (const QString& code : batch) {
            const std::string c = code.toStdString();
            sqlite3_reset(line);
            for (const auto& [k, v] : {std::pair{1, &s}, {2, &product}, {3, &depot}, {4, &c}})
                sqlite3_bind_text(line, k, v->c_str(), -1, SQLITE_TRANSIENT);
            step(line);
            sqlite3_reset(take);
            sqlite3_bind_text(take, 1, c.c_str(), -1, SQLITE_TRANSIENT);
            step(take);
            const sqlite3_int64 inId = sqlite3_column_int64(take, 0);
            sqlite3_reset(take);
            sqlite3_reset(out);
            sqlite3_bind_int64(out, 1, inId);
            for (const auto& [k, v] : {std::pair{2, &node}, {3, &depot}, {4, &product}, {5, &c}, {6, &s}})
                sqlite3_bind_text(out, k, v->c_str(), -1, SQLITE_TRANSIENT);
            step(out);
        }
        sqlite3_finalize(line);
        sqlite3_finalize(take);
        sqlite3_finalize(out);
        exec("INSERT INTO RetailPay (CompanyCode, SerialNo, PayType, PayTotal) VALUES ('10000', ?, '现金', "
             "300000000)",
             {&s});
        exec("INSERT INTO RetailPay (CompanyCode, SerialNo, PayType, PayTotal) VALUES ('10000', ?, "
             "'会员储蓄金', "
             "99900000)",
             {&s});
        exec(
            "INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Funds, "
            "Remark) "
            "VALUES ('10000', ?, '零售出库单', ?, '2026-01-01 00:00:00.000', ?, -99900000, '会员储蓄金支付')",
            {&m, &s, &node});
        exec("INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Bonuse, "
             "Source) "
             "VALUES ('10000', ?, '零售出库单', ?, '2026-01-01 00:00:00.000', ?, 3999000, '消费奖励')",
             {&m, &s, &node});
        exec("UPDATE Retail SET Total = 399900000, State = '已完成', ApproveUser = 'admin', ApproveTime = "
             "'2026-01-01 00:00:00.000' WHERE CompanyCode = '10000' AND SerialNo = ?",
             {&s});
        sqlite3_exec(base, "COMMIT", nullptr, nullptr, nullptr);
    }

    QTemporaryDir dir;
    kvo::bench::TSignedInServer server;
    const kvo::bench::TTillCompany company;
    sqlite3* base = nullptr;
    int codes = 0, bills = 0;
};

void BM_SaveApproveSale(benchmark::State& state) {
    static SaleFixture f;
    double engineSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList batch = f.receive();
        auto sale = f.newSale(batch); // the clerk's scanning, not timed
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const QString serial = f.server.erp->SetRetail(f.server.loginId, PackVariant(sale->Delta()));
        f.server.erp->ApproveRetail(f.server.loginId, serial);
        const auto t1 = Clock::now();
        f.baseline(batch);
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = engineSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 3);
    state.counters["engine_ms"] = 1000 * engineSeconds / double(state.iterations());
    state.counters["sqlite_ms"] = 1000 * baselineSeconds / double(state.iterations());
}
BENCHMARK(BM_SaveApproveSale)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
