#pragma once

#include <cstdint>

// The 64-bit finaliser of MurmurHash3 folded to 32 bits: spreads ordinals (numbers, dates, pairs of
// ids) over the slots of an open-addressing table. Inline: it sits in the hot loop of grouping.
inline uint32_t MixOrdinal(int64_t v) {
    uint64_t x = uint64_t(v);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return uint32_t(x);
}
