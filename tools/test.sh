#!/usr/bin/env bash
# The project's test command: installs what is missing, configures, builds the
# sanitizer test build and runs ctest; then builds the benchmarks (not run).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DZQ_SANITIZE=ON -DZQ_BUILD_TESTS=ON
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/test --output-on-failure -j "$jobs"

if [[ "${ZQ_SKIP_BENCH:-0}" != 1 ]]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DZQ_SANITIZE=OFF -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=ON
  cmake --build build/bench -j "$jobs"
fi
