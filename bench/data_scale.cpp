// The engine at a million rows: the cost of bulk edits, searches and memory as the set grows.
//  - editing every row, deleting every tenth row and 10,000 inserts at one place, in a set of
//    1,000,000 rows against the same in 100,000 ("ratio", target ≤ 12: editing and deleting do
//    ten times the work, so 10 is linear, measured beside the deletes as floor_ratio; the inserts
//    do the same work at both sizes); editing and deleting run in the order of a text index and,
//    for comparison, in the natural order;
//  - Locate on the key of the current index against FindKey on it, 1,000,000 rows (target ≤ 3),
//    and Locate by a field no index starts with, searched row after row as an import does
//    ("kept_index_us": each search once the data set keeps an index for the field);
//  - the memory of a 1,000,000-row set sorted by two text fields against its packet (target
//    ≤ 2.5).
// Run by hand (not by ctest): building the million-row packet takes a while.

#include "data_fixture.h"
#include "targets.h"

#include <malloc.h>

using namespace Qt::StringLiterals;

using namespace kvo::bench;

namespace {

constexpr int Small = 100000;
constexpr int Large = 1000000;

// A set opened from the packet, sorted by name as a list page shows it.
std::unique_ptr<TClientDataSet> opened(int rows, const QString& index = u"Name"_s) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->setData(packet(rows));
    ds->setIndexFieldNames(index);
    return ds;
}

// Runs the same work on both sizes in each iteration; "ratio" is large time / small time.
template <class Work> void compareSizes(benchmark::State& state, const QString& index, Work work) {
    std::unique_ptr<TClientDataSet> small, large;
    measureRatio(
        state,
        [&] {
            small.reset();
            large.reset();
            small = opened(Small, index);
            large = opened(Large, index);
        },
        [&] { work(*small); }, [&] { work(*large); });
    Target(state, "ratio", 12);
    state.counters["small_ms"] = state.counters["baseline_ms"];
    state.counters["large_ms"] = state.counters["subject_ms"];
}

void editEveryRow(TClientDataSet& ds) {
    TField* price = ds.FieldByName(u"Price"_s);
    TField* quantity = ds.FieldByName(u"Quantity"_s);
    int64_t k = 0;
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        price->setAsCurrency(Currency::fromRaw(++k * 100));
        quantity->setAsInteger(int(k % 97));
        ds.Post();
    }
    ds.EnableControls();
    benchmark::DoNotOptimize(ds.ChangeCount());
}

void deleteEveryTenthRow(TClientDataSet& ds) {
    const int deletes = ds.RecordCount() / 10;
    ds.DisableControls();
    ds.First();
    for (int i = 0; i < deletes; ++i) {
        ds.MoveBy(9);
        ds.Delete();
    }
    ds.EnableControls();
    benchmark::DoNotOptimize(ds.ChangeCount());
}

