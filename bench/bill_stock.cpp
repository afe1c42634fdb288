// The bill and stock engine of the stand-in server, over SOAP and HTTP on loopback.
//
// BM_SaveApprove1000Imeis: a new purchase receipt of 1,000 IMEI lines saved (the client packs
// its change set, the server checks and stores it) and approved (every code becomes a stock
// record), against the same inserts and updates done directly in SQLite in one transaction
// (head, 1,000 lines, 1,000 stock records, the head's total and state). Target ratio: ≤ 3.
//
// BM_InStockOfOneProduct: GetInStock for one product among 1,000,000 stock records (the client
// opens the answer), against the same indexed query of the view run directly in SQLite and every
// column read. Target ratio: ≤ 2.
//
// BM_IncBalanceOfOnePartner: GetIncBalance for one customer among 1,000,000 open lines, against
// the same indexed query of the view run directly in SQLite. Target ratio: ≤ 2.

#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/BillSchema.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using Clock = std::chrono::steady_clock;
// The depot of the bills and stock records written here; the server's bills and the baseline's
// rows name the same one.
const QString MainDepot = u"{A1000000-0000-4000-8000-000000000001}"_s;

// The stand-in server over a data folder, signed in as the administrator.
struct Server : kvo::bench::TSignedInServer {
    // The server works on files under dataDir, so the folder has to exist before this runs and
    // outlast the object.
    explicit Server(const QString& dataDir) : TSignedInServer(kvo::bench::Options(dataDir)) {}
};

using kvo::bench::Open;

// Reads the field from the record the data set stands on once the packet is opened, so the
// caller's filter has to match at least one record.
QString firstId(const QVariant& packed, const QString& field) {
    return Open(packed)->FieldByName(field)->AsString();
}

// --- saving and approving ------------------------------------------------------------------

