// The real-time stock centre over 1,000,000 stock records of one company (ten shops with three
// depots each, the demo's products; every record still in stock), written before anything is
// timed.
//
// BM_StockSummaryByShopAndDepot: the server's answer to the stock summary by shop and depot (the
// grouped select list with sums of quantity, cost and assessment amounts): the SOAP request
// handled in process (session and rights, the SQL, the packet, its compression, the answer
// written), against the same GROUP BY run directly in SQLite on a connection set up as the
// server's. Target ratio: ≤ 2.
// BM_CrossTableOnTheClient: the stock centre's cross table (横向汇总: products down, one column per
// shop and depot, totals and amounts) built from the 1,000,000 batches of its stock module,
// against a hand-written hash pivot of the same values copied into plain arrays beforehand.
// Target ratio: ≤ 2.

#include "grid_bench.h"
#include "server_fixture.h"
#include "targets.h"

#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "erp/reports/FrameStockSumX.h"
#include "erp/workspace/DmStock.h"
#include "platform/soap/SoapEnvelope.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <unordered_map>

using namespace Qt::StringLiterals;
namespace dc = kvo::server::demo_company;

namespace {

using kvo::bench::Guid;
using kvo::bench::Password;
// Both benchmarks use these sizes, one for rows in the server's database and one for batches in a
// client data set. Ten shops with three depots make 30 pairs, which is also the number of groups
// the stock summary must return. Each benchmark times the program's way and a direct way in turn,
// and compares the fastest run of each.
constexpr int Records = 1000000;
constexpr int Shops = 10;
constexpr int DepotsPerShop = 3;

// Seeding comes first because Generate reads the company's products and takes a remainder by their
// number, which must not be zero. The rows are committed before the server session and the
// baseline connection are opened, so both work on the same finished data.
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

    // The stock, written straight into the table as receipts would have left it.
    void Generate() {
        kvo::server::ServerDb db(kvo::bench::DatabaseOf(options.dataDir), false);
        kvo::bench::TBulkWrite bulk(db, {u"StockIn"_s});
        // One transaction spans all inserts; committing each of the million rows by itself would
        // make the setup far slower.
        kvo::server::ServerDb::Transaction tx(db);
        const QDate today = QDate::currentDate();
        for (int s = 0; s < Shops; ++s) {
            // The first shop is the company's root node and gets no new AddressBook row; the
            // others get generated ids and are inserted.
            shops << (s == 0 ? dc::RootNodeId : Guid('E', s));
            if (s > 0)
                db.exec(
                    u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, "
                    "State) VALUES (?, ?, '下属门店', ?, '启用')"_s,
                    {dc::CompanyCode, shops.back(), u"门店%1"_s.arg(s)});
            for (int d = 0; d < DepotsPerShop; ++d) {
                // Depots lie in one flat list, three per shop: shop 4, depot 2 is index 14, and 14
                // / 3 leads back to shop 4.
                depots << Guid('D', s * DepotsPerShop + d);
                db.exec(u"INSERT INTO Depot (CompanyCode, DepotId, NodeId, DepotName, State) "
                        "VALUES (?, ?, ?, ?, '启用')"_s,
                        {dc::CompanyCode, depots.back(), shops.back(), u"仓库%1-%2"_s.arg(s).arg(d)});
            }
        }
        QStringList products;
        {
            // The fixed order gives a product the same index, and so the same cost, on every run
            // over the same products.
            kvo::server::Statement st(
                db, u"SELECT ProductId FROM Product WHERE CompanyCode = ? ORDER BY ProductCode"_s);
            st.bind(dc::CompanyCode);
            while (st.next())
                products << st.text(0);
        }
        kvo::server::Statement in(
            db,
            u"INSERT INTO StockIn (Id, CompanyCode, NodeId, DepotId, ProductId, UniqueCode, InBillType, "
            "InSerialNo, InBillDate, FirstInBillDate, Handler, InQuantity, InRemainQuantity, FirstInPrice, "
            "InPrice, AppendTime) VALUES (?, ?, ?, ?, ?, ?, '采购入库单', ?, ?, ?, 'admin', ?, ?, ?, ?, ?)"_s);
        for (int i = 0; i < Records; ++i) {
            // Consecutive records go round all 30 depots, while the product changes only after
            // seven records. Record 44 falls to depot 14 and to product index 6, given more than
            // six products.
            const int depot = i % (Shops * DepotsPerShop);
            const int product = (i / 7) % int(products.size());
            const QString when =
                kvo::server::dbDateTimeText(QDateTime(today.addDays(-(i % 300)), QTime(0, 0)));
            // Even records are single units with a 15-digit code, such as 860000000000044 for
            // record 44. Odd ones are batches of 5 with 1 to 5 left, so no record is sold out and
            // the filter on the remaining quantity drops none. As 30 is even, even depot indexes
            // hold only coded units and odd ones only batches.
            const bool coded = i % 2 == 0;
            const qint64 cost = (100 + product * 7) * 10000;
            // SQLite takes new bindings on a statement that has been stepped only after a reset.
            in.reset();
            // The values follow the order of the question marks; bill type and handler are
            // literals in the SQL and have no value here. Twenty records share a bill number:
            // records 40 to 59 are CGRK-2.
            in.bindAll({qint64(i + 1), dc::CompanyCode, shops[depot / DepotsPerShop], depots[depot],
                        products[product],
                        coded ? u"86%1"_s.arg(i, 13, 10, QLatin1Char('0')) : QString(u""_s),
                        u"CGRK-%1"_s.arg(i / 20), when, when, coded ? 1 : 5, coded ? 1 : 1 + i % 5, cost,
                        cost + 100000, when});
            in.exec();
        }
        // Until this commit, other connections cannot see the rows.
        tx.commit();
        bulk.Finish();
    }

