// The sales trend over three years of 1,000,000 sales lines of one company (ten shops, goods sold
// out of shared receipts, one line in twenty a wholesale), written before anything is timed.
//
// BM_SalesTrendThreeYears: the server's answers to the sales trend's three queries (one per year:
// the year's lines summed by product and month, as TDmTrendSales asks), the SOAP requests handled
// in process (read, session and rights, the SQL, the packet, its compression, the answer
// written), against the same SQL run directly in SQLite on a connection set up as the server's,
// every column read. Target ratio: ≤ 2.

#include "grid_bench.h"
#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/soap/SoapEnvelope.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using kvo::bench::Guid;
using kvo::bench::Password;
// With the constants below, i % Days puts about 913 lines on each of the 1,095 days, and i % Shops
// gives each shop 100,000 lines.
constexpr int Lines = 1000000;
constexpr int Shops = 10;
constexpr int Days = 3 * 365;

// Built in a strict order: the company is seeded, Generate adds the sales to its database, and
// only then do the server and the direct SQLite connection open that database. Generate also sets
// today, from which the benchmark takes its years.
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

    // Three years of sales, written straight into the tables as approvals would have left them.
    void Generate() {
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(options.dataDir), false);
        kvo::bench::TBulkWrite bulk(db, {u"StockIn"_s, u"StockOut"_s});
        // One transaction around every insert; without it SQLite would commit each of the million
        // rows by itself.
        kvo::server::ServerDb::Transaction tx(db);
        today = QDate::currentDate();
        QStringList shops, depots;
        for (int s = 0; s < Shops; ++s) {
            // Shop 0 is the company's root node, which needs no address book row here, so only
            // shops 1 to 9 are inserted below. Every shop, the root included, gets a depot of its
            // own.
            shops << (s == 0 ? dc::RootNodeId : Guid('E', s));
            depots << Guid('D', s);
            if (s > 0)
                db.exec(
                    u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, "
                    "State) VALUES (?, ?, '下属门店', ?, '启用')"_s,
                    {dc::CompanyCode, shops.back(), u"门店%1"_s.arg(s)});
            db.exec(
                u"INSERT INTO Depot (CompanyCode, DepotId, NodeId, DepotName, State) VALUES (?, ?, ?, ?, '启用')"_s,
                {dc::CompanyCode, depots.back(), shops.back(), u"仓库%1"_s.arg(s)});
        }
        QStringList products;
        {
            // Products come from the seeded company, ordered by code so that a product's index,
            // and the cost worked out from it, is the same on each run. There must be at least
            // one, as the loop below takes a remainder by their count.
            kvo::server::Statement st(
                db, u"SELECT ProductId FROM Product WHERE CompanyCode = ? ORDER BY ProductCode"_s);
            st.bind(dc::CompanyCode);
            while (st.next())
                products << st.text(0);
        }
        // A receipt takes in 10,000,000 pieces, more than all the sales together, so one per shop
        // and product is enough for any number of lines.
        kvo::server::Statement in(
            db, u"INSERT INTO StockIn (Id, CompanyCode, NodeId, DepotId, ProductId, InBillType, InSerialNo, "
                "InBillDate, FirstInBillDate, Handler, InQuantity, InRemainQuantity, FirstInPrice, InPrice, "
                "AppendTime) VALUES (?, ?, ?, ?, ?, '采购入库单', ?, ?, ?, 'admin', 10000000, 1, ?, ?, ?)"_s);
        kvo::server::Statement out(
            db,
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, OutSerialNo, "
            "OutBillDate, Handler, OutQuantity, OutPrice, AppendTime) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'admin', ?, ?, ?)"_s);
        // The receipt id of each shop and product, shop by shop in one flat array. 0 means none
        // yet, which works because ids start at 1.
        std::vector<qint64> receipts(size_t(Shops) * size_t(products.size()), 0);
        qint64 inId = 0;
        // 1,125 days back, so every receipt is older than the oldest sale, which lies 1,094 days
        // back.
        const QString opened = kvo::server::dbDateTimeText(QDateTime(today.addDays(-Days - 30), QTime(9, 0)));
        for (int i = 0; i < Lines; ++i) {
            const int shop = i % Shops;
            const int product = (i / Shops) % int(products.size());
            // Every sale is dated at midnight. The benchmark's upper bound, 31 December at 00:00,
            // relies on this to take in the year's last day.
            const QString when =
                kvo::server::dbDateTimeText(QDateTime(today.addDays(-(i % Days)), QTime(0, 0)));
            const qint64 cost = (100 + product * 7) * 10000;
            // A reference into the array, so setting it below records the receipt for later lines
            // of the same pair.
            qint64& receipt = receipts[size_t(shop) * size_t(products.size()) + size_t(product)];
            if (receipt == 0) {
                in.reset();
                // The braced list is evaluated from left to right, so the serial number further on
                // already sees the increased inId.
                in.bindAll({++inId, dc::CompanyCode, shops[shop], depots[shop], products[product],
                            u"CGRK-%1"_s.arg(inId), opened, opened, cost, cost, opened});
                in.exec();
                receipt = inId;
            }
            out.reset();
            out.bindAll({dc::CompanyCode, receipt, shops[shop], depots[shop], products[product],
                         i % 20 == 7 ? u"批发出库单"_s : u"零售出库单"_s, u"SO-%1"_s.arg(i / 3), when,
                         1 + i % 3, cost + 50000, when});
            out.exec();
        }
        tx.commit();
        bulk.Finish();
    }

    QByteArray Call(const QString& method, const kvo::soap::SoapParams& params) {
        return kvo::bench::CallErp(*server, method, params);
    }
    static QByteArray Packet(const QByteArray& answer) { return kvo::bench::PacketOf(answer); }
    // A statement run directly, every column of every row read; its row count.
    int Direct(const QByteArray& sql, const std::vector<std::string>& params) {
        return baseline->Run(sql, params);
    }

    // Declared first because options takes its path, and so destroyed last, after the server and
    // the baseline connection that use the files in it.
    QTemporaryDir dir;
    const kvo::server::ServerOptions options = kvo::bench::Options(dir.path());
    std::unique_ptr<kvo::bench::TSignedInServer> session;
    // Not owned: it points into session and is valid as long as that is.
    kvo::server::KvoServer* server = nullptr;
    QString loginId;
    std::unique_ptr<kvo::bench::TBaselineDb> baseline;
    sqlite3* base = nullptr;
    // Fixed once, so that the years queried fit the data even if midnight passes during the run.
    QDate today;
};

