// Filling a bill template with 1,000 detail rows (open the template, copy the detail row per
// record, write the values, save) against writing the same cells into a fresh workbook and saving
// it. The target is a ratio of at most 2 ("ratio" counter).
#include "platform/data/ClientDataSet.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "targets.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int KRecords = 1000;

struct Data {
    std::unique_ptr<TClientDataSet> master, lines;
    QString templateFile;
};

// The directory lives in a function static, so all calls share one folder, which is removed at
// process exit. A repeated name gives the same path, so each iteration overwrites the output of
// the one before.
QString target(const char* name) {
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

// Index c stands for field Fc and sheet column c + 1. The same text serves as display label,
// header cell and placeholder name, so the order has to stay in step with the field types in
// data().
const char* const KLabels[] = {"序号", "串号", "商品", "颜色", "数量", "单价", "金额", "备注"};

// Built on the first call and kept until exit. Both benchmarks call it ahead of their loops, which
// keeps the records and the template's own save out of the timing.
const Data& data() {
    static const Data d = [] {
        Data d;
        d.master = std::make_unique<TClientDataSet>();
        d.master->FieldDefs()->Add(u"SerialNo"_s, ftString, 30);
        d.master->FieldDefs()->Add(u"BillDate"_s, ftDate);
        d.master->CreateDataSet();
        // The template's placeholders carry these labels and not the field names: <单号> stands for
        // SerialNo and <日期> for BillDate.
        d.master->FieldByName(u"SerialNo"_s)->setDisplayLabel(u"单号"_s);
        d.master->FieldByName(u"BillDate"_s)->setDisplayLabel(u"日期"_s);
        d.master->Append();
        d.master->FieldByName(u"SerialNo"_s)->setAsString(u"CG20240001"_s);
        d.master->FieldByName(u"BillDate"_s)->setAsDate(QDate(2024, 5, 1));
        d.master->Post();

        d.lines = std::make_unique<TClientDataSet>();
        const TFieldType types[] = {ftInteger, ftString, ftString, ftString,
                                    ftInteger, ftFloat,  ftFloat,  ftString};
        for (int c = 0; c < 8; ++c)
            d.lines->FieldDefs()->Add(u"F%1"_s.arg(c), types[c], 40);
        d.lines->CreateDataSet();
        for (int c = 0; c < 8; ++c)
            d.lines->Fields()->Fields(c)->setDisplayLabel(QString::fromUtf8(KLabels[c]));
        for (int r = 0; r < KRecords; ++r) {
            d.lines->Append();
            d.lines->Fields()->Fields(0)->setAsInteger(r + 1);
            // The sum needs 64 bits. Row 0 gives 864123456789012 and row 1 gives 864123456796931;
            // the number stays at 13 digits through the last row, so each code is unique and 15
            // characters long.
            d.lines->Fields()->Fields(1)->setAsString(u"86%1"_s.arg(qint64(4123456789012LL) + r * 7919LL));
            d.lines->Fields()->Fields(2)->setAsString(u"华为 Mate %1"_s.arg(r % 70));
            d.lines->Fields()->Fields(3)->setAsString(r % 2 ? u"黑色"_s : u"白色"_s);
            d.lines->Fields()->Fields(4)->setAsInteger(1 + r % 5);
            d.lines->Fields()->Fields(5)->setAsFloat(1999.0 + (r % 300) * 0.5);
            // Prices run from 1999.0 to 2148.5 in steps of a half, and the amount below repeats
            // the expression times the quantity. For r = 7 that is 2002.5 * 3 = 6007.5.
            d.lines->Fields()->Fields(6)->setAsFloat((1999.0 + (r % 300) * 0.5) * (1 + r % 5));
            d.lines->Fields()->Fields(7)->setAsString(r % 3 ? QString() : u"备注 %1"_s.arg(r));
            d.lines->Post();
        }

        TSpreadsheetWorkbook book;
        TSpreadsheetSheet& s = book.sheet(0);
        const int border = book.styles().add({.border = TBorderLine::Thin});
        s.setText(1, 1, u"采购入库单"_s);
        s.addMergedRange({1, 1, 1, 8});
        s.setText(2, 1, u"<单号>"_s);
        s.setText(2, 3, u"<日期>"_s);
        for (int c = 0; c < 8; ++c) {
            s.setText(4, c + 1, QString::fromUtf8(KLabels[c]), border);
            // Row 5 is the one detail row that is copied per record. The part before the dot must
            // equal the name given to AddDetailDataset in fillTemplate.
            s.setText(5, c + 1, u"<明细.%1>"_s.arg(QString::fromUtf8(KLabels[c])), border);
        }
        // A thin empty row between the detail row and the total. The total's range G5:G6 takes it
        // in, so the range starts at the detail row and ends below it.
        s.setRowHeight(6, 5);
        s.setFormula(7, 7, u"SUM(G5:G6)"_s, 0.0);
        d.templateFile = target("template.xltx");
        book.save(d.templateFile);
        return d;
    }();
    return d;
}

// Each call makes a new TExcelPrint, so nothing is carried over from one fill to the next. The
// datasets are passed as raw pointers and stay owned by the static Data.
void fillTemplate(const QString& out) {
    const Data& d = data();
    TExcelPrint print;
    print.setStyleFileName(d.templateFile);
    print.setMasterDataset(d.master.get());
    print.AddDetailDataset(u"明细"_s, d.lines.get());
    print.Generate();
    print.SaveAs(out);
}

// Baseline: the same cells written row by row into a new workbook and saved.
void writeFresh(const QString& out) {
    const Data& d = data();
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& s = book.sheet(0);
    const int border = book.styles().add({.border = TBorderLine::Thin});
    s.setText(1, 1, u"采购入库单"_s);
    s.setText(2, 1, d.master->Fields()->Fields(0)->AsString());
    s.setDate(2, 3, d.master->Fields()->Fields(1)->AsDate());
    for (int c = 0; c < 8; ++c)
        s.setText(4, c + 1, QString::fromUtf8(KLabels[c]), border);
    TClientDataSet* lines = d.lines.get();
    int r = 5;
    // First() is needed because the previous run left the shared cursor at the end. After 1,000
    // records starting at row 5, r is 1005.
    for (lines->First(); !lines->Eof(); lines->Next(), ++r)
        for (int c = 0; c < 8; ++c) {
            const TField* f = lines->Fields()->Fields(c);
            if (f->DataType() == ftString)
                s.setText(r, c + 1, f->AsString(), border);
            else
                s.setNumber(r, c + 1, f->AsFloat(), border);
        }
    // Leaves row 1005 empty and puts the total in row 1006, summing column 7 over rows 5 to 1005.
    // This is the template's layout of details, gap and total.
    s.setSumFormula(r + 1, 7, 5, r);
    book.save(out);
}

void BM_TemplateFill(benchmark::State& state) {
    data();
    for (auto _ : state)
        fillTemplate(target("filled.xlsx"));
}
BENCHMARK(BM_TemplateFill)->Unit(benchmark::kMillisecond);

// Times both ways inside every iteration, so slow spells of the machine fall on both. The time the
// library itself reports for this benchmark is therefore the sum of the two.
void BM_TemplateFillVsFresh(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    data();
    double fresh = 0, fill = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        writeFresh(target("fresh.xlsx"));
        const auto t1 = clock::now();
        fillTemplate(target("filled.xlsx"));
        const auto t2 = clock::now();
        fresh += std::chrono::duration<double, std::milli>(t1 - t0).count();
        fill += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["fresh_ms"] = fresh / n;
    state.counters["fill_ms"] = fill / n;
    // A ratio of the two totals, in which the iteration count cancels out.
    state.counters["ratio"] = fill / fresh;
    kvo::bench::Target(state, "ratio", 2);
}
BENCHMARK(BM_TemplateFillVsFresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
