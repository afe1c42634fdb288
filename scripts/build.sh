#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info). KVO_WERROR=ON (as CI sets it) makes a
# warning in the project's own code fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DKVO_WERROR="${KVO_WERROR:-OFF}" "$@"
cmake --build "$BUILD_DIR" -j "$(nproc)"
