// The analysis frames over large reports, each against an honest baseline ("ratio" counters):
// - statistics of 1,000,000 rows grouped by two text columns with three sums, against a
//   hand-written hash aggregation over the same values copied into plain arrays beforehand;
// - the cross table of 100,000 rows into 12 columns, against the same kind of hand aggregation;
// - the chart of a 100,000-row statistic (copy, sum per category, top five, drawing into an
//   image), against the statistic's own time; five best sellers ahead of a long tail, so the
//   chart draws six slices (target ≤ 2).
#include "grid_bench.h"
#include "targets.h"

#include "toolkit/FrameCustomChart.h"
#include "toolkit/FrameTwoDimData.h"
#include "toolkit/SumDataSet.h"

#include <QHash>
#include <QImage>

#include <algorithm>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

// Plain arrays of the values the frames read: two text columns and three numbers.
struct Arrays {
    std::vector<QString> a, b;
    std::vector<int32_t> q;
    std::vector<int64_t> price, total;
};

Arrays Copy(TClientDataSet* ds, const QString& a, const QString& b) {
    Arrays out;
    TField* fa = ds->FieldByName(a);
    TField* fb = ds->FieldByName(b);
    TField* q = ds->FieldByName(u"Quantity"_s);
    TField* p = ds->FieldByName(u"Price"_s);
    TField* t = ds->FieldByName(u"Total"_s);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        out.a.push_back(fa->AsString());
        out.b.push_back(fb->AsString());
        out.q.push_back(q->AsInteger());
        out.price.push_back(p->AsCurrency().raw());
        out.total.push_back(t->AsCurrency().raw());
    }
    ds->First();
    return out;
}

struct PairKey {
    QStringView a, b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
struct PairHash {
    size_t operator()(const PairKey& k) const { return qHash(k.a, 0) * 31 + qHash(k.b, 0); }
};
struct Sums {
    int64_t q = 0, price = 0, total = 0;
};

// What one would write by hand: a hash map from the pair of texts to the sums, then the groups
// sorted by their texts.
size_t HandAggregate(const Arrays& v, std::vector<std::pair<PairKey, Sums>>& out) {
    std::unordered_map<PairKey, size_t, PairHash> index;
    out.clear();
    for (size_t i = 0; i < v.a.size(); ++i) {
        const PairKey key{v.a[i], v.b[i]};
        auto [it, added] = index.try_emplace(key, out.size());
        if (added) out.push_back({key, Sums()});
        Sums& s = out[it->second].second;
        s.q += v.q[i];
        s.price += v.price[i];
        s.total += v.total[i];
    }
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
        const int c = x.first.a.compare(y.first.a);
        return c != 0 ? c < 0 : x.first.b.compare(y.first.b) < 0;
    });
    return out.size();
}

void BM_Statistics1M(benchmark::State& state) {
    auto ds = gridbench::Products(1000000);
    const Arrays v = Copy(ds.get(), u"ProductType"_s, u"ProductBrand"_s);
    TClientDataSet dest;
    std::vector<std::pair<PairKey, Sums>> hand;
    double tOurs = 0, tHand = 0, bestOurs = 1e9, bestHand = 1e9;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        TSumDataSet sum;
        sum.setSourceDataSet(ds.get());
        sum.setDestDataset(&dest);
        sum.setFieldNames(u"ProductType;ProductBrand;sum(Quantity);sum(Price);sum(Total)"_s);
        sum.Execute();
        const auto b = gridbench::Clock::now();
        const size_t groups = HandAggregate(v, hand);
        const auto c = gridbench::Clock::now();
        tOurs += gridbench::Seconds(a, b);
        tHand += gridbench::Seconds(b, c);
        bestOurs = std::min(bestOurs, gridbench::Seconds(a, b));
        bestHand = std::min(bestHand, gridbench::Seconds(b, c));
        state.SetIterationTime(gridbench::Seconds(a, b));
        if (size_t(dest.RecordCount()) != groups) state.SkipWithError("group counts differ");
    }
    const double n = double(state.iterations());
    state.counters["groups"] = double(dest.RecordCount());
    state.counters["ours_ms"] = tOurs / n * 1e3;
    state.counters["hand_ms"] = tHand / n * 1e3;
    // Best of the runs on each side (a busy machine only ever adds time), and the means.
    state.counters["ratio"] = bestOurs / bestHand;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["ratio_mean"] = tOurs / tHand;
}
BENCHMARK(BM_Statistics1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// Sales lines: shop (40), month (12), product (977 names), quantity and amounts.
std::unique_ptr<TClientDataSet> Sales(int rows) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"ShopName"_s, ftWideString, 30);
    ds->FieldDefs()->Add(u"BillMonth"_s, ftWideString, 7);
    ds->FieldDefs()->Add(u"ShopProductName"_s, ftWideString, 100);
    ds->FieldDefs()->Add(u"Quantity"_s, ftInteger);
    ds->FieldDefs()->Add(u"Price"_s, ftCurrency);
    ds->FieldDefs()->Add(u"Total"_s, ftCurrency);
    ds->CreateDataSet();
    ds->setLogChanges(false);
    TField* shop = ds->FieldByName(u"ShopName"_s);
    TField* month = ds->FieldByName(u"BillMonth"_s);
    TField* name = ds->FieldByName(u"ShopProductName"_s);
    TField* q = ds->FieldByName(u"Quantity"_s);
    TField* p = ds->FieldByName(u"Price"_s);
    TField* t = ds->FieldByName(u"Total"_s);
    ds->DisableControls();
    for (int i = 0; i < rows; ++i) {
        ds->Append();
        shop->setAsString(u"门店%1"_s.arg(i % 40));
        month->setAsString(u"2024-%1"_s.arg((i / 7) % 12 + 1, 2, 10, QChar(u'0')));
        name->setAsString(u"商品 %1 型号 %2"_s.arg(i % 977).arg(i % 13));
        q->setAsInteger(1 + i % 5);
        p->setAsCurrency(Currency::fromRaw(int64_t(99 + i % 400) * 10000 + 5000));
        t->setAsCurrency(Currency::fromRaw((int64_t(99 + i % 400) * 10000 + 5000) * (1 + i % 5)));
        ds->Post();
    }
    ds->EnableControls();
    ds->First();
    return ds;
}

