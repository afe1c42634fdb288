// Guessing a module's columns from a workbook of 10,000 rows and 30 columns (reading it and
// guessing type, length and width of every column) against reading the same workbook alone
// (target: ratio ≤ 2). The workbook is written before timing, and both sides run once before it.

#include "data_fixture.h"
#include "targets.h"

#include "crm/designer/ExtractModule.h"
#include "platform/office/SpreadsheetImport.h"
#include "platform/office/SpreadsheetWorkbook.h"

#include <QDir>
#include <QTemporaryDir>

#include <random>

using namespace Qt::StringLiterals;
using namespace kvo::bench;

namespace {

constexpr int Rows = 10000;
constexpr int Columns = 30;

QString workbook(const QString& dir) {
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& sheet = book.sheet(0);
    std::mt19937 rng(11);
    for (int c = 1; c <= Columns; ++c)
        sheet.setText(1, c, u"列%1"_s.arg(c));
    for (int r = 2; r <= Rows + 1; ++r)
        for (int c = 1; c <= Columns; ++c) {
            // A third of the columns text, a third whole numbers, a third with fractions.
            if (c % 3 == 0)
                sheet.setText(r, c, u"客户%1"_s.arg(rng() % 100000));
            else if (c % 3 == 1)
                sheet.setText(r, c, QString::number(rng() % 1000));
            else
                sheet.setText(r, c, QString::number(double(rng() % 100000) / 100.0, 'f', 2));
        }
    const QString path = dir + u"/模板.xlsx"_s;
    book.save(path);
    return path;
}

void BM_ExtractModule(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = workbook(dir.path());
    size_t titles = 0, columns = 0;
    const auto read = [&] {
        const TSpreadsheetTable table = ReadSpreadsheetTableFromFile(path);
        titles = size_t(table.titles.size());
        benchmark::DoNotOptimize(table.rows.data());
    };
    const auto extract = [&] {
        TExtractModule module;
        module.FileName = path;
        module.Execute();
        columns = size_t(module.Data().size());
        benchmark::DoNotOptimize(module.Data().data());
    };
    // Both warmed alike before timing (the file in the page cache, the reader's first use done):
    // otherwise the first baseline runs cold and flatters the ratio.
    read();
    extract();
    measureRatio(
        state, [] {}, read, extract);
    Target(state, "ratio", 2);
    state.counters["columns"] = double(titles);
    state.counters["packet_bytes"] = double(columns);
}
BENCHMARK(BM_ExtractModule)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
