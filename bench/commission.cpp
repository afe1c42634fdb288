// The commission report's computation over a month of 1,000,000 retail lines of one company
// (100,000 bills of ten lines, 2,000 products of which 400 have a per-unit plan, five profit
// bands, one line in twenty a return), the lines in a data set as the sales query answers them,
// made before anything is timed.
//
// BM_CommissionMonth: TDmRetailCommission::Compute (each line's plan, each bill's profit over its
// other lines, the band of its size, each line's share) against a hand-written pass of the same
// computation over the same values copied into plain arrays beforehand (std::unordered_map of
// QString for the plans and the bills). Target ratio: ≤ 2.

#include "grid_bench.h"
#include "targets.h"

#include "erp/analyses/DmRetailCommission.h"
#include "platform/base/Currency.h"

#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Lines = 1000000;
constexpr int Products = 2000;

struct Arrays {
    std::vector<QString> name, bill;
    std::vector<int64_t> quantity, profit;
};

struct Data {
    Data() {
        auto* defs = lines.FieldDefs();
        defs->Add(u"ShopProductName"_s, ftWideString, 100);
        defs->Add(u"SerialNo"_s, ftWideString, 30);
        defs->Add(u"Quantity"_s, ftInteger);
        defs->Add(u"InProfitTotal"_s, ftBCD);
        lines.CreateDataSet();
        lines.setLogChanges(false);
        TField* name = lines.FieldByName(u"ShopProductName"_s);
        TField* bill = lines.FieldByName(u"SerialNo"_s);
        TField* quantity = lines.FieldByName(u"Quantity"_s);
        TField* profit = lines.FieldByName(u"InProfitTotal"_s);
        lines.DisableControls();
        for (int i = 0; i < Lines; ++i) {
            const bool back = i % 20 == 19;
            const QString product = u"商品型号 %1"_s.arg(i * 7 % Products);
            const QString serial = (back ? u"LSTH-%1"_s : u"LSCK-%1"_s).arg(i / 10);
            const int q = back ? -1 : 1 + i % 3;
            const int64_t p = int64_t(q) * (1000 + i % 400) * 10000 / 4;
            lines.Append();
            name->setAsString(product);
            bill->setAsString(serial);
            quantity->setAsInteger(q);
            profit->setAsCurrency(Currency::fromRaw(p));
            lines.Post();
            hand.name.push_back(product);
            hand.bill.push_back(serial);
            hand.quantity.push_back(q);
            hand.profit.push_back(p);
        }
        lines.EnableControls();
        for (int p = 0; p < Products; p += 5)
            plans.Products.insert(u"商品型号 %1"_s.arg(p), Currency::fromInt(p % 50));
        const int starts[] = {0, 50, 200, 1000, 5000};
        for (size_t b = 0; b < std::size(starts); ++b)
            plans.Bands.push_back({Currency::fromInt(starts[b]),
                                   b + 1 < std::size(starts)
                                       ? Currency::fromInt(starts[b + 1]) - Currency::fromRaw(100)
                                       : Currency::fromInt(9999999),
                                   Currency::fromInt(int64_t(2 + b))});
    }
    TClientDataSet lines;
    Arrays hand;
    TDmRetailCommission::TPlans plans;
};

Data& TheData() {
    static Data d;
    return d;
}

// The same computation, by hand: the plan of each line, each bill's profit, the band, the share.
int64_t HandCompute(const Arrays& v, const TDmRetailCommission::TPlans& plans,
                    std::vector<int64_t>& productTotal, std::vector<int64_t>& profitTotal) {
    std::unordered_map<QString, int64_t> plan;
    for (auto it = plans.Products.cbegin(); it != plans.Products.cend(); ++it)
        plan.emplace(it.key(), it.value().raw());
    std::unordered_map<QString, int64_t> bills;
    const size_t n = v.name.size();
    std::vector<const int64_t*> planOf(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        const auto p = plan.find(v.name[i]);
        if (p != plan.end())
            planOf[i] = &p->second;
        else
            bills[v.bill[i]] += v.profit[i];
    }
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        if (planOf[i]) {
            productTotal[i] = *planOf[i] * v.quantity[i];
            sum += productTotal[i];
            continue;
        }
        const int64_t p = bills[v.bill[i]];
        const int64_t size = p < 0 ? -p : p;
        int64_t rate = -1;
        for (const auto& b : plans.Bands)
            if (b.FromProfit.raw() <= size && size <= b.ToProfit.raw()) rate = b.CommissionRate.raw();
        if (rate < 0) continue;
        profitTotal[i] = rate * v.profit[i] / 100000000 * 100;
        sum += profitTotal[i];
    }
    return sum;
}

void BM_CommissionMonth(benchmark::State& state) {
    Data& d = TheData();
    std::vector<int64_t> productTotal(d.hand.name.size()), profitTotal(d.hand.name.size());
    double best = 1e9, bestHand = 1e9;
    for (auto _ : state) {
        const auto a = gridbench::Clock::now();
        const auto lines = TDmRetailCommission::Compute(&d.lines, d.plans);
        const auto b = gridbench::Clock::now();
        benchmark::DoNotOptimize(HandCompute(d.hand, d.plans, productTotal, profitTotal));
        const auto c = gridbench::Clock::now();
        best = std::min(best, gridbench::Seconds(a, b));
        bestHand = std::min(bestHand, gridbench::Seconds(b, c));
        state.SetIterationTime(gridbench::Seconds(a, b));
        size_t planned = 0;
        for (const auto& l : lines)
            planned += l.CommissionProduct.has_value();
        if (lines.size() != size_t(Lines) || planned == 0) state.SkipWithError("lines differ");
    }
    state.counters["lines"] = Lines;
    state.counters["compute_ms"] = best * 1e3;
    state.counters["hand_ms"] = bestHand * 1e3;
    state.counters["ratio"] = best / bestHand;
    kvo::bench::Target(state, "ratio", 2);
}
BENCHMARK(BM_CommissionMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

GRID_BENCHMARK_MAIN();