Fixture& Data() {
    // Built on the first call, so the long seeding happens before the timed loop and only if the
    // benchmark is run.
    static Fixture f;
    return f;
}

using kvo::soap::toSoap;

void BM_SalesTrendThreeYears(benchmark::State& state) {
    Fixture& f = Data();
    const QString select =
        u"ShopProductName,Month(BillDate),Sum(OutTotal),Sum(FirstInTotal),Sum(FirstInProfitTotal),Sum(Quantity)"_s;
    // As the server writes it for the company's administrator (every shop, every figure).
    const QByteArray sql =
        "SELECT \"ShopProductName\" AS \"ShopProductName\", CAST(strftime('%m', \"BillDate\") AS INTEGER) AS "
        "\"BillDate\", SUM(\"OutTotal\") AS \"OutTotal\", SUM(\"FirstInTotal\") AS \"FirstInTotal\", "
        "SUM(\"FirstInProfitTotal\") AS \"FirstInProfitTotal\", SUM(\"Quantity\") AS \"Quantity\" FROM "
        "\"vSalesStock\" WHERE (\"CompanyCode\" = ?) AND ((\"BillDate\" >= ?) AND (\"BillDate\" <= ?)) GROUP "
        "BY "
        "\"ShopProductName\", CAST(strftime('%m', \"BillDate\") AS INTEGER) ORDER BY \"ShopProductName\", "
        "CAST(strftime('%m', \"BillDate\") AS INTEGER)";
    const int year = f.today.year();
    double best = 1e9, bestSql = 1e9;
    int rows = 0, direct = 0;
    for (auto _ : state) {
        double server = 0, sqlite = 0;
        int answered = 0, counted = 0;
        // One query per calendar year, because the grouping holds the month alone: a range over
        // two years would add both Januaries together.
        for (int y = year - 2; y <= year; ++y) {
            const QString from = QDate(y, 1, 1).toString(u"yyyy-MM-dd"_s),
                          to = QDate(y, 12, 31).toString(u"yyyy-MM-dd"_s);
            const QString filter = u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(from, to);
            const auto a = gridbench::Clock::now();
            const QByteArray answer = f.Call(u"GetSalesStock"_s, {{u"LoginId"_s, toSoap(f.loginId)},
                                                                  {u"Filter"_s, toSoap(filter)},
                                                                  {u"SelectFields"_s, toSoap(select)}});
            const auto b = gridbench::Clock::now();
            // The bounds are written by the same function that wrote the stored dates, so both
            // have one text form.
            counted += f.Direct(
                sql, {dc::CompanyCode.toStdString(),
                      kvo::server::dbDateTimeText(QDateTime(QDate(y, 1, 1), QTime(0, 0))).toStdString(),
                      kvo::server::dbDateTimeText(QDateTime(QDate(y, 12, 31), QTime(0, 0))).toStdString()});
            const auto c = gridbench::Clock::now();
            server += gridbench::Seconds(a, b);
            sqlite += gridbench::Seconds(b, c);
            // The packet is unpacked only in the first iteration, since rows stays 0 until all
            // three years are counted. It happens after the last clock reading and so enters
            // neither time.
            if (rows == 0) {
                TClientDataSet lines;
                lines.setData(Fixture::Packet(answer));
                answered += lines.RecordCount();
            }
        }
        if (rows == 0) rows = answered;
        direct = counted;
        // The smallest time of each side is kept on its own, so the two halves of the ratio may
        // come from different iterations.
        best = std::min(best, server);
        bestSql = std::min(bestSql, sqlite);
        state.SetIterationTime(server);
    }
    // The server's and SQLite's row counts must agree, or the two sides did different work and the
    // ratio means nothing.
    if (rows != direct) state.SkipWithError("row counts differ");
    state.counters["rows"] = rows;
    state.counters["answer_ms"] = best * 1e3;
    state.counters["sqlite_ms"] = bestSql * 1e3;
    state.counters["ratio"] = best / bestSql;
    kvo::bench::Target(state, "ratio", 2);
}
// Manual time makes the reported time the server's three answers alone, without the direct SQL or
// the unpacking.
BENCHMARK(BM_SalesTrendThreeYears)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

GRID_BENCHMARK_MAIN()
