// The grid's sums over 100,000 rows (an integer and a currency column) against a loop over the
// same values held in plain arrays (target: "ratio" ≤ 2). For reference the run also reports
// hand-written loops through the data set (field by field per display row, and First/Next),
// which is how a page would sum without the grid ("ratio_vs_walk"). The second variant shows the
// rows sorted by a text column (the sums then read the rows in the store's order all the same).
#include "grid_bench.h"
#include "targets.h"

#include "platform/data/DataSource.h"
#include "toolkit/SumDBGrid.h"

#include <QFrame>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 100000;

struct Page {
    std::unique_ptr<TClientDataSet> ds = gridbench::Products(Rows);
    TDataSource source;
    QWidget page;
    TSumDBGrid* grid = new TSumDBGrid(&page);
    QFrame* panel = new QFrame(&page);
    Page() {
        panel->setGeometry(0, 400, 1000, 22);
        grid->setGeometry(0, 0, 1000, 400);
        grid->setDataSource(&source);
        grid->setDisplayPanel(panel);
        source.setDataSet(ds.get());
        grid->setSumFields(u"Quantity;Total"_s);
    }
};

// What a page would write: every row read through the fields, without moving the cursor.
int64_t HandLoop(TClientDataSet* ds, int64_t& quantity) {
    TField* q = ds->FieldByName(u"Quantity"_s);
    TField* t = ds->FieldByName(u"Total"_s);
    int64_t total = 0;
    int64_t qty = 0;
    const int rows = ds->DisplayRowCount();
    const std::function<void()> add = [&] {
        qty += q->AsInteger();
        total += t->AsCurrency().raw();
    };
    for (int r = 0; r < rows; ++r)
        ds->WithDisplayRow(r, add);
    quantity = qty;
    return total;
}

// The same with the cursor: First / Next with controls disabled.
int64_t CursorLoop(TClientDataSet* ds, int64_t& quantity) {
    TField* q = ds->FieldByName(u"Quantity"_s);
    TField* t = ds->FieldByName(u"Total"_s);
    int64_t total = 0;
    int64_t qty = 0;
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        qty += q->AsInteger();
        total += t->AsCurrency().raw();
    }
    ds->First();
    ds->EnableControls();
    quantity = qty;
    return total;
}

void BM_GridSums(benchmark::State& state) {
    Page p;
    if (state.range(0) == 1) p.ds->setIndexFieldNames(u"ShopProductName"_s);
    std::vector<int32_t> qArray;
    std::vector<int64_t> tArray;
    {
        TField* q = p.ds->FieldByName(u"Quantity"_s);
        TField* t = p.ds->FieldByName(u"Total"_s);
        for (p.ds->First(); !p.ds->Eof(); p.ds->Next()) {
            qArray.push_back(q->AsInteger());
            tArray.push_back(t->AsCurrency().raw());
        }
        p.ds->First();
    }
    double tGrid = 0, tHand = 0, tCursor = 0, tArrayLoop = 0, tColumns = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        p.grid->Refresh();
        const auto b = gridbench::Clock::now();
        int64_t qty = 0;
        benchmark::DoNotOptimize(HandLoop(p.ds.get(), qty));
        const auto c = gridbench::Clock::now();
        benchmark::DoNotOptimize(CursorLoop(p.ds.get(), qty));
        const auto d = gridbench::Clock::now();
        int64_t sq = 0, st = 0;
        for (size_t i = 0; i < qArray.size(); ++i) {
            sq += qArray[i];
            st += tArray[i];
        }
        benchmark::DoNotOptimize(sq);
        benchmark::DoNotOptimize(st);
        const auto e = gridbench::Clock::now();
        benchmark::DoNotOptimize(p.ds->SumColumn(p.ds->FieldByName(u"Quantity"_s)) +
                                 p.ds->SumColumn(p.ds->FieldByName(u"Total"_s)));
        const auto f = gridbench::Clock::now();
        tColumns += gridbench::Seconds(e, f);
        tGrid += gridbench::Seconds(a, b);
        tHand += gridbench::Seconds(b, c);
        tCursor += gridbench::Seconds(c, d);
        tArrayLoop += gridbench::Seconds(d, e);
        state.SetIterationTime(gridbench::Seconds(a, b));
        if (p.grid->SumValueAsInteger(u"Quantity"_s) != qty)
            state.SkipWithError("grid sum differs from the hand-written loop");
    }
    const double n = double(state.iterations());
    state.counters["grid_us"] = tGrid / n * 1e6;
    state.counters["hand_us"] = tHand / n * 1e6;
    state.counters["cursor_us"] = tCursor / n * 1e6;
    state.counters["array_us"] = tArrayLoop / n * 1e6;
    // The two column sums alone (what the grid adds to them: its labels).
    state.counters["sums_us"] = tColumns / n * 1e6;
    state.counters["ratio"] = tGrid / tArrayLoop;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["ratio_vs_walk"] = tGrid / std::min(tHand, tCursor);
}
// A fixed count: each iteration also times the walks (about 20 ms), which the iteration count
// chosen from the grid's own 0.1 ms would multiply into many minutes.
BENCHMARK(BM_GridSums)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_GridSums)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace

GRID_BENCHMARK_MAIN()
