// The stock-take's comparison of 10,000 counted codes with a depot's stock of 1,000,000 records
// (the answer of its one grouped stock query, made before timing) into the result list, against
// a hash join of the same codes over the records held in plain arrays. A few counted codes the
// depot lacks go to one lookup that finds nothing. Target ratio: ≤ 2.

#include "erp/analyses/DmVerifyStock.h"
#include "platform/data/ClientDataSet.h"
#include "targets.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>

#include <array>
#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Records = 1000000;
// Includes the Unknown codes: 9,990 are in stock and 10 are not.
constexpr int Counted = 10000;
constexpr int Products = 2000;
constexpr int Unknown = 10;

// ProductId, ProductCode, ProductType, ProductBrand, ShopProductName, ProductUnit.
using TProductTexts = std::array<QString, 6>;
// In the order in which Product fills its texts; the loops that fill the tables pair names and
// texts by index.
const std::array<QString, 6> ProductNames = {u"ProductId"_s,    u"ProductCode"_s,     u"ProductType"_s,
                                             u"ProductBrand"_s, u"ShopProductName"_s, u"ProductUnit"_s};

struct TStock {
    // An index into the benchmark's list of products, not an id.
    int product;
    QString code;
    int quantity;
};
struct TCount {
    QString code;
    int real;
};

// Product 25 gets the code SP000025, brand 5 of the 20, and an id starting with 00000019, its
// number in hexadecimal.
TProductTexts Product(int p) {
    return {u"{%1-0000-4000-8000-000000000000}"_s.arg(p, 8, 16, QLatin1Char('0')),
            u"SP%1"_s.arg(p, 6, 10, QLatin1Char('0')),
            u"手机"_s,
            u"品牌 %1"_s.arg(p % 20),
            u"品牌 %1 型号 %2 128G"_s.arg(p % 20).arg(p),
            u"台"_s};
}

// Fifteen digits, unique for each record: 7919 gives 860000000007919.
QString Code(int i) {
    return u"86%1"_s.arg(i, 13, 10, QLatin1Char('0'));
}

// An empty, open table. Its change log is off, so that the rows appended to it are not also kept
// as pending changes.
std::unique_ptr<TClientDataSet> Table(const std::vector<std::pair<QString, TFieldType>>& Fields) {
    auto cds = std::make_unique<TClientDataSet>();
    for (const auto& [name, type] : Fields)
        cds->FieldDefs()->Add(name, type, type == ftInteger ? 0 : 100);
    cds->CreateDataSet();
    cds->setLogChanges(false);
    return cds;
}

std::vector<std::pair<QString, TFieldType>> StockFields() {
    std::vector<std::pair<QString, TFieldType>> f;
    for (const QString& n : ProductNames)
        f.emplace_back(n, ftWideString);
    f.emplace_back(u"UniqueCode"_s, ftWideString);
    f.emplace_back(u"AuxCode"_s, ftWideString);
    f.emplace_back(u"InRemainQuantity"_s, ftInteger);
    return f;
}

// The plain join: every stock line by its code, the counts added, every line's difference and
// state; counted codes not in stock become lines of their own.
struct TOut {
    int stock;
    int real;
    int difference;
    QString state;
};
// Stock lines keep their positions in the result and codes not found follow them. Each such code
// gets its own line, even if it is counted twice.
std::vector<TOut> HashJoin(const std::vector<TStock>& Stock, const std::vector<TCount>& Counts) {
    QHash<QString, int> byCode;
    byCode.reserve(qsizetype(Stock.size()));
    // Sized for the case that no code is found. The new elements are zeroed, which gives uncounted
    // lines a count of 0 and the extra lines a stock of 0.
    std::vector<TOut> out(Stock.size() + Counts.size());
    for (size_t i = 0; i < Stock.size(); ++i) {
        // Holds positions, not quantities. If a code came twice the later line would take its
        // place, but the codes made here are all different.
        byCode.insert(Stock[i].code, int(i));
        out[i].stock = Stock[i].quantity;
    }
    size_t extra = Stock.size();
    for (const TCount& c : Counts) {
        // Only the counted code is trimmed and put in upper case, so stock codes must already be
        // in that form.
        const auto it = byCode.constFind(c.code.trimmed().toUpper());
        if (it != byCode.constEnd())
            out[size_t(*it)].real += c.real;
        else
            out[extra++].real += c.real;
    }
    // Drops the unused places: 1,000,000 stock lines and 10 unknown codes leave 1,000,010.
    out.resize(extra);
    for (TOut& o : out) {
        // A stock of 1 with nothing counted gives -1, a shortage; 1 counted gives 0, equal; an
        // unknown code counted once gives 1, a surplus.
        o.difference = o.real - o.stock;
        o.state = o.difference == 0 ? u"相等"_s : o.difference < 0 ? u"盘亏"_s : u"盘盈"_s;
    }
    return out;
}

