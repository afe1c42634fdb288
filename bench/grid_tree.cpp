// Building the group tree's first level over 100,000 rows (one group field, 120 values)
// against a std::unordered_map count of the same keys held in a plain array (target: "ratio"
// ≤ 2). For reference the run also reports the count with the keys read through the data set row
// by row, as a page would ("ratio_vs_walk").
#include "grid_bench.h"
#include "targets.h"

#include "platform/data/DataSource.h"
#include "toolkit/DBTreeView.h"

#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 100000;

void BM_GroupTreeFirstLevel(benchmark::State& state) {
    auto ds = gridbench::Products(Rows);
    TDataSource source;
    source.setDataSet(ds.get());
    TDBTreeView tree;
    tree.setDataSource(&source);
    TField* key = ds->FieldByName(u"ProductType"_s);
    std::vector<QString> keys;
    for (ds->First(); !ds->Eof(); ds->Next())
        keys.push_back(key->AsString());
    ds->First();

    double tTree = 0, tCount = 0, tArray = 0;
    size_t distinct = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        tree.setGroupFields(u"ProductType"_s);
        const auto b = gridbench::Clock::now();
        std::unordered_map<QString, int> count;
        const int rows = ds->DisplayRowCount();
        const std::function<void()> add = [&] { ++count[key->AsString()]; };
        for (int r = 0; r < rows; ++r)
            ds->WithDisplayRow(r, add);
        const auto c = gridbench::Clock::now();
        std::unordered_map<QString, int> count2;
        for (const QString& k : keys)
            ++count2[k];
        const auto d = gridbench::Clock::now();
        distinct = count.size();
        benchmark::DoNotOptimize(count2.size());
        tTree += gridbench::Seconds(a, b);
        tCount += gridbench::Seconds(b, c);
        tArray += gridbench::Seconds(c, d);
        state.SetIterationTime(gridbench::Seconds(a, b));
        if (tree.Root()->childCount() != int(distinct)) state.SkipWithError("tree and count disagree");
    }
    const double n = double(state.iterations());
    state.counters["tree_us"] = tTree / n * 1e6;
    state.counters["count_us"] = tCount / n * 1e6;
    state.counters["array_count_us"] = tArray / n * 1e6;
    state.counters["values"] = double(distinct);
    state.counters["ratio"] = tTree / tArray;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["ratio_vs_walk"] = tTree / tCount;
}
BENCHMARK(BM_GroupTreeFirstLevel)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

GRID_BENCHMARK_MAIN()
