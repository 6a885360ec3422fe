#!/usr/bin/env bash
# Times the README's test command on a clean clone pinned to two cores, as a
# small CI machine would run it, and prints wall and CPU time per stage.
#
#   tools/ci/ci_budget.sh [revision]     (default: HEAD)
#
# The clone goes to a temporary folder that is removed afterwards.  Other work
# on cores 0 and 1 while this runs makes the figures worse than they are.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
rev="${1:-HEAD}"
cores="${ZQ_BUDGET_CORES:-0,1}"

work="$(mktemp -d /tmp/zq-budget.XXXXXX)"
trap 'rm -rf "$work"' EXIT

git clone -q --no-local "$repo" "$work/src"
git -C "$work/src" checkout -q "$rev"

log="$work/stages.log"
start=$(date +%s.%N)
status=0
ZQ_STAGE_LOG="$log" taskset -c "$cores" bash "$work/src/tools/test.sh" \
    >"$work/test.out" 2>&1 || status=$?
end=$(date +%s.%N)

echo "ci_budget: $(git -C "$work/src" log -1 --format='%h %s') on cores $cores"
printf '%-12s %10s %10s\n' stage wall_s cpu_s
while read -r name wall cpu; do
    printf '%-12s %10.1f %10.1f\n' "$name" "$wall" "$cpu"
done <"$log"
printf '%-12s %10.1f\n' total "$(echo "$end - $start" | bc)"
grep -E '^(100% tests passed|[0-9]+% tests passed)' "$work/test.out" || true
if [[ $status -ne 0 ]]; then
    echo "ci_budget: the test command failed ($status); its last lines:"
    tail -n 40 "$work/test.out"
fi
exit "$status"
