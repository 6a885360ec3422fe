#!/usr/bin/env bash
# A compiler and linker launcher that keeps account: runs the command and appends
# "<cpu seconds> <build folder> <output file>" to the file $ZQ_CPU_LOG.  tools/ci/ci_budget.sh
# sets it for every build of the test command and sums the lines per target group.
"$@"
rc=$?
if [[ -n ${ZQ_CPU_LOG:-} ]]; then
    # `times` must run in this shell (a subshell reports its own children): through a file.
    f=${TMPDIR:-/tmp}/zq-cpu.$$
    times >"$f"
    { read -r _; read -r user sys; } <"$f"
    rm -f "$f"
    seconds() { # 1m2.345s -> 62.345
        local t=${1%s} m=${1%%m*}
        t=${t#*m}
        echo "$m * 60 + $t"
    }
    out=
    prev=
    for arg in "$@"; do
        [[ $prev == -o ]] && out=$arg
        prev=$arg
    done
    cpu=$(echo "$(seconds "$user") + $(seconds "$sys")" | bc)
    echo "$cpu $PWD $out" >>"$ZQ_CPU_LOG"
fi
exit $rc