struct SaveFixture {
    // The server comes up on the empty folder first, since the product, the vendor and the tables
    // copied for the baseline are taken from what it holds.
    SaveFixture() : server(dir.path()) {
        Server& s = server;
        // The product has to carry a unique code and no auxiliary code, because the bill lines
        // below fill in UniqueCode alone.
        phone = firstId(
            s.erp->GetProduct(s.loginId, u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码')"_s, {}),
            u"ProductId"_s);
        // The condition 1 = 0 matches no row, so the answer brings the fields without records and
        // the change set sent back holds just the vendor appended here.
        auto book = Open(s.erp->GetAddressBook(s.loginId, u"上游供货商"_s, u"1 = 0"_s, QString()));
        // The id is made on the client, in braces and upper case like MainDepot, so the bills can
        // name the vendor without reading it back.
        vendor = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        book->Append();
        book->FieldByName(u"AddressBookId"_s)->setAsString(vendor);
        book->FieldByName(u"AddressBookName"_s)->setAsString(u"压测供货商"_s);
        book->FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book->Post();
        s.erp->SetAddressBook(s.loginId, u"上游供货商"_s, PackVariant(book->Delta()));
        // The baseline's file lies in the same folder as the server's, so both sides write and
        // sync on the same disk.
        sqlite3_open_v2(dir.filePath(u"baseline.db"_s).toUtf8().constData(), &base,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The baseline's tables as the server's database holds them now, with the same keys,
        // indexes and guards (a code in one place).
        // Synced on every commit, as the server syncs its own.
        sqlite3_exec(base, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr,
                     nullptr);
        // Needs the server's database to exist already, which holds because the server member is
        // built before this constructor's body runs.
        kvo::bench::CopySchema(base, kvo::bench::DatabaseOf(dir.path()));
    }
    // The body runs before the members go, so the baseline's file is closed while its folder still
    // exists.
    ~SaveFixture() { sqlite3_close(base); }

    // A new bill of 1,000 fresh codes, posted and ready to send.
    std::unique_ptr<TClientDataSet> newBill() {
        // The answer serves as the form to fill: it has the head's fields and the nested field for
        // the lines.
        auto cds = Open(server.erp->GetInout(server.loginId, QString()));
        cds->Append();
        auto set = [](TClientDataSet& d, const char16_t* f, const QString& v) {
            d.FieldByName(QString::fromUtf16(f))->setAsString(v);
        };
        set(*cds, u"BillType", u"采购入库单"_s);
        set(*cds, u"NodeId", dc::RootNodeId);
        set(*cds, u"DepotId", MainDepot);
        set(*cds, u"PartnerId", vendor);
        set(*cds, u"Handler", dc::Admin);
        set(*cds, u"State", u"未审核"_s);
        // Today at midnight: the bill carries a day without a time.
        cds->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        // The lines live in a data set nested in the head's record, so the head is appended first
        // and stays open while they are filled. The cast relies on AdsInOutDtl being a data set
        // field.
        TClientDataSet* lines =
            static_cast<TDataSetField*>(cds->FieldByName(u"AdsInOutDtl"_s))->NestedDataSet();
        // The count must stay equal to the loop in baseline() and to the total written there, or
        // the two sides no longer do the same work.
        for (int i = 0; i < 1000; ++i) {
            lines->Append();
            set(*lines, u"ProductId", phone);
            set(*lines, u"UniqueCode", nextCode());
            lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
            set(*lines, u"Price", u"1999.5"_s);
            lines->Post();
        }
        // Posting the head comes last, after its lines, and before the caller takes Delta() from
        // the bill.
        cds->Post();
        return cds;
    }

    // Gives 86 and the counter padded to 13 digits, 15 characters in all, starting with
    // 860000000000001. The counter is shared with baseline() and never goes back, so no two calls
    // return the same code.
    QString nextCode() { return u"86%1"_s.arg(++codes, 13, 10, QLatin1Char('0')); }

    // A write of the baseline that must go through, or the baseline measures a failure.
    static void Step(sqlite3_stmt* St) {
        // Anything but SQLITE_DONE throws, a returned row included, so this suits statements that
        // write and return nothing. The message is read from the connection the statement belongs
        // to.
        if (sqlite3_step(St) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(St)));
    }

    // The same rows written straight into SQLite in one transaction.
    void baseline() {
        // The serials run B1, B2 and so on, so a later round does not collide with the head and
        // lines of an earlier one.
        const QString serial = u"B%1"_s.arg(++bills);
        const std::string s = serial.toStdString(), node = dc::RootNodeId.toStdString(),
                          depot = MainDepot.toStdString(), product = phone.toStdString(),
                          partner = vendor.toStdString(), company = dc::CompanyCode.toStdString();
        // One transaction holds all 2,002 writes (the head, 1,000 lines, 1,000 stock records and
        // the closing update). Without it SQLite would commit and sync after each statement, and
        // the baseline would be far slower than the work it stands for.
        sqlite3_exec(base, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* head = nullptr;
        // The head starts as not approved and without a total; the update at the end finishes it,
        // mirroring a save followed by an approval.
        sqlite3_prepare_v2(
            base,
            "INSERT INTO InOut (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, DepotId, "
            "Handler, State) VALUES (?, ?, ?, '采购入库单', '2026-01-01 00:00:00.000', ?, ?, 'admin', "
            "'未审核')",
            -1, &head, nullptr);
        // Each pair is a placeholder's number, counted from 1, and the text for it. The first pair
        // spells out its type so that the bare braces after it can take the same one.
        for (const auto& [i, v] : {std::pair{1, &company}, {2, &s}, {3, &node}, {4, &partner}, {5, &depot}})
            sqlite3_bind_text(head, i, v->c_str(), -1, SQLITE_TRANSIENT);
        Step(head);
        sqlite3_finalize(head);
        sqlite3_stmt* line = nullptr;
        // Prepared once before the loop and reset for each row, so the SQL is parsed once and not
        // 1,000 times.
        sqlite3_prepare_v2(
            base,
            "INSERT INTO InOutDtl (CompanyCode, SerialNo, ProductId, ProductUnit, Quantity, Price, "
            "UniqueCode) VALUES (?, ?, ?, '台', 1, 19995000, ?)",
            -1, &line, nullptr);
        sqlite3_stmt* stock = nullptr;
        sqlite3_prepare_v2(
            base,
            "INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
            "InBillType, InSerialNo, InBillDate, FirstInBillDate, PartnerId, FirstPartnerId, Handler, "
            "InQuantity, InRemainQuantity, FirstInPrice, InPrice, AppendTime) VALUES (?, ?, ?, ?, ?, "
            "'', '采购入库单', ?, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', ?, ?, "
            "'admin', 1, 1, 19995000, 19995000, '2026-01-01 00:00:00.000')",
            -1, &stock, nullptr);
        for (int i = 0; i < 1000; ++i) {
            // The line and its stock record share this code. With the counter at 1,000 after the
            // first bill, the first one here is B860000000001001.
            const std::string code = (u"B"_s + nextCode()).toStdString();
            // A statement that has run to its end must be reset before SQLite accepts new
            // bindings; on the first pass the reset does nothing.
            sqlite3_reset(line);
            for (const auto& [k, v] : {std::pair{1, &company}, {2, &s}, {3, &product}, {4, &code}})
                sqlite3_bind_text(line, k, v->c_str(), -1, SQLITE_TRANSIENT);
            Step(line);
            sqlite3_reset(stock);
            // The vendor is bound twice, as PartnerId and as FirstPartnerId, since a purchased
            // piece has had no earlier supplier.
            for (const auto& [k, v] : {std::pair{1, &company},
                                       {2, &node},
                                       {3, &depot},
                                       {4, &product},
                                       {5, &code},
                                       {6, &s},
                                       {7, &partner},
                                       {8, &partner}})
                sqlite3_bind_text(stock, k, v->c_str(), -1, SQLITE_TRANSIENT);
            Step(stock);
        }
        // Statements left open would make sqlite3_close refuse to close the connection, so each
        // one is finalized here.
        sqlite3_finalize(line);
        sqlite3_finalize(stock);
        sqlite3_stmt* done = nullptr;
        // Amounts are stored in ten-thousandths: the price 1999.5 is 19995000, and 1,000 lines of
        // quantity 1 come to 19995000000, the total set here.
        sqlite3_prepare_v2(base,
                           "UPDATE InOut SET Total = 19995000000, State = '已完成', ApproveUser = 'admin', "
                           "Approvetime = '2026-01-01 00:00:00.000' WHERE CompanyCode = ? AND SerialNo = ?",
                           -1, &done, nullptr);
        sqlite3_bind_text(done, 1, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(done, 2, s.c_str(), -1, SQLITE_TRANSIENT);
        Step(done);
        sqlite3_finalize(done);
        // With synchronous = FULL the sync to disk falls in this call, so it has to stay inside
        // the timed stretch.
        sqlite3_exec(base, "COMMIT", nullptr, nullptr, nullptr);
    }

    // Declared ahead of the server, so the folder is made before it and removed after it.
    QTemporaryDir dir;
    Server server;
    QString phone, vendor;
    sqlite3* base = nullptr;
    // Both counters run on for the fixture's whole life; resetting either would bring back keys
    // already stored.
    int codes = 0, bills = 0;
};

void BM_SaveApprove1000Imeis(benchmark::State& state) {
    // Static, so the server start and the schema copy happen once, before the loop, and stay out
    // of the figures.
    static SaveFixture f;
    double engineSeconds = 0, baselineSeconds = 0, saveSeconds = 0;
    // The library's own time per iteration also covers making the bill and the baseline. The
    // figures that count are the sums kept here from the clock readings.
    for (auto _ : state) {
        auto bill = f.newBill(); // the user's typing, not timed
        const auto t0 = Clock::now();
        // Packing the change set is part of the client's work and is timed. The serial number
        // returned is what the approval needs.
        const QString serial = f.server.erp->SetInout(f.server.loginId, PackVariant(bill->Delta()));
        const auto ts = Clock::now();
        f.server.erp->ApproveInout(f.server.loginId, serial);
        const auto t1 = Clock::now();
        saveSeconds += std::chrono::duration<double>(ts - t0).count();
        // Run in the same round as the engine, so a slow spell of the machine tends to hit both
        // sides.
        f.baseline();
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // The ratio is taken from the summed times, so one short round cannot sway it as it could a
    // mean of ratios.
    state.counters["ratio"] = engineSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 3);
    state.counters["engine_ms"] = 1000 * engineSeconds / double(state.iterations());
    state.counters["sqlite_ms"] = 1000 * baselineSeconds / double(state.iterations());
    state.counters["save_ms"] = 1000 * saveSeconds / double(state.iterations());
}
// Each round leaves 1,000 more codes in both databases. The fixed count keeps that growth the same
// from run to run, 8,000 codes a side.
BENCHMARK(BM_SaveApprove1000Imeis)->Unit(benchmark::kMillisecond)->Iterations(8);

// --- reading stock -------------------------------------------------------------------------

struct StockFixture {
    // Records divided by Products gives the size of the answer: 1,000,000 / 2,000 = 500 stock
    // records for each product.
    static constexpr int Records = 1000000;
    static constexpr int Products = 2000;

    StockFixture() : server(dir.path()) {
        // A million stock records over the company's products, written before anything is timed.
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(dir.path()), false);
        QStringList ids;
        kvo::server::Statement p(db, u"SELECT ProductId FROM Product WHERE CompanyCode = ?"_s);
        p.bind(dc::CompanyCode);
        while (p.next())
            ids << p.text(0);
        // The company's own products come first and invented ids fill the list up to 2,000. Those
        // ids have no Product row, but they give the index the other products it must pass over.
        while (ids.size() < Products)
            ids << QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        // Taken from the front, so it is a product the company really has, provided the query
        // above found one.
        target = ids.front();
        // A single transaction for the million inserts; a commit for each row would make the
        // set-up take far too long.
        kvo::server::ServerDb::Transaction tx(db);
        kvo::server::Statement st(
            db,
            u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, InBillType, "
            "InSerialNo, InBillDate, FirstInBillDate, PartnerId, FirstPartnerId, Handler, InQuantity, "
            "InRemainQuantity, FirstInPrice, InPrice, AppendTime) VALUES (?, ?, ?, ?, ?, '', '采购入库单', "
            "?, "
            "'2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', NULL, NULL, 'admin', 1, 1, 19995000, "
            "19995000, '2026-01-01 00:00:00.000')"_s);
        for (int i = 0; i < Records; ++i) {
            st.reset();
            // The product changes with each row, so the target's records lie 2,000 inserts apart
            // (i = 0, 2000, up to 998000). The code comes from i and is unique; the serial number
            // changes every 500 rows, from CGRK-0 to CGRK-1999.
            st.bindAll({dc::CompanyCode, dc::RootNodeId, MainDepot, ids[i % Products],
                        u"86%1"_s.arg(i, 13, 10, QLatin1Char('0')), u"CGRK-%1"_s.arg(i / 500)});
            st.exec();
        }
        tx.commit();
        // Stores index statistics for SQLite's query planner. It follows the commit, so it counts
        // the new rows, and precedes the opening of the baseline's connection, which then plans
        // with them.
        db.exec(u"ANALYZE"_s);
        sqlite3_open_v2(kvo::bench::DatabaseOf(dir.path()).toUtf8().constData(), &base, SQLITE_OPEN_READONLY,
                        nullptr);
    }
    ~StockFixture() { sqlite3_close(base); }

    // The view's rows of the product straight from SQLite, every column read.
    int baseline() {
        sqlite3_stmt* st = nullptr;
        // NOCASE lets the id match in either letter case. SQLite can use an index for this
        // comparison only if the index has the same collation.
        sqlite3_prepare_v2(base,
                           "SELECT * FROM vInStock WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE",
                           -1, &st, nullptr);
        const std::string company = dc::CompanyCode.toStdString(), product = target.toStdString();
        sqlite3_bind_text(st, 1, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, product.c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Reading a column as text makes SQLite fetch and convert the value, and DoNotOptimize
            // keeps the compiler from dropping the unused result.
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            ++rows;
        }
        sqlite3_finalize(st);
        return rows;
    }

    QTemporaryDir dir;
    Server server;
    QString target;
    sqlite3* base = nullptr;
};

void BM_InStockOfOneProduct(benchmark::State& state) {
    // The library may call this function several times while it looks for an iteration count;
    // being static, the million rows are written once.
    static StockFixture f;
    const QString filter = u"ProductId = '%1'"_s.arg(f.target);
    double engineSeconds = 0, baselineSeconds = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Opening the packet is inside the timed stretch, because the client has the records only
        // after that.
        rows = Open(f.server.erp->GetInStock(f.server.loginId, filter, QString()))->RecordCount();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(f.baseline());
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = engineSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["engine_ms"] = 1000 * engineSeconds / double(state.iterations());
    state.counters["sqlite_ms"] = 1000 * baselineSeconds / double(state.iterations());
    state.counters["rows"] = rows;
}
// The benchmark only reads, so rounds can repeat freely: the library picks a count that fills
// about two seconds.
BENCHMARK(BM_InStockOfOneProduct)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- open lines ----------------------------------------------------------------------------

struct LedgerFixture {
    static constexpr int Rows = 1000000;
    static constexpr int Partners = 2000;

    LedgerFixture() : server(dir.path()) {
        // A million open lines over 2,000 customers, written before anything is timed; the
        // customer asked for is one of the company's.
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(dir.path()), false);
        target = db.scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? AND "
                           "AddressBookType = '下游批发商' LIMIT 1"_s,
                           {dc::CompanyCode})
                     .toString();
        // The target takes index 0 and 1,999 invented ids follow, so each customer gets 1,000,000
        // / 2,000 = 500 open lines.
        QStringList partners{target};
        while (partners.size() < Partners)
            partners << QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        const QString product =
            db.scalar(u"SELECT ProductId FROM Product WHERE CompanyCode = ? LIMIT 1"_s, {dc::CompanyCode})
                .toString();
        kvo::server::ServerDb::Transaction tx(db);
        // The remaining total is half the line's total and not zero, so each row passes the
        // IncRemainTotal <> 0 condition used by both sides.
        kvo::server::Statement st(
            db,
            u"INSERT INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, IncSerialNo, "
            "IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal, Handler) VALUES (?, '应收账款', "
            "?, ?, "
            "'批发出库单', ?, '2026-01-01 00:00:00.000', ?, 2, 2000000, 1000000, 'admin')"_s);
        for (int i = 0; i < Rows; ++i) {
            st.reset();
            // The target's lines are those with i divisible by 2,000: PFCK-0, PFCK-2000, up to
            // PFCK-998000.
            st.bindAll(
                {dc::CompanyCode, partners[i % Partners], dc::RootNodeId, u"PFCK-%1"_s.arg(i), product});
            st.exec();
        }
        tx.commit();
        db.exec(u"ANALYZE"_s);
        sqlite3_open_v2(kvo::bench::DatabaseOf(dir.path()).toUtf8().constData(), &base, SQLITE_OPEN_READONLY,
                        nullptr);
    }
    ~LedgerFixture() { sqlite3_close(base); }

