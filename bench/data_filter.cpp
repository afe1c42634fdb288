// Filtering with a three-term Like expression (two substrings, one prefix) against a
// hand-written loop making the same tests with QString::contains and QString::startsWith over
// the same texts held in plain vectors (target: ratio ≤ 2), at 100,000 and 1,000,000 rows.

#include "data_fixture.h"
#include "targets.h"

using namespace Qt::StringLiterals;

using namespace kvo::bench;

namespace {

void BM_FilterThreeLikes(benchmark::State& state) {
    const QByteArray& bytes = packet(int(state.range(0)));
    const QString filter = u"Name like '%手机%' or Model like 'X12%' or Remark like '%红色%'"_s;
    std::vector<QString> name, model, remark;
    TClientDataSet ds;
    ds.setData(bytes);
    {
        TField* n = ds.FieldByName(u"Name"_s);
        TField* m = ds.FieldByName(u"Model"_s);
        TField* r = ds.FieldByName(u"Remark"_s);
        for (ds.First(); !ds.Eof(); ds.Next()) {
            name.push_back(n->AsString());
            model.push_back(m->AsString());
            remark.push_back(r->AsString());
        }
    }
    const QString phone = u"手机"_s, x12 = u"X12"_s, red = u"红色"_s;
    ds.setFilter(filter);
    size_t expected = 0;
    measureRatio(
        state, [&] { ds.setFiltered(false); },
        [&] {
            size_t n = 0;
            for (size_t i = 0; i < name.size(); ++i) {
                if (name[i].contains(phone) || model[i].startsWith(x12) || remark[i].contains(red)) ++n;
            }
            expected = n;
            benchmark::DoNotOptimize(n);
        },
        [&] { ds.setFiltered(true); });
    Target(state, "ratio", 2);
    state.counters["rows_kept"] = ds.RecordCount();
    state.counters["same_rows"] = size_t(ds.RecordCount()) == expected ? 1 : 0;
}
BENCHMARK(BM_FilterThreeLikes)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FilterThreeLikes)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
