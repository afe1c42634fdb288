// The sales report and a unique code's history over a year of 1,000,000 sales lines of one
// company (ten shops; half the lines phones with a code each, half goods without codes sold out
// of shared receipts; one line in twenty a return), written before anything is timed.
//
// BM_SalesYearOfOneShop: the server's answer to the sales centre's query of one shop for the year
// (about 100,000 lines): the SOAP request handled in process (read, session and rights, the SQL,
// the packet, its compression, the answer written), against the same SQL run directly in SQLite
// on a connection set up as the server's, every column read. Target ratio: ≤ 2.
// BM_SummaryAndPivot100k: the summary page's sums per product and the pivot (products down, shops
// across, quantities) over those lines, against a hand-written hash aggregation of the same values
// copied into plain arrays beforehand. Target ratio: ≤ 2.
// BM_CodeHistory: the history of one code (its in-records, out-records and channel out-records, as
// the history dialog asks them) among the 1,000,000 movements, against the same indexed queries
// run directly in SQLite. Target ratio: ≤ 2.

#include "grid_bench.h"
#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "erp/reports/FrameSalesSum.h"
#include "platform/soap/SoapEnvelope.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "toolkit/FrameTwoDimData.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <unordered_map>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using kvo::bench::Guid;
using kvo::bench::Password;
constexpr int Lines = 1000000;
// An even number, so a line's parity is also its shop's: even shop indexes sell goods with codes
// and odd ones goods without. Each shop gets Lines / Shops = 100,000 lines.
constexpr int Shops = 10;

