#!/usr/bin/env bash
# Builds the foundation's threaded tests, the sound folder's feeder-thread test and the stress
# programs with ThreadSanitizer in their own build folder, build/tsan (nothing else of the engine
# is built; the main build is untouched), and runs them.
#
#   tools/ci/tsan.sh                    build, then run every threaded test suite and each stress
#                                       scenario for a moment (what the test command does)
#   tools/ci/tsan.sh --stress SECONDS [SCENARIO...]
#                                       build, then run the stress scenarios (all, or the ones
#                                       named) for SECONDS each
#
# A data race, a lock taken in two orders or a leaked thread is reported with both stacks and
# fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$here/build/tsan

configure_and_build() {
    # The Lua source the test build unpacked serves here too (no second download).
    local lua=()
    [[ -d $here/build/test/_lua ]] && lua=(-DZQ_LUA_CACHE="$here/build/test/_lua")
    cmake -S "$here" -B "$build" -G Ninja -DZQ_BUILD_TSAN=ON -DZQ_SANITIZE=OFF -DZQ_BUILD_TESTS=OFF \
        -DZQ_BUILD_BENCH=OFF ${ZQ_WERROR:+-DZQ_WERROR="$ZQ_WERROR"} "${lua[@]}" >/dev/null
    cmake --build "$build" -j "${ZQ_JOBS:-$(nproc)}" --target zq_tsan
}

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# ThreadSanitizer wants the usual address layout; a kernel that spreads mappings wider than it
# knows makes it stop at start. Address randomisation is turned off for the run where allowed.
norandom=()
setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)

case ${1:-} in
--stress)
    seconds=$2
    shift 2
    configure_and_build
    "${norandom[@]}" "$build/stress/stress_foundation" --seconds "$seconds" "$@"
    ;;
"")
    configure_and_build
    "${norandom[@]}" ctest --test-dir "$build" --output-on-failure -j "${ZQ_JOBS:-$(nproc)}"
    ;;
*)
    sed -n '2,14p' "$0"
    exit 2
    ;;
esac
