// Showing a data set in the grid: a model reset followed by the data calls a view makes for one
// screen of rows (30 rows, every column, display, alignment and check-box roles, plus the
// titles). The 100,000-row set must cost at most twice the 1,000-row set ("ratio" counter):
// nothing in the model may grow with the rows that are not on screen.
#include "grid_bench.h"
#include "targets.h"

#include "platform/data/DataSource.h"
#include "platform/dbctrls/DataSetModel.h"
#include "toolkit/SumDBGrid.h"

#include <QHeaderView>
#include <QPixmap>

namespace {

constexpr int ScreenRows = 30;

struct Shown {
    std::unique_ptr<TClientDataSet> ds;
    TDataSource source;
    TDataSetModel model;
    explicit Shown(int rows) : ds(gridbench::Products(rows)) {
        source.setDataSet(ds.get());
        model.setDataSource(&source);
    }
    // A reset and one screen from the given first row.
    int64_t Screen(int first) {
        Q_EMIT source.layoutChanged();
        int64_t chars = 0;
        const int columns = model.columnCount();
        for (int c = 0; c < columns; ++c)
            chars += model.headerData(c, Qt::Horizontal).toString().size();
        const int last = std::min(model.rowCount(), first + ScreenRows);
        for (int r = first; r < last; ++r)
            for (int c = 0; c < columns; ++c) {
                const QModelIndex i = model.index(r, c);
                chars += model.data(i, Qt::DisplayRole).toString().size();
                chars += model.data(i, Qt::TextAlignmentRole).toInt();
                chars += model.data(i, Qt::CheckStateRole).toInt();
            }
        return chars;
    }
};

void BM_GridModelScreen(benchmark::State& state) {
    Shown small(1000);
    Shown big(100000);
    const bool middle = state.range(0) != 0;
    double tSmall = 0, tBig = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        benchmark::DoNotOptimize(small.Screen(middle ? 500 : 0));
        const auto b = gridbench::Clock::now();
        benchmark::DoNotOptimize(big.Screen(middle ? 50000 : 0));
        const auto c = gridbench::Clock::now();
        tSmall += gridbench::Seconds(a, b);
        tBig += gridbench::Seconds(b, c);
        state.SetIterationTime(gridbench::Seconds(b, c));
    }
    const double n = double(state.iterations());
    state.counters["rows1000_us"] = tSmall / n * 1e6;
    state.counters["rows100000_us"] = tBig / n * 1e6;
    state.counters["ratio"] = tBig / tSmall;
    kvo::bench::Target(state, "ratio", 2);
}
BENCHMARK(BM_GridModelScreen)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("middle")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same through the whole grid widget: reset, then one full paint of what is on screen.
struct Grid {
    std::unique_ptr<TClientDataSet> ds;
    TDataSource source;
    TSumDBGrid grid;
    explicit Grid(int rows) : ds(gridbench::Products(rows)) {
        grid.resize(1000, 30 * grid.verticalHeader()->defaultSectionSize());
        grid.setDataSource(&source);
        source.setDataSet(ds.get());
    }
    void Show() {
        Q_EMIT source.layoutChanged();
        QPixmap pixmap(grid.size());
        grid.render(&pixmap);
    }
};

void BM_GridWidgetScreen(benchmark::State& state) {
    Grid small(1000);
    Grid big(100000);
    double tSmall = 0, tBig = 0;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        small.Show();
        const auto b = gridbench::Clock::now();
        big.Show();
        const auto c = gridbench::Clock::now();
        tSmall += gridbench::Seconds(a, b);
        tBig += gridbench::Seconds(b, c);
        state.SetIterationTime(gridbench::Seconds(b, c));
    }
    const double n = double(state.iterations());
    state.counters["rows1000_us"] = tSmall / n * 1e6;
    state.counters["rows100000_us"] = tBig / n * 1e6;
    state.counters["ratio"] = tBig / tSmall;
    kvo::bench::Target(state, "ratio", 2);
}
BENCHMARK(BM_GridWidgetScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

GRID_BENCHMARK_MAIN()
