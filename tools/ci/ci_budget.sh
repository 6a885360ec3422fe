#!/usr/bin/env bash
# Times the README's test command on a clean clone pinned to two cores, as a
# small CI machine would run it, and prints wall and CPU time per stage and the
# CPU time of the builds per target group (the sanitizer build's engine, tests,
# benchmarks and fuzz targets, the fuzz build's when there is one,
# ThreadSanitizer, release) with each group's compiler,
# the builds' total per compiler, and the targets that cost most.
#
#   tools/ci/ci_budget.sh [revision]     (default: HEAD)
#
# The clone goes to a temporary folder that is removed afterwards; with
# ZQ_BUDGET_KEEP=DIR the per-unit CPU log and the builds' .ninja_log files are
# copied there first.  Other work on cores 0 and 1 (ZQ_BUDGET_CORES) while this
# runs makes the figures worse than they are: the machine's load is printed
# before and after.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
rev="${1:-HEAD}"
cores="${ZQ_BUDGET_CORES:-0,1}"

work="$(mktemp -d /tmp/zq-budget.XXXXXX)"
trap 'rm -rf "$work"' EXIT

git clone -q --no-local "$repo" "$work/src"
git -C "$work/src" checkout -q "$rev"

# Every compile and link of the three builds goes through the accounting
# launcher (CMake takes these from the environment at the first configure); it
# is copied from this tree, so older revisions are measured the same way.
cp "$repo/tools/ci/cpu_log.sh" "$work/cpu_log.sh"
export ZQ_CPU_LOG="$work/cpu.log"
for var in CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_LINKER_LAUNCHER \
    CMAKE_CXX_LINKER_LAUNCHER; do
    export "$var=$work/cpu_log.sh"
done

log="$work/stages.log"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s.%N)
status=0
ZQ_STAGE_LOG="$log" taskset -c "$cores" bash "$work/src/tools/test.sh" \
    >"$work/test.out" 2>&1 || status=$?
end=$(date +%s.%N)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "ci_budget: $(git -C "$work/src" log -1 --format='%h %s' | cut -c1-100) on cores $cores"
echo "load average (1, 5, 15 min): $load_before before, $load_after after"
printf '%-15s %10s %10s\n' stage wall_s cpu_s
total_cpu=0
while read -r name wall cpu; do
    printf '%-15s %10.1f %10.1f\n' "$name" "$wall" "$cpu"
    total_cpu=$(echo "$total_cpu + $cpu" | bc)
done <"$log"
printf '%-15s %10.1f %10.1f\n' total "$(echo "$end - $start" | bc)" "$total_cpu"

# The compiler of each build folder ("Clang 14.0.6"), as CMake identified it.
compiler_of() {
    local file
    file=$(ls "$work/src/build/$1"/CMakeFiles/*/CMakeCXXCompiler.cmake 2>/dev/null | head -n 1)
    [[ -n $file ]] || { echo "-"; return; }
    sed -n 's/^set(CMAKE_CXX_COMPILER_\(ID\|VERSION\) "\(.*\)")$/\2/p' "$file" | head -n 2 | paste -sd' '
}

# Compile and link CPU per target group and per target.  A line of the log is
# "<cpu seconds> <build folder> <output file>".
if [[ -s $ZQ_CPU_LOG ]]; then
    awk -v src="$work/src" -v c_test="$(compiler_of test)" -v c_fuzz="$(compiler_of fuzz)" \
        -v c_tsan="$(compiler_of tsan)" -v c_release="$(compiler_of release)" '
    function target(out,   parts, n) {
        if (match(out, /CMakeFiles\/[^\/]+\.dir\//))
            return substr(out, RSTART + 11, RLENGTH - 11 - 5)
        n = split(out, parts, "/")
        return parts[n]
    }
    {
        cpu = $1; dir = $2; out = $3
        if (out ~ /CMakeScratch/ || dir ~ /CMakeScratch/) group = "configure"
        else if (dir == src "/build/fuzz") group = "fuzz"
        else if (dir == src "/build/tsan") group = "tsan"
        else if (dir == src "/build/release") group = "release"
        else if (out ~ /^fuzz\//) group = "fuzz"
        else if (out ~ /^bench\//) group = "benchmarks"
        else if (out ~ /^(tests|stress)\//) group = "tests"
        else group = "engine"
        g[group] += cpu; units[group]++
        if (group != "configure") { per[group " " target(out)] += cpu; all += cpu }
    }
    END {
        compiler["engine"] = compiler["tests"] = compiler["benchmarks"] = c_test
        compiler["fuzz"] = c_fuzz == "-" ? c_test : c_fuzz; compiler["tsan"] = c_tsan; compiler["release"] = c_release
        printf "%-12s %-14s %10s %10s   (compiles and links)\n", "group", "compiler", "cpu_s", "units"
        split("engine tests benchmarks fuzz tsan release configure", order, " ")
        for (i = 1; i <= 7; i++) {
            k = order[i]
            if (!(k in g)) continue
            printf "%-12s %-14s %10.1f %10d\n", k, (k in compiler) ? compiler[k] : "", g[k], units[k]
            if (k in compiler) per_compiler[compiler[k]] += g[k]
        }
        printf "%-12s %-14s %10.1f\n", "all builds", "", all
        for (c in per_compiler) printf "%-12s %-14s %10.1f\n", "builds with", c, per_compiler[c]
        print "costliest targets (group target cpu_s):"
        fflush()
        cmd = "sort -k3 -g -r | head -n 15 | sed \"s/^/  /\""
        for (k in per) printf "%s %.1f\n", k, per[k] | cmd
        close(cmd)
    }' "$ZQ_CPU_LOG"
fi
grep -E '^(100% tests passed|[0-9]+% tests passed)' "$work/test.out" || true
if [[ -n ${ZQ_BUDGET_KEEP:-} ]]; then
    mkdir -p "$ZQ_BUDGET_KEEP"
    cp "$ZQ_CPU_LOG" "$work/test.out" "$log" "$ZQ_BUDGET_KEEP/" 2>/dev/null || true
    for b in test fuzz tsan release; do
        [[ -f $work/src/build/$b/.ninja_log ]] && cp "$work/src/build/$b/.ninja_log" "$ZQ_BUDGET_KEEP/ninja_log.$b"
    done
    ctest --test-dir "$work/src/build/test" -N 2>/dev/null | grep -E '^ +Test +#' | sed 's/^.*: //' |
        sort >"$ZQ_BUDGET_KEEP/ctest_names.txt" || true
fi
if [[ $status -ne 0 ]]; then
    echo "ci_budget: the test command failed ($status); its last lines:"
    tail -n 40 "$work/test.out"
fi
exit "$status"
