// Sorting on (text ascending, money descending) against std::stable_sort of the same keys held
// in plain vectors with the same comparison: collation keys of the texts made with the same
// collator, then the money (target: ratio ≤ 2), at 100,000 and 1,000,000 rows.

#include "data_fixture.h"
#include "targets.h"

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

using namespace kvo::bench;

namespace {

void BM_SortTextAscMoneyDesc(benchmark::State& state) {
    const QByteArray& bytes = packet(int(state.range(0)));
    // Plain vectors of the same keys.
    std::vector<QString> names;
    std::vector<double> prices;
    {
        TClientDataSet ds;
        ds.setData(bytes);
        TField* name = ds.FieldByName(u"Name"_s);
        TField* price = ds.FieldByName(u"Price"_s);
        for (ds.First(); !ds.Eof(); ds.Next()) {
            names.push_back(name->AsString());
            prices.push_back(price->AsFloat());
        }
    }
    std::vector<uint32_t> order(names.size());
    std::unique_ptr<TClientDataSet> ds;
    measureRatio(
        state,
        [&] {
            ds = std::make_unique<TClientDataSet>();
            ds->setData(bytes);
            TIndexDef* ix = ds->IndexDefs()->Add(u"ByNamePrice"_s, u"Name;Price"_s);
            ix->setDescFields(u"Price"_s);
        },
        [&] {
            std::vector<kvo::SortKey> keys;
            keys.reserve(names.size());
            for (const QString& n : names)
                keys.push_back(kvo::TextCollation::key(n));
            std::iota(order.begin(), order.end(), 0u);
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                const int c = keys[a].compare(keys[b]);
                if (c != 0) return c < 0;
                return prices[a] > prices[b];
            });
            benchmark::DoNotOptimize(order.data());
        },
        [&] { ds->setIndexName(u"ByNamePrice"_s); });
    Target(state, "ratio", 2);
    // The same order both ways.
    ds->First();
    state.counters["first_matches"] = ds->FieldByName(u"Name"_s)->AsString() == names[order[0]] ? 1 : 0;
}
BENCHMARK(BM_SortTextAscMoneyDesc)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SortTextAscMoneyDesc)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

BENCHMARK_MAIN();
