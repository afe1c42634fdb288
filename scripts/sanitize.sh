#!/usr/bin/env bash
# Builds the client, the stand-in server and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (a build folder of its own) and runs the whole
# suite under them: a leak, a bad access or any undefined behaviour fails its test. The only
# suppressions are Qt PDF's own leaks (scripts/sanitize-suppressions.txt). Arguments go to ctest
# (e.g. -R test_toolkit); JOBS sets the parallelism of the build and the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-asan}"
JOBS="${JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVO_SANITIZE=ON -DKVO_BUILD_BENCH=OFF \
  -DKVO_WERROR="${KVO_WERROR:-OFF}"
cmake --build "$BUILD_DIR" -j "$JOBS"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitize-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" "$@"
