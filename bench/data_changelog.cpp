// The change log's costs:
//  - appending 200,000 rows one by one with the change log on, against 100,000 (target: ratio
//    ≤ 2.2, linear); the values are made before timing, so only the appends are timed; beside
//    it floor_ratio, 100,000 appends done twice against once (linear work: 2 at best);
//  - Delta and MergeChangeLog after 10 changes in a set of 100,000 rows, against the same in a
//    set of 1,000 (target: ratio ≤ 2, cost by the changes, not the rows).

#include "data_fixture.h"
#include "targets.h"

using namespace Qt::StringLiterals;

using namespace kvo::bench;

namespace {

void appendRows(const std::vector<RecordValues>& values, size_t rows) {
    TClientDataSet ds;
    defineFields(ds);
    ds.CreateDataSet();
    for (size_t i = 0; i < rows; ++i) {
        ds.Append();
        setRecord(ds, values[i]);
        ds.Post();
    }
    benchmark::DoNotOptimize(ds.ChangeCount());
}

void BM_Append200kVs100k(benchmark::State& state) {
    const std::vector<RecordValues> values = makeRecords(200000, 7);
    measureRatio(
        state, [] {}, [&] { appendRows(values, 100000); }, [&] { appendRows(values, 200000); });
    Target(state, "ratio", 2.2);
    // Appending is linear: twice the rows are twice the work, so the ratio's floor is 2, what the
    // same 100,000 appends cost done twice against once (floor_ratio, measured the same way).
    double once = 0, twice = 0;
    for (int i = 0; i < int(state.iterations()); ++i) {
        const auto a = Clock::now();
        appendRows(values, 100000);
        const auto b = Clock::now();
        appendRows(values, 100000);
        appendRows(values, 100000);
        const auto c = Clock::now();
        once += seconds(a, b);
        twice += seconds(b, c);
    }
    state.counters["floor_ratio"] = twice / once;
}
BENCHMARK(BM_Append200kVs100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void tenChanges(TClientDataSet& ds, std::mt19937& rng) {
    const int n = ds.RecordCount();
    for (int k = 0; k < 5; ++k) {
        ds.setRecNo(1 + int(rng() % uint32_t(n)));
        ds.Edit();
        ds.FieldByName(u"Price"_s)->setAsCurrency(Currency::fromRaw(int64_t(rng() % 1000000)));
        ds.Post();
    }
    for (int k = 0; k < 3; ++k) {
        ds.Append();
        fillRecord(ds, rng, n + k);
        ds.Post();
    }
    for (int k = 0; k < 2; ++k) {
        ds.setRecNo(1 + int(rng() % uint32_t(ds.RecordCount())));
        ds.Delete();
    }
}

void BM_DeltaAndMergeAfterTenChanges(benchmark::State& state) {
    TClientDataSet small, large;
    small.setData(packet(1000));
    large.setData(packet(100000));
    std::mt19937 rng(11);
    QByteArray d1, d2;
    // Each side runs many times per iteration so the small one is timed above the clock's grain.
    constexpr int Reps = 20;
    double tb = 0, ts = 0;
    for (auto _ : state) {
        double iter = 0;
        for (int r = 0; r < Reps; ++r) {
            tenChanges(small, rng);
            tenChanges(large, rng);
            auto a = Clock::now();
            d1 = small.Delta();
            small.MergeChangeLog();
            auto b = Clock::now();
            d2 = large.Delta();
            large.MergeChangeLog();
            auto c = Clock::now();
            tb += seconds(a, b);
            ts += seconds(b, c);
            iter += seconds(b, c);
        }
        state.SetIterationTime(iter);
    }
    state.counters["small_us"] = 1e6 * tb / double(state.iterations() * Reps);
    state.counters["large_us"] = 1e6 * ts / double(state.iterations() * Reps);
    state.counters["ratio"] = tb > 0 ? ts / tb : 0;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["delta_bytes"] = double(d2.size());
}
BENCHMARK(BM_DeltaAndMergeAfterTenChanges)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