void BM_VerifyStock(benchmark::State& state) {
    std::vector<TProductTexts> products;
    for (int p = 0; p < Products; ++p)
        products.push_back(Product(p));
    std::vector<TStock> stock;
    stock.reserve(Records);
    for (int i = 0; i < Records; ++i)
        stock.push_back({int((int64_t(i) * 104729) % Products), Code(i), 1});
    std::vector<TCount> counts;
    // Spreads the counted codes over the whole stock without repeating one: count 1 is record
    // 7,919, and count 127 wraps round to record 5,713.
    for (int i = 0; i < Counted - Unknown; ++i)
        counts.push_back({Code(int((int64_t(i) * 7919) % Records)).toLower(), 1});
    for (int i = 0; i < Unknown; ++i)
        counts.push_back({u"NOSUCH%1"_s.arg(i), 1});

    auto stockSet = Table(StockFields());
    for (const TStock& s : stock) {
        stockSet->Append();
        for (size_t f = 0; f < ProductNames.size(); ++f)
            stockSet->FieldByName(ProductNames[f])->setAsString(products[size_t(s.product)][f]);
        stockSet->FieldByName(u"UniqueCode"_s)->setAsString(s.code);
        stockSet->FieldByName(u"InRemainQuantity"_s)->setAsInteger(s.quantity);
        stockSet->Post();
    }
    std::vector<std::pair<QString, TFieldType>> productFields;
    for (const QString& n : ProductNames)
        productFields.emplace_back(n, ftWideString);
    auto productSet = Table(productFields);
    for (const TProductTexts& p : products) {
        productSet->Append();
        for (size_t f = 0; f < ProductNames.size(); ++f)
            productSet->FieldByName(ProductNames[f])->setAsString(p[f]);
        productSet->Post();
    }
    TDmVerifyStock dm(nullptr);
    // Belongs to dm, which must therefore outlive the timed loop.
    TClientDataSet* import = dm.CdsImport();
    import->CreateDataSet();
    import->setLogChanges(false);
    for (const TCount& c : counts) {
        import->Append();
        import->FieldByName(u"Code"_s)->setAsString(c.code);
        import->FieldByName(u"RealQuantity"_s)->setAsInteger(c.real);
        import->Post();
    }
    auto fields = StockFields();
    fields.emplace_back(u"InBillDate"_s, ftDateTime);
    int lookups = 0;
    // Stands in for the lookup of codes the depot lacks: it counts the call and hands back an open
    // table with the stock's fields, InBillDate and no rows.
    const TDmVerifyStock::TFindCodes none = [&](const QStringList&, TClientDataSet* Found) {
        ++lookups;
        for (const auto& [name, type] : fields)
            Found->FieldDefs()->Add(name, type, type == ftWideString ? 100 : 0);
        Found->CreateDataSet();
    };

    double ours = 0, plain = 0;
    for (auto _ : state) {
        // Set back for every iteration, since the check below expects exactly one lookup per
        // comparison, for all ten unknown codes together.
        lookups = 0;
        const auto t0 = Clock::now();
        TDmVerifyStock::Compare(stockSet.get(), import, productSet.get(), none, dm.CdsResult());
        const auto t1 = Clock::now();
        const std::vector<TOut> joined = HashJoin(stock, counts);
        const auto t2 = Clock::now();
        // Runs after the last clock reading. The result must hold as many rows as the join on each
        // iteration, so rows left from an earlier one would show here.
        if (dm.CdsResult()->RecordCount() != int(joined.size()) || lookups != 1)
            state.SkipWithError("the two comparisons differ");
        ours += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    // Both are sums over the same iterations, so their quotient is also the ratio of the averages.
    state.counters["ratio"] = ours / plain;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
    state.counters["plain_ms"] = 1000 * plain / double(state.iterations());
}
BENCHMARK(BM_VerifyStock)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Created before any benchmark runs, so the data module and its tables live within the
    // application's lifetime.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
