#pragma once

// A headline ratio's target, reported beside the ratio as the counter "<ratio>_target": each
// benchmark names its targets in one place, and scripts/bench.sh reads ratio and target from the
// same run and marks a ratio over its target.

#include <benchmark/benchmark.h>

#include <string>

namespace kvo::bench {

inline void Target(benchmark::State& state, const std::string& ratio, double most) {
    state.counters[ratio + "_target"] = most;
}

} // namespace kvo::bench
