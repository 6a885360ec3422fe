#!/usr/bin/env bash
# The project's test command: installs what is missing; configures and builds the sanitizer build
# (engine, tests, benchmarks and fuzz targets; clang) and the release build users run (the game
# and the sample's builder; g++, as tools/run_demo.sh builds it), every warning an error in both;
# runs each fuzz target for a second on its seeds; builds the foundation's threaded tests with
# ThreadSanitizer and runs them; runs ctest (every test suite, the stress programs for a moment,
# the sample end to end, the tree checks, each benchmark once); and runs the sample end to end on
# the release build.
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
# Every build of the test command makes warnings errors (the fuzz and ThreadSanitizer scripts
# take ZQ_WERROR from here).
export ZQ_WERROR=ON
# The sanitizer build compiles with clang, in about half the CPU time GCC takes for it.
stage configure cmake -S . -B build/test -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZQ_SANITIZE=ON -DZQ_BUILD_TESTS=ON -DZQ_BUILD_BENCH=ON -DZQ_WERROR=ON
stage build cmake --build build/test -j "$jobs"
# The release build, with g++ and the configuration of tools/run_demo.sh: what users build and run,
# optimised, where faults the unoptimised sanitizer build cannot show (warnings only the optimiser
# finds, undefined behaviour it exploits) come out. The Lua source the test build unpacked serves
# here too.
release_build() {
    cmake -S . -B build/release -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_BUILD_TYPE=Release -DZQ_SANITIZE=OFF -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=OFF -DZQ_WERROR=ON \
        -DZQ_LUA_CACHE="$PWD/build/test/_lua" >/dev/null
    cmake --build build/release -j "$jobs" --target zqgame build_demo
}
stage release release_build
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The fuzz targets (built over the sanitizer build's engine), each run for a second on its seeds.
stage fuzz ctest --test-dir build/test --output-on-failure -j "$jobs" -L fuzz
# The foundation's threaded tests and stress programs under ThreadSanitizer (build/tsan).
stage tsan env ZQ_JOBS="$jobs" bash tools/ci/tsan.sh
stage ctest ctest --test-dir build/test --output-on-failure -j "$jobs" -LE fuzz
# The sample end to end on the release build: the pack its builder makes, and the game's runs
# (headless and under Xvfb) with the same shots, transcripts and captured sound as demo.sample's.
stage release_sample env LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0 /usr/bin/python3 tools/demo/check_demo.py \
    --game build/release/Linux_Game/zqgame --builder build/release/tools/demo/build_demo/build_demo \
    --work build/release/demo-check --part sample
