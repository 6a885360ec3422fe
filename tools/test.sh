#!/usr/bin/env bash
# The project's test command: installs what is missing, configures and builds
# the sanitizer build (engine, tests and benchmarks), builds the fuzz targets
# and runs each for a second, builds the foundation's threaded tests with
# ThreadSanitizer and runs them, and runs ctest: every test suite, the stress
# programs for a moment, the tree checks, and each benchmark once.
set -euo pipefail
cd "$(dirname "$0")/.."

# stage <name> <command...>: runs one stage; with ZQ_STAGE_LOG set, appends
# "<name> <wall seconds> <cpu seconds of the stage's processes>" to that file.
stage() {
    local name=$1; shift
    if [[ -z "${ZQ_STAGE_LOG:-}" ]]; then "$@"; return; fi
    local t0 c0 t1
    t0=$(date +%s.%N); child_cpu; c0=$cpu
    "$@"
    t1=$(date +%s.%N); child_cpu
    echo "$name $(echo "$t1 - $t0" | bc) $(echo "$cpu - $c0" | bc)" >>"$ZQ_STAGE_LOG"
}
# Sets cpu to the CPU seconds (user + system) of every finished child of this
# shell.  `times` must run in this shell, never in a pipe or a $(...): a
# subshell reports its own children.
child_cpu() {
    local f; f=$(mktemp)
    times >"$f"
    cpu=$(tail -n 1 "$f" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/);
                                  printf "%.2f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
    rm -f "$f"
}

stage install bash tools/ci/install-deps.sh

jobs=$(nproc)
stage configure cmake -S . -B build/test -G Ninja -DZQ_SANITIZE=ON -DZQ_BUILD_TESTS=ON -DZQ_BUILD_BENCH=ON
stage build cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The fuzz targets (clang, build/fuzz), each run for a second on its seeds.
stage fuzz env ZQ_JOBS="$jobs" bash tools/ci/fuzz.sh
# The foundation's threaded tests and stress programs under ThreadSanitizer (build/tsan).
stage tsan env ZQ_JOBS="$jobs" bash tools/ci/tsan.sh
stage ctest ctest --test-dir build/test --output-on-failure -j "$jobs"
