// Recalculating five CRM formulas over 100,000 records with the formula evaluator (compiled once,
// evaluated per record through its host interface) against the same arithmetic written as C++
// lambdas over the same fields, each called through a std::function the way a per-column
// computation is (target: ratio ≤ 10).

#include "data_fixture.h"
#include "targets.h"

#include "platform/script/FormulaProgram.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kvo::bench;
using namespace kvo::script;

namespace {

// Fills three columns with pseudo-random numbers once, then computes five results per row in two
// ways, with C++ lambdas and with compiled formula programs. The programs read their operands
// through a host object that holds the current row, so the loop moves that row before it
// evaluates. Both sides fill tables indexed by formula and then row, which are compared at the
// end.
constexpr size_t Rows = 100000;

// The records' fields, one plain array per column: 单价, 数量, 成本.
struct Columns {
    std::vector<double> price, quantity, cost;
    // 0 is price, 1 is quantity and any other index falls to cost; the order has to match
    // schema.columns, since the host passes the program's column number straight in.
    const std::vector<double>& operator[](int k) const { return k == 0 ? price : k == 1 ? quantity : cost; }
};

// The fixed seed gives the same data on each run: price 0 to 999.99, whole quantities 0 to 39,
// cost 0 to 799.99, so price minus cost can be negative.
const Columns& columns() {
    static const Columns c = [] {
        Columns c;
        std::mt19937 rng(7);
        for (size_t i = 0; i < Rows; ++i) {
            c.price.push_back(double(rng() % 100000) / 100.0);
            c.quantity.push_back(double(rng() % 40));
            c.cost.push_back(double(rng() % 80000) / 100.0);
        }
        return c;
    }();
    return c;
}

// Holds the columns by reference, so they must outlive it; the static in columns() does.
class ArrayHost : public FormulaHost {
public:
    explicit ArrayHost(const Columns& c) : m_c(c) {}
    size_t row = 0;
    void column(int column, Value& out) override { out.setNumber(m_c[column][row]); }
    QString text(int column) override { return NumberText(m_c[column][row]); }
    bool prior(int, double& out) override {
        out = 0;
        return true;
    }
    double aggregate(const AggregateRequest&) override { return 0; }
    QDateTime serverTime() override { return QDateTime(); }

private:
    const Columns& m_c;
};

void BM_RecalcFiveFormulas(benchmark::State& state) {
    const Columns& c = columns();
    FormulaSchema schema;
    schema.columns = {
        {u"单价"_s, ColumnKind::Float}, {u"数量"_s, ColumnKind::Integer}, {u"成本"_s, ColumnKind::Float}};
    const struct {
        const char16_t* formula;
        ColumnKind target;
    } formulas[] = {
        {u"=单价*数量", ColumnKind::Float},
        {u"=单价*数量*0.17", ColumnKind::Float},
        {u"=IIF(数量 > 10, 单价*0.9, 单价)", ColumnKind::Float},
        {u"=(单价-成本)*数量", ColumnKind::Float},
        {u"=(数量)MOD(7)", ColumnKind::Integer},
    };
    std::vector<FormulaProgram> programs;
    for (const auto& f : formulas)
        programs.push_back(FormulaProgram::compile(QString::fromUtf16(f.formula), schema, f.target));

    // Same order as formulas, because results are matched by index k. Quantity 10 keeps the full
    // price, 11 takes 0.9 of it; quantity 38 leaves remainder 3.
    const std::vector<std::function<double(size_t)>> lambdas = {
        [&](size_t i) { return c.price[i] * c.quantity[i]; },
        [&](size_t i) { return c.price[i] * c.quantity[i] * 0.17; },
        [&](size_t i) { return c.quantity[i] > 10 ? c.price[i] * 0.9 : c.price[i]; },
        [&](size_t i) { return (c.price[i] - c.cost[i]) * c.quantity[i]; },
        [&](size_t i) { return std::nearbyint(double(int64_t(std::nearbyint(c.quantity[i])) % 7)); },
    };

    // The 5 must grow with the formulas, as the loops below index these tables unchecked.
    std::vector<std::vector<double>> expected(5, std::vector<double>(Rows)), actual = expected;
    ArrayHost host(c);
    measureRatio(
        state, [] {},
        [&] {
            for (size_t i = 0; i < Rows; ++i)
                for (size_t k = 0; k < lambdas.size(); ++k)
                    expected[k][i] = lambdas[k](i);
            benchmark::DoNotOptimize(expected.data());
        },
        [&] {
            for (size_t i = 0; i < Rows; ++i) {
                host.row = i;
                for (size_t k = 0; k < programs.size(); ++k) {
                    const FormulaOutcome out = programs[k].evaluate(host);
                    actual[k][i] = out.value.num;
                }
            }
            benchmark::DoNotOptimize(actual.data());
        });
    Target(state, "ratio", 10);
    // The doubles are compared exactly, so grouping a lambda's arithmetic differently, as in price
    // * (quantity * 0.17), could turn this to 0.
    state.counters["same_results"] = expected == actual ? 1 : 0;
}
BENCHMARK(BM_RecalcFiveFormulas)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
