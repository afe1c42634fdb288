// Automatic matching of a settlement total over 100,000 open lines (the picker's list, a data
// set with the open lines' fields) against the same matching loop over the amounts held in a
// plain array. The total reaches most rows: each taken row is handed to the selection, which
// counts it in both. Target ratio: ≤ 2.

#include "targets.h"

#include "erp/workspace/BalanceMatch.h"
#include "platform/data/ClientDataSet.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rows = 100000;

int64_t AmountOf(int i) {
    // Sales of 10.00 to 999.99 with a return now and then.
    const int64_t units = 1000 + (int64_t(i) * 7919) % 99000;
    return (i % 17 == 0 ? -units : units) * 100;
}

std::unique_ptr<TClientDataSet> OpenLines() {
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs()->Add(u"IncBillType"_s, ftWideString, 30);
    cds->FieldDefs()->Add(u"IncSerialNo"_s, ftWideString, 30);
    cds->FieldDefs()->Add(u"ShopProductName"_s, ftWideString, 100);
    cds->FieldDefs()->Add(u"IncQuantity"_s, ftInteger);
    cds->FieldDefs()->Add(u"IncRemainTotal"_s, ftBCD, 4);
    cds->FieldDefs()->Add(u"MaxDecTotal"_s, ftCurrency);
    cds->CreateDataSet();
    cds->setLogChanges(false);
    for (int i = 0; i < Rows; ++i) {
        cds->Append();
        cds->FieldByName(u"IncBillType"_s)->setAsString(u"批发出库单"_s);
        cds->FieldByName(u"IncSerialNo"_s)
            ->setAsString(u"PFCK0001-261201-%1"_s.arg(i / 4, 5, 10, QLatin1Char('0')));
        cds->FieldByName(u"ShopProductName"_s)->setAsString(u"商品 %1"_s.arg(i % 300));
        cds->FieldByName(u"IncQuantity"_s)->setAsInteger(AmountOf(i) < 0 ? -1 : 1);
        cds->FieldByName(u"MaxDecTotal"_s)->setAsCurrency(Currency::fromRaw(AmountOf(i)));
        cds->Post();
    }
    return cds;
}

// The matching loop over a plain array, the selection called per row taken.
int ArrayMatch(std::vector<int64_t>& amounts, int64_t total, const std::function<void()>& select) {
    int64_t rest = total;
    int taken = 0;
    for (size_t i = 0; i < amounts.size() && rest > 0; ++i) {
        if (rest >= amounts[i]) {
            rest -= amounts[i];
        } else {
            amounts[i] = rest;
            rest = 0;
        }
        select();
        ++taken;
    }
    return taken;
}

void BM_MatchOpenLines(benchmark::State& state) {
    std::vector<int64_t> plain(Rows);
    int64_t all = 0;
    for (int i = 0; i < Rows; ++i)
        all += (plain[size_t(i)] = AmountOf(i));
    const int64_t total = all * 9 / 10;
    double matchSeconds = 0, arraySeconds = 0;
    int taken = 0, arrayTaken = 0;
    {
        // One untimed round of both first: the process's first pass over new code and memory
        // (page faults, cold instruction cache) would otherwise land on whichever runs first.
        auto cds = OpenLines();
        std::vector<int64_t> amounts = plain;
        MatchBalanceTotal(cds.get(), Currency::fromRaw(total), [] {});
        ArrayMatch(amounts, total, [] {});
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto cds = OpenLines();
        std::vector<int64_t> amounts = plain;
        state.ResumeTiming();
        int selected = 0;
        const auto t0 = Clock::now();
        taken = MatchBalanceTotal(cds.get(), Currency::fromRaw(total), [&] { ++selected; });
        const auto t1 = Clock::now();
        int arraySelected = 0;
        arrayTaken = ArrayMatch(amounts, total, [&] { ++arraySelected; });
        const auto t2 = Clock::now();
        if (taken != arrayTaken || selected != taken || arraySelected != arrayTaken)
            state.SkipWithError("the two matchings differ");
        matchSeconds += std::chrono::duration<double>(t1 - t0).count();
        arraySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = matchSeconds / arraySeconds;
    kvo::bench::Target(state, "ratio", 2);
    state.counters["match_ms"] = 1000 * matchSeconds / double(state.iterations());
    state.counters["array_ms"] = 1000 * arraySeconds / double(state.iterations());
    state.counters["rows_taken"] = taken;
}
BENCHMARK(BM_MatchOpenLines)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