// In the order of an index on a text field: every row's cells are far from the last row's.
void BM_EditEveryRow(benchmark::State& state) {
    compareSizes(state, u"Name"_s, editEveryRow);
}
BENCHMARK(BM_EditEveryRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DeleteEveryTenthRow(benchmark::State& state) {
    compareSizes(state, u"Name"_s, deleteEveryTenthRow);
    // Deleting is linear, so the ratio's floor is 10: beside it floor_ratio, the same deletes
    // in ten sets of 100,000 against one, opened the same way and timed alike.
    constexpr int Sets = Large / Small;
    double once = 0, tenfold = 0;
    for (int i = 0; i < int(state.iterations()); ++i) {
        std::vector<std::unique_ptr<TClientDataSet>> sets;
        for (int k = 0; k <= Sets; ++k)
            sets.push_back(opened(Small));
        const auto a = Clock::now();
        deleteEveryTenthRow(*sets[0]);
        const auto b = Clock::now();
        for (int k = 1; k <= Sets; ++k)
            deleteEveryTenthRow(*sets[size_t(k)]);
        const auto c = Clock::now();
        once += seconds(a, b);
        tenfold += seconds(b, c);
    }
    state.counters["floor_ratio"] = tenfold / once;
}
BENCHMARK(BM_DeleteEveryTenthRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The same work in the natural order (the rows as the packet brought them): the same operations
// without the cache misses of jumping about a large set, which the index order adds on top.
void BM_EditEveryRowNaturalOrder(benchmark::State& state) {
    compareSizes(state, QString(), editEveryRow);
}
BENCHMARK(BM_EditEveryRowNaturalOrder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DeleteEveryTenthRowNaturalOrder(benchmark::State& state) {
    compareSizes(state, QString(), deleteEveryTenthRow);
}
BENCHMARK(BM_DeleteEveryTenthRowNaturalOrder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TenThousandInsertsAtOnePlace(benchmark::State& state) {
    // Natural order (no index): every insert goes before the record inserted last.
    compareSizes(state, QString(), [](TClientDataSet& ds) {
        TField* code = ds.FieldByName(u"Code"_s);
        TField* price = ds.FieldByName(u"Price"_s);
        ds.DisableControls();
        ds.setRecNo(ds.RecordCount() / 2);
        for (int i = 0; i < 10000; ++i) {
            ds.Insert();
            code->setAsString(u"N%1"_s.arg(i));
            price->setAsCurrency(Currency::fromInt(i));
            ds.Post();
        }
        ds.EnableControls();
        benchmark::DoNotOptimize(ds.ChangeCount());
    });
}
BENCHMARK(BM_TenThousandInsertsAtOnePlace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LocateOnTheIndexKey(benchmark::State& state) {
    auto ds = opened(Large, u"Code"_s);
    // Keys to search, read before timing: codes of rows spread over the set.
    std::vector<QString> codes;
    std::vector<int64_t> serials;
    for (int i = 0; i < 2000; ++i) {
        ds->setRecNo(1 + int((int64_t(i) * 7919 * 131) % ds->RecordCount()));
        codes.push_back(ds->FieldByName(u"Code"_s)->AsString());
        serials.push_back(ds->FieldByName(u"Serial"_s)->AsLargeInt());
    }
    int found = 0;
    measureRatio(
        state, [] {},
        [&] {
            for (const QString& c : codes)
                found += ds->FindKey({c}) ? 1 : 0;
        },
        [&] {
            for (const QString& c : codes)
                found += ds->Locate(u"Code"_s, c) ? 1 : 0;
        });
    Target(state, "ratio", 3);
    state.counters["findkey_us"] = state.counters["baseline_ms"] * 1000 / double(codes.size());
    state.counters["locate_us"] = state.counters["subject_ms"] * 1000 / double(codes.size());
    // A field no index starts with, searched again and again: the first search walks the rows,
    // the second builds the kept index, the rest use it.
    const auto a = Clock::now();
    for (int64_t s : serials)
        found += ds->Locate(u"Serial"_s, QVariant::fromValue(qlonglong(s))) ? 1 : 0;
    const auto b = Clock::now();
    state.counters["kept_index_us"] = seconds(a, b) * 1e6 / double(serials.size());
    state.counters["found"] = found;
}
BENCHMARK(BM_LocateOnTheIndexKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

size_t heapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void BM_MemoryAfterTextSort(benchmark::State& state) {
    const QByteArray& bytes = packet(Large);
    double ratio = 0, heap = 0, counted = 0, sortMs = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = heapInUse();
        auto ds = std::make_unique<TClientDataSet>();
        ds->setData(bytes);
        const auto a = Clock::now();
        ds->setIndexFieldNames(u"Name;Brand"_s);
        const auto b = Clock::now();
        state.SetIterationTime(seconds(a, b));
        sortMs = seconds(a, b) * 1000;
        heap = double(heapInUse() - before);
        counted = double(ds->MemoryUsage());
        ratio = std::max(heap, counted) / double(bytes.size());
    }
    state.counters["packet_MB"] = double(bytes.size()) / 1e6;
    state.counters["heap_MB"] = heap / 1e6;
    state.counters["set_MB"] = counted / 1e6;
    state.counters["sort_ms"] = sortMs;
    state.counters["memory_ratio"] = ratio;
    Target(state, "memory_ratio", 2.5);
}
BENCHMARK(BM_MemoryAfterTextSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
