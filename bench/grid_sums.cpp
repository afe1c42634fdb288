// The grid's sums over 100,000 rows (an integer and a currency column) against hand-written
// loops over the same values. The target: at most twice the hand-written loop through the data
// set ("ratio"). For comparison the run also reports the loop over the values copied into a
// plain array beforehand ("ratio_vs_array"), which no grid can use.
#include "grid_bench.h"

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
    double tGrid = 0, tHand = 0, tCursor = 0, tArrayLoop = 0;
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
    state.counters["ratio"] = tGrid / std::min(tHand, tCursor);
    state.counters["ratio_vs_array"] = tGrid / tArrayLoop;
}
BENCHMARK(BM_GridSums)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

GRID_BENCHMARK_MAIN()
