// Export of a 10,000 x 15 list: the .xlsx writer against writing the same cells as a plain
// TAB-separated text file. The target is a ratio of at most 3 ("ratio" counter).
// Export of a page (40 rows of a list) as 导出 writes it, an Excel file (.xls) against a text
// file of the same rows, with the office the client keeps running: under a second ("xls_ms").
#include "grid_bench.h"
#include "platform/data/DataSource.h"
#include "platform/office/OfficeConvert.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "targets.h"
#include "toolkit/DataSetToText.h"
#include "toolkit/DatasetToExcel.h"
#include "toolkit/SumDBGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int KRows = 10000;
constexpr int KColumns = 15;

struct Table {
    QStringList titles;
    std::vector<QVariant> cells; // row-major
    std::vector<bool> amount;    // columns summed and shown with two decimals
};

const Table& table() {
    static const Table t = [] {
        Table t;
        const char16_t* brands[] = {u"华为", u"小米", u"苹果", u"OPPO", u"vivo", u"荣耀"};
        const char16_t* colours[] = {u"黑色", u"白色", u"金色", u"蓝色"};
        const char16_t* shops[] = {u"中山路店", u"解放路旗舰店", u"火车站店", u"大学城店"};
        for (int c = 0; c < KColumns; ++c)
            t.titles.append(u"列标题%1"_s.arg(c + 1));
        t.amount.assign(KColumns, false);
        for (int c : {6, 7, 8, 9})
            t.amount[size_t(c)] = true;
        t.cells.reserve(size_t(KRows) * KColumns);
        for (int r = 0; r < KRows; ++r) {
            t.cells.emplace_back(u"XS%1"_s.arg(20240000 + r));                                   // bill no
            t.cells.emplace_back(QString::fromUtf16(brands[r % 6]) + u" Mate %1"_s.arg(r % 70)); // product
            t.cells.emplace_back(QString::fromUtf16(colours[r % 4]));                            // colour
            t.cells.emplace_back(u"86%1"_s.arg(qint64(4123456789012LL) + r * 7919LL));           // IMEI text
            t.cells.emplace_back(QString::fromUtf16(shops[r % 4]));                              // shop
            t.cells.emplace_back(QDate(2024, 1, 1).addDays(r % 366));                            // date
            t.cells.emplace_back(double(1 + r % 5));                                             // quantity
            t.cells.emplace_back(1999.0 + (r % 300) * 0.5);                                      // price
            t.cells.emplace_back((1999.0 + (r % 300) * 0.5) * (1 + r % 5));                      // total
            t.cells.emplace_back(r % 7 == 0 ? 0.0 : 12.34 * (r % 13));                           // discount
            t.cells.emplace_back(u"员工%1"_s.arg(r % 40));                                       // clerk
            t.cells.emplace_back(
                QDateTime(QDate(2024, 3, 1).addDays(r % 200), QTime(9 + r % 10, r % 60, r % 60)));
            t.cells.emplace_back(QString::fromUtf16(u"已完成"));                // state
            t.cells.emplace_back(r % 3 == 0 ? QString() : u"备注 %1"_s.arg(r)); // note
            t.cells.emplace_back(double(r));                                    // id
        }
        return t;
    }();
    return t;
}

