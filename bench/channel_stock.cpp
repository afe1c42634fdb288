// The channel-stock picker's fold of 100,000 channel in-records (a data set with the fields of
// the channel stock query) into one row per customer and product, against the same fold over the
// records held in a plain array with a hash map. The data is made before timing. Target ratio: ≤ 2.

#include "erp/channel/FormSelectChannelStock.h"
#include "platform/data/ClientDataSet.h"
#include "targets.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>

#include <array>
#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
// The steps in MakeRecords tie customer and product together: the pair repeats after 1,000
// records, the least common multiple of 40 and 500, so both folds end with 1,000 rows of 100
// records each, not 20,000.
constexpr int Records = 100000;
constexpr int Customers = 40;
constexpr int Products = 500;

const std::array<QString, 11> Names = {u"PartnerId"_s,    u"PartnerName"_s,    u"ProductId"_s,
                                       u"ProductType"_s,  u"ProductSubType"_s, u"ProductBrand"_s,
                                       u"ProductName"_s,  u"ProductCode"_s,    u"ProductUnit"_s,
                                       u"ProductEquip"_s, u"ShopProductName"_s};

// Serves both as an input record and as a folded row of ArrayFold, where Remain holds the running
// sum. Text follows the order of Names, index by index.
struct TRecord {
    std::array<QString, 11> Text;
    qint64 Remain;
};

// Pads the number to seven hex digits, so that with the kind letter the first group has eight
// characters and the whole 38, the size given to the Id fields: Guid('C', 39) starts with
// {C0000027.
QString Guid(char kind, int i) {
    return u"{%1%2-0000-4000-8000-000000000000}"_s.arg(QLatin1Char(kind)).arg(i, 7, 16, QLatin1Char('0'));
}

std::vector<TRecord> MakeRecords() {
    std::vector<TRecord> out;
    out.reserve(Records);
    for (int i = 0; i < Records; ++i) {
        // The product is taken in 64 bits because 99,999 * 104,729 is over ten thousand million,
        // past the range of int.
        const int c = int((int64_t(i) * 7919) % Customers), p = int((int64_t(i) * 104729) % Products);
        // These texts must stay in the order of Names, since MakeDataSet pairs them by index and
        // ArrayFold takes 0 and 2 as the key.
        out.push_back(
            {{Guid('C', c), u"批发商 %1"_s.arg(c), Guid('P', p), u"手机"_s, u"智能机"_s,
              u"品牌 %1"_s.arg(p % 20), u"型号 %1"_s.arg(p), u"SP%1"_s.arg(p, 6, 10, QLatin1Char('0')),
              u"台"_s, u"128G"_s, u"品牌 %1 型号 %2 128G"_s.arg(p % 20).arg(p)},
             1 + i % 3});
    }
    return out;
}

std::unique_ptr<TClientDataSet> MakeDataSet(const std::vector<TRecord>& records) {
    auto cds = std::make_unique<TClientDataSet>();
    for (const QString& n : Names)
        cds->FieldDefs()->Add(n, n.endsWith(u"Id") ? ftGuid : ftWideString, n.endsWith(u"Id") ? 38 : 100);
    cds->FieldDefs()->Add(u"InRemainQuantity"_s, ftInteger);
    cds->CreateDataSet();
    // Set before the appends, so that the 100,000 inserts aren't logged as changes.
    cds->setLogChanges(false);
    for (const TRecord& r : records) {
        cds->Append();
        for (size_t i = 0; i < Names.size(); ++i)
            cds->FieldByName(Names[i])->setAsString(r.Text[i]);
        cds->FieldByName(u"InRemainQuantity"_s)->setAsInteger(int(r.Remain));
        cds->Post();
    }
    return cds;
}

// Gives only the field definitions, without calling CreateDataSet; the sum goes to Quantity here,
// not InRemainQuantity.
std::unique_ptr<TClientDataSet> MakeResult() {
    auto cds = std::make_unique<TClientDataSet>();
    for (const QString& n : Names)
        cds->FieldDefs()->Add(n, n.endsWith(u"Id") ? ftGuid : ftWideString, n.endsWith(u"Id") ? 38 : 100);
    cds->FieldDefs()->Add(u"Quantity"_s, ftInteger);
    return cds;
}

// The same fold over the array: a hash of customer and product to the row, rows in the order met.
std::vector<TRecord> ArrayFold(const std::vector<TRecord>& records) {
    std::vector<TRecord> rows;
    QHash<QString, size_t> at;
    for (const TRecord& r : records) {
        // Upper case makes Ids that differ only in letter case fall into one row.
        const QString key = (r.Text[0] + u'|' + r.Text[2]).toUpper();
        const auto it = at.constFind(key);
        if (it != at.constEnd()) {
            // Only the quantity is added; the texts stay those of the first record met with this
            // key.
            rows[*it].Remain += r.Remain;
            continue;
        }
        // The size before push_back is the index of the row about to be added. An index stays good
        // when the vector reallocates, as a pointer would not.
        at.insert(key, rows.size());
        rows.push_back(r);
    }
    return rows;
}

void BM_FoldChannelStock(benchmark::State& state) {
    const std::vector<TRecord> records = MakeRecords();
    const auto cds = MakeDataSet(records);
    double foldSeconds = 0, arraySeconds = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto result = MakeResult();
        state.ResumeTiming();
        // The ratio rests on these clock readings, since the benchmark's own time also spans the
        // array fold and the checks after it.
        const auto t0 = Clock::now();
        TFormSelectChannelStock::FoldChannelStock(cds.get(), result.get());
        const auto t1 = Clock::now();
        const std::vector<TRecord> plain = ArrayFold(records);
        const auto t2 = Clock::now();
        rows = result->RecordCount();
        // Row counts and total quantities must agree: 1,000 rows and, with remainders running 1,
        // 2, 3, a total of 33,333 * 6 + 1 = 199,999.
        qint64 held = 0, plainHeld = 0;
        for (result->First(); !result->Eof(); result->Next())
            held += result->FieldByName(u"Quantity"_s)->AsInteger();
        for (const TRecord& r : plain)
            plainHeld += r.Remain;
        if (rows != qint64(plain.size()) || held != plainHeld) state.SkipWithError("the two folds differ");
        foldSeconds += std::chrono::duration<double>(t1 - t0).count();
        arraySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // A ratio of the times summed over all iterations, not a mean of single ratios.
    state.counters["ratio"] = foldSeconds / arraySeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["fold_ms"] = 1000 * foldSeconds / double(state.iterations());
    state.counters["array_ms"] = 1000 * arraySeconds / double(state.iterations());
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_FoldChannelStock)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before any widget is made, so it comes before the benchmarks
    // run.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