    // The view's open lines of the customer straight from SQLite, in the server's order, every
    // column read.
    int baseline() {
        sqlite3_stmt* st = nullptr;
        // All inserted lines share one date, so the serial number decides their order, and as
        // text: PFCK-10000 comes before PFCK-2000. Leaving out the ORDER BY would spare the
        // baseline a sort that the server does.
        sqlite3_prepare_v2(
            base,
            "SELECT * FROM vIncBalance WHERE CompanyCode = ? AND BalanceType = '应收账款' AND "
            "PartnerId = ? COLLATE NOCASE AND IncRemainTotal <> 0 ORDER BY IncBillDate, IncSerialNo, Id",
            -1, &st, nullptr);
        const std::string company = dc::CompanyCode.toStdString(), partner = target.toStdString();
        sqlite3_bind_text(st, 1, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, partner.c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            ++rows;
        }
        sqlite3_finalize(st);
        return rows;
    }

    QTemporaryDir dir;
    Server server;
    QString target;
    sqlite3* base = nullptr;
};

// GetIncBalance of one customer among 1,000,000 open lines (the picker's filter; the client
// opens the answer), against the same indexed query of the view in SQLite. Target ratio: ≤ 2.
void BM_IncBalanceOfOnePartner(benchmark::State& state) {
    static LedgerFixture f;
    // The balance type is not in the filter; it goes to GetIncBalance as an argument of its own.
    const QString filter = u"(IncRemainTotal <> 0) and ((PartnerId = '%1'))"_s.arg(f.target);
    double engineSeconds = 0, baselineSeconds = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rows = Open(f.server.erp->GetIncBalance(f.server.loginId, u"应收账款"_s, filter, QString()))
                   ->RecordCount();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(f.baseline());
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = engineSeconds / baselineSeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["engine_ms"] = 1000 * engineSeconds / double(state.iterations());
    state.counters["sqlite_ms"] = 1000 * baselineSeconds / double(state.iterations());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_IncBalanceOfOnePartner)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// Each fixture is built when its benchmark first runs, so choosing one benchmark on the command
// line avoids the million-row set-up of the others.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of argc and argv, and must come before the run for them
    // to have an effect.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