// Hand-written baseline: every cell as its text, TAB between cells, CR LF between lines.
void writeTsv(const QString& path) {
    const Table& t = table();
    QString out;
    out.reserve(KRows * 160);
    out += t.titles.join(u'\t');
    out += u"\r\n"_s;
    for (int r = 0; r < KRows; ++r) {
        for (int c = 0; c < KColumns; ++c) {
            if (c) out += u'\t';
            const QVariant& v = t.cells[size_t(r) * KColumns + c];
            switch (v.typeId()) {
            case QMetaType::Double:
                out += t.amount[size_t(c)] ? QString::number(v.toDouble(), 'f', 2)
                                           : QString::number(v.toDouble(), 'g', 15);
                break;
            case QMetaType::QDate:
                out += v.toDate().toString(u"yyyy-MM-dd"_s);
                break;
            case QMetaType::QDateTime:
                out += v.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
                break;
            default:
                out += v.toString();
                break;
            }
        }
        out += u"\r\n"_s;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    f.write(out.toUtf8());
}

// The export: title row, records, sum row, fills, borders, number formats, widths, frozen titles.
void writeXlsx(const QString& path) {
    const Table& t = table();
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& s = book.sheet(0);
    TSpreadsheetStyles& st = book.styles();
    const int titleStyle = st.add({.fillColor = QColor(225, 255, 255),
                                   .border = TBorderLine::Thin,
                                   .horizontalAlignment = THorizontalAlignment::Center});
    const int cellStyle = st.add({.border = TBorderLine::Thin});
    const int moneyStyle = st.add({.border = TBorderLine::Thin, .numberFormat = u"#,##0.00"_s});
    const int sumStyle = st.add({.fillColor = QColor(255, 255, 193), .border = TBorderLine::Thin});
    const int sumMoneyStyle = st.derive(moneyStyle, {.fillColor = QColor(255, 255, 193)});
    for (int c = 0; c < KColumns; ++c)
        s.setText(1, c + 1, t.titles[c], titleStyle);
    for (int r = 0; r < KRows; ++r)
        for (int c = 0; c < KColumns; ++c)
            s.setValue(r + 2, c + 1, t.cells[size_t(r) * KColumns + c],
                       t.amount[size_t(c)] ? moneyStyle : cellStyle);
    const int sumRow = KRows + 2;
    for (int c = 0; c < KColumns; ++c) {
        if (t.amount[size_t(c)])
            s.setSumFormula(sumRow, c + 1, 2, KRows + 1, sumMoneyStyle);
        else
            s.setStyle(sumRow, c + 1, sumStyle);
    }
    s.setText(sumRow, 1, u"合计"_s, sumStyle);
    s.autoFitColumns(1, KColumns);
    s.freezePanes(1);
    book.save(path);
}

QString target(const char* name) {
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

void BM_ExportTsv(benchmark::State& state) {
    table();
    for (auto _ : state)
        writeTsv(target("export.txt"));
}
BENCHMARK(BM_ExportTsv)->Unit(benchmark::kMillisecond);

void BM_ExportXlsx(benchmark::State& state) {
    table();
    for (auto _ : state)
        writeXlsx(target("export.xlsx"));
    state.counters["bytes"] = double(QFileInfo(target("export.xlsx")).size());
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

// Both in the same run, alternating, so the ratio compares like with like.
void BM_ExportXlsxVsTsv(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    table();
    double tsv = 0, xlsx = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        writeTsv(target("ratio.txt"));
        const auto t1 = clock::now();
        writeXlsx(target("ratio.xlsx"));
        const auto t2 = clock::now();
        tsv += std::chrono::duration<double, std::milli>(t1 - t0).count();
        xlsx += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["tsv_ms"] = tsv / n;
    state.counters["xlsx_ms"] = xlsx / n;
    state.counters["ratio"] = xlsx / tsv;
    kvo::bench::Target(state, "ratio", 3);
}
BENCHMARK(BM_ExportXlsxVsTsv)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A page of a list as 导出 writes it: through the grid that shows it, as text and as .xls, the
// office kept running as the client keeps it (started before the first run, as the client
// starts it once signed in).
void BM_ExportPageXlsVsText(benchmark::State& state) {
    if (!TOfficeConvert::isAvailable()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    using clock = std::chrono::steady_clock;
    const auto rows = gridbench::Products(40);
    TDataSource source;
    source.setDataSet(rows.get());
    TSumDBGrid grid;
    grid.setDataSource(&source);
    grid.setSumFields(u"Quantity;Total"_s);
    TOfficeConvert::setResident(true);
    TOfficeConvert::startResident();
    {
        TDatasetToExcel warm; // the office ready, as one the client started a while ago is
        warm.SumDBGrid = &grid;
        warm.FileName = target("warm.xls");
        warm.Execute();
    }
    double text = 0, xls = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        TDataSetToText toText;
        toText.SumDBGrid = &grid;
        toText.FileName = target("page.txt");
        toText.Execute();
        const auto t1 = clock::now();
        TDatasetToExcel toExcel;
        toExcel.SumDBGrid = &grid;
        toExcel.FileName = target("page.xls");
        toExcel.Execute();
        const auto t2 = clock::now();
        text += std::chrono::duration<double, std::milli>(t1 - t0).count();
        xls += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    TOfficeConvert::stopResident();
    const double n = double(state.iterations());
    state.counters["text_ms"] = text / n;
    state.counters["xls_ms"] = xls / n;
    state.counters["ratio"] = xls / text;
    kvo::bench::Target(state, "xls_ms", 1000);
}
BENCHMARK(BM_ExportPageXlsVsText)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
