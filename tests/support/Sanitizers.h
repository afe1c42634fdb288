#pragma once

namespace kvo::test {

// How many times slower a program runs when built with the sanitizers (scripts/sanitize.sh):
// every allocation and access is checked there. A liveness bound in wall-clock time (never a
// speed target) is scaled by it, so the check stays the same and only the sanitized build waits
// longer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int SanitizerSlowdown = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int SanitizerSlowdown = 5;
#else
inline constexpr int SanitizerSlowdown = 1;
#endif
#else
inline constexpr int SanitizerSlowdown = 1;
#endif

// How many times the memory a process takes grows with the sanitizers: every block gets guard
// zones, and freed blocks are held back a while before their memory is used again. A bound on
// what a request may cost is scaled by it, and stays far below what an unbounded one takes.
inline constexpr int SanitizerMemoryFactor = SanitizerSlowdown > 1 ? 3 : 1;

} // namespace kvo::test
