// Filtering 100,000 rows with a three-term Like expression against a hand-written loop making
// the same comparisons (the same Like matcher over the same texts held in plain vectors)
// (target: ratio ≤ 2).

#include "data_fixture.h"

#include "platform/expr/LikePattern.h"

using namespace Qt::StringLiterals;

using namespace kvo::bench;

namespace {

void BM_FilterThreeLikes(benchmark::State& state) {
    const QByteArray& bytes = packet(100000);
    const QString filter = u"Name like '%手机%' or Model like 'X12%' or Remark like '%红色%'"_s;
    std::vector<QString> name, model, remark;
    TClientDataSet ds;
    ds.setData(bytes);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        name.push_back(ds.FieldByName(u"Name"_s)->AsString());
        model.push_back(ds.FieldByName(u"Model"_s)->AsString());
        remark.push_back(ds.FieldByName(u"Remark"_s)->AsString());
    }
    const kvo::expr::LikePattern pName(u"%手机%"), pModel(u"X12%"), pRemark(u"%红色%");
    ds.setFilter(filter);
    size_t expected = 0;
    measureRatio(
        state, [&] { ds.setFiltered(false); },
        [&] {
            size_t n = 0;
            for (size_t i = 0; i < name.size(); ++i) {
                if (pName.matches(name[i], false) || pModel.matches(model[i], false) ||
                    pRemark.matches(remark[i], false))
                    ++n;
            }
            expected = n;
            benchmark::DoNotOptimize(n);
        },
        [&] { ds.setFiltered(true); });
    state.counters["rows_kept"] = ds.RecordCount();
    state.counters["same_rows"] = size_t(ds.RecordCount()) == expected ? 1 : 0;
}
BENCHMARK(BM_FilterThreeLikes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