// The steps of the constructor depend on each other: the seeded company supplies the products that
// Generate() reads, and the server signs in and the baseline connects only once all the rows are
// committed.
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

    // The year of sales, written straight into the tables as approvals would have left them.
    void Generate() {
        // The connection is local to this function, so it is gone before the server is started on
        // the same database.
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(options.dataDir), false);
        kvo::bench::TBulkWrite bulk(db, {u"StockIn"_s, u"StockOut"_s, u"RetailDtl"_s});
        // One transaction around all the inserts; SQLite would otherwise commit every row by
        // itself, which would make a million lines very slow to write.
        kvo::server::ServerDb::Transaction tx(db);
        const QDateTime now = QDateTime::currentDateTime();
        // Read once and kept, so that the dates written here and the ranges the benchmarks ask for
        // agree even if the run passes midnight.
        today = now.date();
        for (int s = 0; s < Shops; ++s) {
            // Shop 0 is the company's root node, which is why only the others get an AddressBook
            // row below. shops and depots are filled in step: depots[s] belongs to shops[s].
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
            // The order matters, since a product's cost is worked out from its position in this
            // list. The list must not be empty, because the line loop takes a remainder by its
            // size. The block ends the statement before the inserts begin.
            kvo::server::Statement st(
                db, u"SELECT ProductId FROM Product WHERE CompanyCode = ? ORDER BY ProductCode"_s);
            st.bind(dc::CompanyCode);
            while (st.next())
                products << st.text(0);
        }
        // Prepared once and then reset, bound and executed per row. COALESCE stores an empty
        // string where the code is null, so goods without codes have UniqueCode = '' and not NULL.
        kvo::server::Statement in(
            db, u"INSERT INTO StockIn (Id, CompanyCode, NodeId, DepotId, ProductId, UniqueCode, InBillType, "
                u"InSerialNo, "
                "InBillDate, FirstInBillDate, Handler, InQuantity, InRemainQuantity, FirstInPrice, InPrice, "
                "AppendTime) "
                "VALUES (?, ?, ?, ?, ?, COALESCE(?, ''), ?, ?, ?, ?, 'admin', ?, ?, ?, ?, ?)"_s);
        kvo::server::Statement out(
            db,
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, UniqueCode, OutBillType, "
            "OutSerialNo, OutBillDate, Handler, OutQuantity, OutPrice, AppendTime) "
            "VALUES (?, ?, ?, ?, ?, COALESCE(?, ''), ?, ?, ?, 'admin', ?, ?, ?)"_s);
        kvo::server::Statement retail(db,
                                      u"INSERT INTO RetailDtl (CompanyCode, SerialNo, ProductId, DepotId, "
                                      "Quantity, Price, UniqueCode) VALUES (?, ?, ?, ?, 1, ?, ?)"_s);
        // Receipt ids are handed out here and not by the database, so an out-record can name its
        // receipt in InId without reading the id back.
        qint64 inId = 0;
        // A flat table of shop by product holding the id of each pair's shared receipt. Ids start
        // at 1, which leaves 0 free to mean that no receipt has been written yet.
        std::vector<qint64> receipts(size_t(Shops) * size_t(products.size()), 0);
        const auto dateText = [](const QDate& d, int minute) {
            // Spreads the minutes over a business day from 09:00 to 18:59: minute 125 becomes
            // 11:05. The hour wraps after ten, so it can't run past the end of the day.
            return kvo::server::dbDateTimeText(QDateTime(d, QTime(9 + minute / 60 % 10, minute % 60)));
        };
        for (int i = 0; i < Lines; ++i) {
            const int shop = i % Shops;
            const int product = (i / Shops) % int(products.size());
            // Goes back 0 to 364 days, so the benchmarks' lower bound of 365 days before today
            // lies ahead of every sale.
            const QDate day = today.addDays(-(i % 365));
            const QString when = dateText(day, i % 600);
            const bool coded = i % 2 == 0;
            const bool back = i % 20 == 19;
            // Money is stored as whole ten-thousandths. Product 5 costs 100 + 35 = 135, held as
            // 1350000; adding 200000 for a sale with a code makes the price 155.
            const qint64 cost = (100 + product * 7) * 10000;
            if (coded) {
                const QString code = u"86%1"_s.arg(i, 13, 10, QLatin1Char('0'));
                codes << code;
                in.reset();
                // The phone's own receipt, dated 30 days before its sale. One piece came in and
                // none remains, because the out-record that follows has taken it.
                in.bindAll({++inId, dc::CompanyCode, shops[shop], depots[shop], products[product], code,
                            u"采购入库单"_s, u"CGRK-%1"_s.arg(i), dateText(day.addDays(-30), 0),
                            dateText(day.addDays(-30), 0), 1, 0, cost, cost, when});
                in.exec();
                out.reset();
                out.bindAll({dc::CompanyCode, inId, shops[shop], depots[shop], products[product], code,
                             i % 4 == 0 ? u"批发出库单"_s : u"零售出库单"_s, u"SO-%1"_s.arg(i / 3), when, 1,
                             cost + 200000, when});
                out.exec();
                if (back) {
                    // Brought back: in stock again at the price paid.
                    in.reset();
                    in.bindAll({++inId, dc::CompanyCode, shops[shop], depots[shop], products[product], code,
                                u"零售退货入库单"_s, u"LSTH-%1"_s.arg(i), when, dateText(day.addDays(-30), 0),
                                1, 1, cost, cost, when});
                    in.exec();
                    retail.reset();
                    retail.bindAll({dc::CompanyCode, u"LSTH-%1"_s.arg(i), products[product], depots[shop],
                                    cost + 200000, code});
                    retail.exec();
                }
                // A phone has its own receipt, so it must not reach the shared receipts below.
                continue;
            }
            // Goods without codes: one receipt of a thousand per shop and product, sold from.
            qint64& receipt = receipts[size_t(shop) * size_t(products.size()) + size_t(product)];
            // Only the first sale of a product in a shop writes the receipt; later ones find its
            // id here. It is dated 400 days back, earlier than any sale that draws on it.
            if (receipt == 0) {
                in.reset();
                in.bindAll({++inId, dc::CompanyCode, shops[shop], depots[shop], products[product], QString(),
                            u"采购入库单"_s, u"CGRK-P%1"_s.arg(i), dateText(today.addDays(-400), 0),
                            dateText(today.addDays(-400), 0), 1000000, 1000000 - 1, cost, cost, when});
                in.exec();
                receipt = inId;
            }
            out.reset();
            // Quantities go round 1, 2 and 3 with the line number, so sums of quantities differ
            // from plain line counts. The price is 5 above cost here, against 20 for goods with
            // codes.
            out.bindAll({dc::CompanyCode, receipt, shops[shop], depots[shop], products[product], QString(),
                         i % 4 == 1 ? u"批发出库单"_s : u"零售出库单"_s, u"SO-%1"_s.arg(i / 3), when,
                         1 + i % 3, cost + 50000, when});
            out.exec();
        }
        tx.commit();
        bulk.Finish();
    }

    // The answer to one request, handled as the server handles it off the socket.
    QByteArray Call(const QString& method, const kvo::soap::SoapParams& params) {
        return kvo::bench::CallErp(*server, method, params);
    }
    // The packet of an answer, unpacked.
    static QByteArray Packet(const QByteArray& answer) { return kvo::bench::PacketOf(answer); }

    // A statement run directly, every column of every row read; its row count.
    int Direct(const QByteArray& sql, const std::vector<std::string>& params) {
        return baseline->Run(sql, params);
    }

    // Must stay ahead of options, which is initialised from its path. Being the first member it is
    // also destroyed last, so the session and the baseline are gone before the folder is removed.
    QTemporaryDir dir;
    const kvo::server::ServerOptions options = kvo::bench::Options(dir.path());
    std::unique_ptr<kvo::bench::TSignedInServer> session;
    // Borrowed from session, which owns the server; valid only as long as session is.
    kvo::server::KvoServer* server = nullptr;
    QString loginId;
    std::unique_ptr<kvo::bench::TBaselineDb> baseline;
    sqlite3* base = nullptr;
    QDate today;
    QStringList shops, depots, codes;
};