// The hand-written cross table: (row, column) texts to sums, row totals, rows and columns sorted.
size_t HandCross(const Arrays& v, std::vector<int64_t>& cells) {
    std::unordered_map<PairKey, size_t, PairHash> index;
    QHash<QStringView, int> rows, cols;
    cells.clear();
    std::vector<int64_t> rowTotals;
    for (size_t i = 0; i < v.a.size(); ++i) {
        const PairKey key{v.a[i], v.b[i]};
        auto [it, added] = index.try_emplace(key, cells.size());
        if (added) cells.push_back(0);
        cells[it->second] += v.total[i];
        auto r = rows.find(v.a[i]);
        if (r == rows.end()) {
            r = rows.insert(v.a[i], int(rowTotals.size()));
            rowTotals.push_back(0);
        }
        rowTotals[size_t(*r)] += v.total[i];
        if (!cols.contains(v.b[i])) cols.insert(v.b[i], cols.size());
    }
    std::vector<QStringView> rowKeys(rows.keyBegin(), rows.keyEnd()), colKeys(cols.keyBegin(), cols.keyEnd());
    std::sort(rowKeys.begin(), rowKeys.end());
    std::sort(colKeys.begin(), colKeys.end());
    return rowKeys.size() * colKeys.size();
}

void BM_Pivot100k(benchmark::State& state) {
    auto ds = Sales(100000);
    const Arrays v = Copy(ds.get(), u"ShopProductName"_s, u"BillMonth"_s);
    TFrameTwoDimData frame;
    const auto a0 = gridbench::Clock::now();
    frame.setDataSet(ds.get());
    const double tCopy = gridbench::Seconds(a0, gridbench::Clock::now());
    frame.setRowFieldName(u"ShopProductName"_s);
    frame.setColFieldName(u"BillMonth"_s);
    frame.setValueFieldName(u"Total"_s);
    TClientDataSet dest;
    std::vector<int64_t> cells;
    double tOurs = 0, tHand = 0, tFrame = 0, bestOurs = 1e9, bestHand = 1e9;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        TFrameTwoDimData::BuildCrossTable(frame.CdsSource(), u"ShopProductName"_s, u"BillMonth"_s, u"Total"_s,
                                          &dest);
        const auto b = gridbench::Clock::now();
        benchmark::DoNotOptimize(HandCross(v, cells));
        const auto c = gridbench::Clock::now();
        frame.Calculate();
        const auto d = gridbench::Clock::now();
        tOurs += gridbench::Seconds(a, b);
        tHand += gridbench::Seconds(b, c);
        tFrame += gridbench::Seconds(c, d);
        bestOurs = std::min(bestOurs, gridbench::Seconds(a, b));
        bestHand = std::min(bestHand, gridbench::Seconds(b, c));
        state.SetIterationTime(gridbench::Seconds(a, b));
        if (dest.FieldCount() != 1 + 12 + 1) state.SkipWithError("not twelve columns");
    }
    const double n = double(state.iterations());
    state.counters["rows_out"] = double(dest.RecordCount());
    state.counters["ours_ms"] = tOurs / n * 1e3;
    state.counters["hand_ms"] = tHand / n * 1e3;
    state.counters["frame_ms"] = tFrame / n * 1e3;
    state.counters["copy_ms"] = tCopy * 1e3;
    state.counters["ratio"] = bestOurs / bestHand;
    state.counters["ratio_mean"] = tOurs / tHand;
    state.counters["ratio_frame"] = tFrame / tHand;
}
BENCHMARK(BM_Pivot100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The best sellers of a chart a user meets: a few products well ahead of the rest, each with a
// figure of its own, over a long tail of products of a few units each, many of them equal.
constexpr int ChartBestSellers = 7;

int64_t BestSellerTotal(int Rank) {
    return (150000 - int64_t(Rank) * 12345) * Currency::Scale + 5000 * Rank;
}

// Whether the chart drew the five best sellers and the rest gathered into "【其它】", each with
// its sum of the base rows (every row of Source is one product).
bool DrawsTheFold(TClientDataSet* Source, const TFrameCustomChart& Chart) {
    TField* name = Source->FieldByName(u"ShopProductName"_s);
    TField* total = Source->FieldByName(u"Total"_s);
    QHash<QString, int64_t> expected;
    int64_t rest = 0;
    for (Source->First(); !Source->Eof(); Source->Next()) {
        const int rank = Source->RecNo() - 2; // the best sellers are rows 2 …
        if (rank >= 0 && rank < 5)
            expected.insert(name->AsString(), total->AsCurrency().raw());
        else
            rest += total->AsCurrency().raw();
    }
    Source->First();
    expected.insert(u"【其它】"_s, rest);
    TClientDataSet* drawn = Chart.CdsDest();
    if (drawn->RecordCount() != 6 || Chart.PointLabels().size() != 6) return false;
    TField* x = drawn->FieldByName(u"shopproductname"_s);
    TField* y = drawn->FieldByName(u"total"_s);
    for (drawn->First(); !drawn->Eof(); drawn->Next())
        if (expected.value(x->AsString(), -1) != y->AsCurrency().raw()) return false;
    drawn->First();
    return true;
}

void BM_Chart100k(benchmark::State& state) {
    auto ds = gridbench::Products(100000);
    TField* sold = ds->FieldByName(u"Total"_s);
    for (int rank = 0; rank < ChartBestSellers; ++rank) {
        ds->setRecNo(rank + 2);
        ds->Edit();
        sold->setAsCurrency(Currency::fromRaw(BestSellerTotal(rank)));
        ds->Post();
    }
    ds->First();
    TClientDataSet result;
    TFrameCustomChart chart;
    chart.Expand();
    chart.resize(TFrameCustomChart::ExpandedWidth, 420);
    double tStat = 0, tChart = 0, bestStat = 1e9, bestChart = 1e9;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        TSumDataSet sum;
        sum.setSourceDataSet(ds.get());
        sum.setDestDataset(&result);
        sum.setFieldNames(u"ShopProductName;sum(Quantity);sum(Total)"_s);
        sum.Execute();
        const auto b = gridbench::Clock::now();
        chart.setDataset(&result);
        chart.setXFieldName(u"shopproductname"_s);
        chart.setYFieldName(u"total"_s);
        chart.Calculate();
        const QImage image = chart.ChartImage(QSize(440, 400));
        benchmark::DoNotOptimize(image.constBits());
        const auto c = gridbench::Clock::now();
        tStat += gridbench::Seconds(a, b);
        tChart += gridbench::Seconds(b, c);
        bestStat = std::min(bestStat, gridbench::Seconds(a, b));
        bestChart = std::min(bestChart, gridbench::Seconds(b, c));
        state.SetIterationTime(gridbench::Seconds(b, c));
        if (result.RecordCount() != 100000 || !DrawsTheFold(ds.get(), chart))
            state.SkipWithError("unexpected statistic or chart");
    }
    const double n = double(state.iterations());
    state.counters["stat_rows"] = double(result.RecordCount());
    state.counters["stat_ms"] = tStat / n * 1e3;
    state.counters["chart_ms"] = tChart / n * 1e3;
    state.counters["ratio"] = bestChart / bestStat;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["ratio_mean"] = tChart / tStat;
}
BENCHMARK(BM_Chart100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

GRID_BENCHMARK_MAIN()
