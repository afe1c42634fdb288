#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The benchmarks are not part of the suite (scripts/bench.sh builds them).
bash scripts/build.sh -DKVO_BUILD_BENCH=OFF
# A library found through a package setup.sh does not install would be missing on a fresh machine.
BUILD_DIR="${BUILD_DIR:-build}" bash scripts/check-packages.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "${BUILD_DIR:-build}"
# A test program also waits on its loopback server and on LibreOffice: two more than the cores
# keep them busy.
ctest --output-on-failure -j "$(($(nproc) + 2))" "$@"