// One fixture for all benchmarks of the process, built by whichever runs first. They call it
// before their loops, so the million lines are never part of a measured time.
Fixture& Data() {
    static Fixture f;
    return f;
}

using kvo::soap::toSoap;

void BM_SalesYearOfOneShop(benchmark::State& state) {
    Fixture& f = Data();
    // One shop in ten: the lines with i % 10 == 3, all of them goods without codes.
    const QString shop = f.shops[3];
    const QDate from = f.today.addDays(-365);
    // The filter is text in the form the sales centre sends, with months and days unpadded, as in
    // 2024-3-5. The direct query can't use that form and gets its bounds as stored date text
    // instead.
    const QString filter = u"((NodeId = '%1')) and ((BillDate >= '%2') and (BillDate <= '%3'))"_s.arg(
        shop, from.toString(u"yyyy-M-d"_s), f.today.toString(u"yyyy-M-d"_s));
    // As the server writes it: every column but the company's.
    const QByteArray sql =
        "SELECT \"NodeId\", \"NodeName\", \"DepotName\", \"BillType\", \"BillDate\", "
        "\"SerialNo\", "
        "\"ShopProductName\", \"UniqueCode\", \"AuxCode\", \"Quantity\", \"FirstInPrice\", "
        "\"FirstInTotal\", \"InPrice\", \"InTotal\", \"OutPrice\", \"OutTotal\", \"FirstInProfitTotal\", "
        "\"InProfitTotal\", \"Handler\", \"PartnerArea\", \"PartnerName\", "
        "\"PartnerSubType\", "
        "\"FirstPartnerName\", \"FirstInBillDate\", \"InBillDate\", \"ProductType\", \"ProductSubType\", "
        "\"ProductCode\", \"ProductEquip\", \"ProductUnit\", \"ProductName\", \"ProductBrand\", \"Note\", "
        "\"Remark\", \"AppendTime\", \"MemberId\", \"Mobile\", \"MemberName\" FROM \"vSalesStock\" WHERE "
        "(\"CompanyCode\" = ?) AND ((\"NodeId\" = ? COLLATE NOCASE) AND ((\"BillDate\" >= ?) AND "
        "(\"BillDate\" <= ?)))";
    // In the order of the question marks: company, shop, first day and last day, both days at
    // midnight.
    const std::vector<std::string> params = {
        dc::CompanyCode.toStdString(), shop.toStdString(),
        kvo::server::dbDateTimeText(QDateTime(from, QTime(0, 0))).toStdString(),
        kvo::server::dbDateTimeText(QDateTime(f.today, QTime(0, 0))).toStdString()};
    // The smallest time of each side is kept, since disturbances only ever add time. The starting
    // value is in seconds and far above any real run.
    double best = 1e9, bestSql = 1e9;
    int rows = 0, direct = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        const QByteArray answer = f.Call(u"GetSalesStock"_s, {{u"LoginId"_s, toSoap(f.loginId)},
                                                              {u"Filter"_s, toSoap(filter)},
                                                              {u"SelectFields"_s, toSoap(QString())}});
        const auto b = gridbench::Clock::now();
        direct = f.Direct(sql, params);
        const auto c = gridbench::Clock::now();
        best = std::min(best, gridbench::Seconds(a, b));
        bestSql = std::min(bestSql, gridbench::Seconds(b, c));
        // Only the server's answer counts as the iteration's time; the direct query that follows
        // shows up in the counters alone.
        state.SetIterationTime(gridbench::Seconds(a, b));
        // Unpacking the answer comes after the last clock reading and is done for the first
        // non-empty answer only, so it costs neither side anything.
        if (rows == 0) {
            TClientDataSet lines;
            const QByteArray packet = Fixture::Packet(answer);
            lines.setData(packet);
            rows = lines.RecordCount();
            bytes = answer.size();
        }
    }
    // A ratio means something only if both sides read the same lines, so a difference in row
    // counts marks the run as failed.
    if (rows != direct) state.SkipWithError("row counts differ");
    state.counters["rows"] = rows;
    state.counters["answer_kb"] = double(bytes) / 1024;
    state.counters["answer_ms"] = best * 1e3;
    state.counters["sqlite_ms"] = bestSql * 1e3;
    state.counters["ratio"] = best / bestSql;
    kvo::bench::Target(state, "ratio", 2);
}
BENCHMARK(BM_SalesYearOfOneShop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// The values the hand aggregation reads, copied out of the lines before timing.
struct Arrays {
    // Parallel arrays: index i is the same sales line in every one of them.
    std::vector<QString> code, type, name, node;
    std::vector<int64_t> quantity, firstIn, in, out;
};

// Each array is indexed by the result of Kind().
struct Sums {
    int64_t q[4] = {}, firstIn[4] = {}, in[4] = {}, out[4] = {};
};

// Odd results are returns and even ones sales, which HandAggregate relies on. Any other bill type
// gives -1 and is left out of the sums.
int Kind(const QString& type) {
    if (type == u"批发出库单") return 0;
    if (type == u"批发退货入库单") return 1;
    if (type == u"零售出库单") return 2;
    if (type == u"零售退货入库单") return 3;
    return -1;
}

// What one writes by hand: sums per product code and kind, and the cross table per product and
// shop, each in a hash map.
size_t HandAggregate(const Arrays& v, std::unordered_map<QString, Sums>& products,
                     std::unordered_map<QString, std::unordered_map<QString, int64_t>>& cross) {
    // Cleared on each call, as the caller passes the same maps every iteration and the sums would
    // otherwise pile up.
    products.clear();
    cross.clear();
    for (size_t i = 0; i < v.code.size(); ++i) {
        // The entry is made before the kind is known, so a product whose lines are all of other
        // types still counts as a group in the returned size.
        Sums& s = products[v.code[i]];
        const int k = Kind(v.type[i]);
        if (k >= 0) {
            const bool back = k == 1 || k == 3;
            // Returns have a column of their own and are summed as positive amounts there: a
            // quantity of -2 adds 2.
            const auto take = [back](int64_t x) { return back ? std::llabs(x) : x; };
            s.q[k] += take(v.quantity[i]);
            s.firstIn[k] += take(v.firstIn[i]);
            s.in[k] += take(v.in[i]);
            s.out[k] += take(v.out[i]);
        }
        // The cross table takes every line whatever its kind and keeps the sign, so a negative
        // quantity lowers the cell.
        cross[v.name[i]][v.node[i]] += v.quantity[i];
    }
    return products.size();
}

void BM_SummaryAndPivot100k(benchmark::State& state) {
    Fixture& f = Data();
    const QString filter = u"((NodeId = '%1')) and ((BillDate >= '%2') and (BillDate <= '%3'))"_s.arg(
        f.shops[5], f.today.addDays(-365).toString(u"yyyy-M-d"_s), f.today.toString(u"yyyy-M-d"_s));
    // Fetched and unpacked once before the loop; only the work on lines already in memory is
    // measured.
    TClientDataSet lines;
    lines.setData(Fixture::Packet(f.Call(u"GetSalesStock"_s, {{u"LoginId"_s, toSoap(f.loginId)},
                                                              {u"Filter"_s, toSoap(filter)},
                                                              {u"SelectFields"_s, toSoap(QString())}})));
    // Copying the values out first spares the hand aggregation all field lookups and conversions,
    // which makes it a strict baseline.
    Arrays v;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        v.code.push_back(lines.FieldByName(u"ProductCode"_s)->AsString());
        v.type.push_back(lines.FieldByName(u"BillType"_s)->AsString());
        v.name.push_back(lines.FieldByName(u"ShopProductName"_s)->AsString());
        v.node.push_back(lines.FieldByName(u"NodeName"_s)->AsString());
        v.quantity.push_back(lines.FieldByName(u"Quantity"_s)->AsInteger());
        // raw() hands over the currency's underlying integer, so the hand sums are exact integer
        // additions.
        v.firstIn.push_back(lines.FieldByName(u"FirstInTotal"_s)->AsCurrency().raw());
        v.in.push_back(lines.FieldByName(u"InTotal"_s)->AsCurrency().raw());
        v.out.push_back(lines.FieldByName(u"OutTotal"_s)->AsCurrency().raw());
    }
    // The copying loop left the cursor at the end, so it is put back on the first line before the
    // summaries run.
    lines.First();
    TFrameSalesSum page(nullptr);
    TClientDataSet cross;
    std::unordered_map<QString, Sums> handProducts;
    std::unordered_map<QString, std::unordered_map<QString, int64_t>> handCross;
    double best = 1e9, bestHand = 1e9, sumBest = 1e9, pivotBest = 1e9;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        TFrameSalesSum::SumLines(&lines, page.CdsResult());
        const auto b = gridbench::Clock::now();
        TFrameTwoDimData::BuildCrossTable(&lines, u"ShopProductName"_s, u"NodeName"_s, u"Quantity"_s, &cross);
        const auto c = gridbench::Clock::now();
        const size_t groups = HandAggregate(v, handProducts, handCross);
        const auto d = gridbench::Clock::now();
        best = std::min(best, gridbench::Seconds(a, c));
        // The parts have minima of their own, which may come from different iterations than best
        // does. summary_ms and pivot_ms together can therefore be less than the time used in the
        // ratio.
        sumBest = std::min(sumBest, gridbench::Seconds(a, b));
        pivotBest = std::min(pivotBest, gridbench::Seconds(b, c));
        bestHand = std::min(bestHand, gridbench::Seconds(c, d));
        state.SetIterationTime(gridbench::Seconds(a, c));
        // Checked in every iteration, after the clock has been read: the page must have one row
        // per product that the hand aggregation found.
        if (size_t(page.CdsResult()->RecordCount()) != groups) state.SkipWithError("product counts differ");
    }
    state.counters["lines"] = lines.RecordCount();
    state.counters["summary_ms"] = sumBest * 1e3;
    state.counters["pivot_ms"] = pivotBest * 1e3;
    state.counters["hand_ms"] = bestHand * 1e3;
    state.counters["ratio"] = best / bestHand;
    kvo::bench::Target(state, "ratio", 2);
}
BENCHMARK(BM_SummaryAndPivot100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_CodeHistory(benchmark::State& state) {
    Fixture& f = Data();
    const QString code = f.codes[f.codes.size() / 2 + 19];
    const QString filter = u"(UniqueCode = '%1')"_s.arg(code);
    const QString shared =
        u";ProductCode;ProductType;ShopProductName;NodeName;DepotName;PartnerName;Note;Remark"_s;
    // Pairs each request with the view its direct query reads. The field list is shared by both,
    // so the two sides select the same columns. The channel list is written out because it has no
    // DepotName.
    const struct {
        const char16_t* method;
        const char* view;
        QString select;
    } asks[] = {
        {u"GetInStock", "vInStock", u"InBillDate;InBillType;InSerialNo"_s + shared},
        {u"GetOutStock", "vOutStock", u"OutBillDate;OutBillType;OutSerialNo"_s + shared},
        {u"GetChannelOutStock", "vChannelOutStock",
         u"OutBillDate;OutBillType;OutSerialNo;ProductCode;ProductType;ShopProductName;NodeName;PartnerName;"
         "Note;Remark"_s}};
    std::vector<QByteArray> sql;
    for (const auto& a : asks) {
        // As the server writes it: the fields listed, no grouping without a sum.
        QStringList columns;
        // Each field is quoted and named as itself: InBillDate becomes "InBillDate" AS
        // "InBillDate".
        for (const QString& c : a.select.split(u';'))
            columns << u"\"%1\" AS \"%1\""_s.arg(c);
        sql.push_back((u"SELECT "_s + columns.join(u", "_s) + u" FROM \""_s + QString::fromLatin1(a.view) +
                       u"\" WHERE (\"CompanyCode\" = ?) AND (\"UniqueCode\" = ?)"_s)
                          .toUtf8());
    }
    const std::vector<std::string> params = {dc::CompanyCode.toStdString(), code.toStdString()};
    double best = 1e9, bestSql = 1e9;
    int rows = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        // One iteration is the whole history, all three requests together. DoNotOptimize keeps the
        // unused answers from being dropped.
        for (const auto& ask : asks)
            benchmark::DoNotOptimize(
                f.Call(QString::fromUtf16(ask.method), {{u"LoginId"_s, toSoap(f.loginId)},
                                                        {u"Filter"_s, toSoap(filter)},
                                                        {u"SelectFields"_s, toSoap(ask.select)}}));
        const auto b = gridbench::Clock::now();
        // Reset so that the counter shows the records of one history and not the total over all
        // iterations.
        rows = 0;
        for (const QByteArray& s : sql)
            rows += f.Direct(s, params);
        const auto c = gridbench::Clock::now();
        best = std::min(best, gridbench::Seconds(a, b));
        bestSql = std::min(bestSql, gridbench::Seconds(b, c));
        state.SetIterationTime(gridbench::Seconds(a, b));
    }
    state.counters["records"] = rows;
    state.counters["answer_us"] = best * 1e6;
    state.counters["sqlite_us"] = bestSql * 1e6;
    state.counters["ratio"] = best / bestSql;
    kvo::bench::Target(state, "ratio", 2);
}
// Three lookups of a single code are short, hence the microseconds and many more iterations than
// the year's query gets.
BENCHMARK(BM_CodeHistory)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

GRID_BENCHMARK_MAIN()