    // Returns the whole SOAP answer; Packet takes the data packet out of it.
    QByteArray Call(const QString& method, const kvo::soap::SoapParams& params) {
        return kvo::bench::CallErp(*server, method, params);
    }
    static QByteArray Packet(const QByteArray& answer) { return kvo::bench::PacketOf(answer); }
    int Direct(const QByteArray& sql, const std::vector<std::string>& params) {
        return baseline->Run(sql, params);
    }

    // The folder is declared first because the options are built from its path. It is also
    // destroyed last, after the baseline connection and the server that use the database in it.
    QTemporaryDir dir;
    const kvo::server::ServerOptions options = kvo::bench::Options(dir.path());
    std::unique_ptr<kvo::bench::TSignedInServer> session;
    // Not owned: it points into session and is valid only as long as that lives.
    kvo::server::KvoServer* server = nullptr;
    QString loginId;
    std::unique_ptr<kvo::bench::TBaselineDb> baseline;
    sqlite3* base = nullptr;
    QStringList shops, depots;
};

// The first call does the whole setup, so a benchmark must make it before its timing loop.
Fixture& Data() {
    static Fixture f;
    return f;
}

using kvo::soap::toSoap;

void BM_StockSummaryByShopAndDepot(benchmark::State& state) {
    Fixture& f = Data();
    // Names the same columns in the same order as the SQL below. The SQL has to state the company
    // itself, whereas the server call passes only the login id.
    const QString select =
        u"NodeName;DepotName;Sum(InRemainQuantity);Sum(FirstInRemainTotal);Sum(InRemainTotal)"_s;
    // The same grouping written by hand over the same view.
    const QByteArray sql =
        "SELECT \"NodeName\", \"DepotName\", SUM(\"InRemainQuantity\"), SUM(\"FirstInRemainTotal\"), "
        "SUM(\"InRemainTotal\") FROM \"vInStock\" WHERE (\"CompanyCode\" = ?) AND (\"InRemainQuantity\" > 0) "
        "GROUP BY \"NodeName\", \"DepotName\" ORDER BY \"NodeName\", \"DepotName\"";
    const std::vector<std::string> params = {dc::CompanyCode.toStdString()};
    // Starts above any real time, so the first iteration replaces it. Taking the fastest run of
    // each side keeps a single disturbed iteration out of the ratio.
    double best = 1e9, bestSql = 1e9;
    int rows = 0, direct = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        const QByteArray answer = f.Call(u"GetInStock"_s, {{u"LoginId"_s, toSoap(f.loginId)},
                                                           {u"Filter"_s, toSoap(u"(InRemainQuantity > 0)"_s)},
                                                           {u"SelectFields"_s, toSoap(select)}});
        const auto b = gridbench::Clock::now();
        direct = f.Direct(sql, params);
        const auto c = gridbench::Clock::now();
        best = std::min(best, gridbench::Seconds(a, b));
        bestSql = std::min(bestSql, gridbench::Seconds(b, c));
        // Reports only the server's part; the direct query is left out of the benchmark's time.
        state.SetIterationTime(gridbench::Seconds(a, b));
        // The answer is opened after the last clock reading, and not again once it has given rows,
        // so counting them costs neither side time.
        if (rows == 0) {
            TClientDataSet sums;
            sums.setData(Fixture::Packet(answer));
            rows = sums.RecordCount();
        }
    }
    // Guards the comparison: both sides must give one row for each of the 30 shop and depot pairs,
    // or the times would not be for the same work.
    if (rows != direct || rows != Shops * DepotsPerShop) state.SkipWithError("row counts differ");
    state.counters["groups"] = rows;
    state.counters["answer_ms"] = best * 1e3;
    state.counters["sqlite_ms"] = bestSql * 1e3;
    state.counters["ratio"] = best / bestSql;
    kvo::bench::Target(state, "ratio", 2);
}
BENCHMARK(BM_StockSummaryByShopAndDepot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// The values the hand pivot reads, copied out of the batches before timing.
struct Arrays {
    // Parallel arrays: index i is the same batch in all six, so they must grow together.
    std::vector<QString> node, depot, product;
    std::vector<int64_t> quantity, firstIn, in;
};
// The amounts are raw currency integers. The sums start at zero because HandPivot creates an entry
// simply by looking up a new product.
struct ProductSums {
    std::unordered_map<QString, std::unordered_map<QString, int64_t>> cells; // shop → depot → quantity
    int64_t quantity = 0, firstIn = 0, in = 0;
};

// What one writes by hand: per product its quantity per shop and depot and its sums.
size_t HandPivot(const Arrays& v, std::unordered_map<QString, ProductSums>& products) {
    // The map is reused between iterations; without this the sums would pile up. Emptying it
    // counts towards the hand pivot's time.
    products.clear();
    for (size_t i = 0; i < v.product.size(); ++i) {
        ProductSums& p = products[v.product[i]];
        p.cells[v.node[i]][v.depot[i]] += v.quantity[i];
        p.quantity += v.quantity[i];
        p.firstIn += v.firstIn[i];
        p.in += v.in[i];
    }
    return products.size();
}

void BM_CrossTableOnTheClient(benchmark::State& state) {
    // The centre's stock module holding 1,000,000 batches (300 products, ten shops of three depots).
    TDmStock stock(nullptr);
    TClientDataSet* in = stock.CdsIn();
    in->CreateDataSet();
    in->setLogChanges(false);
    stock.CdsOnWay()->CreateDataSet();
    // The fields are looked up once, as a search by name for each of the million rows would slow
    // the setup.
    TField* node = in->FieldByName(u"NodeName"_s);
    TField* depot = in->FieldByName(u"DepotName"_s);
    TField* product = in->FieldByName(u"ShopProductName"_s);
    TField* type = in->FieldByName(u"ProductType"_s);
    TField* brand = in->FieldByName(u"ProductBrand"_s);
    TField* code = in->FieldByName(u"ProductCode"_s);
    TField* quantity = in->FieldByName(u"InRemainQuantity"_s);
    TField* firstIn = in->FieldByName(u"FirstInRemainTotal"_s);
    TField* inTotal = in->FieldByName(u"InRemainTotal"_s);
    TField* state_ = in->FieldByName(u"State"_s);
    Arrays v;
    // Keeps attached controls from being notified for every appended row; EnableControls after the
    // loop is its counterpart.
    in->DisableControls();
    for (int i = 0; i < Records; ++i) {
        // The shop changes with each record, the depot after ten and the product after seven:
        // record 44 is shop 4, depot 1, product 6.
        const int s = i % Shops, d = (i / Shops) % DepotsPerShop, p = (i / 7) % 300;
        const QString n = s == 0 ? u"总部"_s : u"门店%1"_s.arg(s);
        const QString dn = u"仓库%1-%2"_s.arg(s).arg(d);
        // The name ends in the product number, so 300 products give 300 distinct names, which
        // matters because the hand pivot groups by name.
        const QString pn = u"商品 %1 型号 %2"_s.arg(p % 40).arg(p);
        const int q = 1 + i % 5;
        const qint64 cost = (100 + p * 7) * 10000;
        in->Append();
        node->setAsString(n);
        depot->setAsString(dn);
        product->setAsString(pn);
        type->setAsString(u"类别%1"_s.arg(p % 12));
        brand->setAsString(u"品牌%1"_s.arg(p % 40));
        code->setAsString(u"P%1"_s.arg(p, 5, 10, QLatin1Char('0')));
        quantity->setAsInteger(q);
        // For record 44, quantity 5 and raw cost 1420000 give 7100000 here and, with 100000 added
        // per piece, 7600000 in the next field.
        firstIn->setAsCurrency(Currency::fromRaw(cost * q));
        inTotal->setAsCurrency(Currency::fromRaw((cost + 100000) * q));
        state_->setAsString(u"启用"_s);
        in->Post();
        // The arrays take the very values just posted, so both pivots sum the same input.
        v.node.push_back(n);
        v.depot.push_back(dn);
        v.product.push_back(pn);
        v.quantity.push_back(q);
        v.firstIn.push_back(cost * q);
        v.in.push_back((cost + 100000) * q);
    }
    in->EnableControls();
    in->First();
    TClientDataSet result;
    std::unordered_map<QString, ProductSums> hand;
    double best = 1e9, bestHand = 1e9;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        // Fills the same result set on each iteration; the loading above stays outside the timing.
        TFrameStockSumX::Pivot(&stock, &result);
        const auto b = gridbench::Clock::now();
        const size_t groups = HandPivot(v, hand);
        const auto c = gridbench::Clock::now();
        best = std::min(best, gridbench::Seconds(a, b));
        bestHand = std::min(bestHand, gridbench::Seconds(b, c));
        state.SetIterationTime(gridbench::Seconds(a, b));
        // The cross table must have one row per product, as many as the hand pivot has keys; this
        // is checked on every iteration, after the clocks have been read.
        if (size_t(result.RecordCount()) != groups) state.SkipWithError("product counts differ");
    }
    state.counters["batches"] = in->RecordCount();
    state.counters["columns"] = result.FieldCount();
    state.counters["pivot_ms"] = best * 1e3;
    state.counters["hand_ms"] = bestHand * 1e3;
    state.counters["ratio"] = best / bestHand;
    kvo::bench::Target(state, "ratio", 2);
}
// Manual time makes the reported figure the pivot's alone; the hand pivot shows only in the
// counters.
BENCHMARK(BM_CrossTableOnTheClient)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

GRID_BENCHMARK_MAIN()
