#!/usr/bin/env python3
"""Runs a benchmark program with its cases interleaved at random, pinned to one core (or the cores
given), and prints
each case's median and minimum over the repetitions (with the median of each counter the case
reports in nanoseconds, such as the TLSF tail percentiles), then the ratio of each engine case to its
anchor (median to median, minimum to minimum). On a loaded machine the minimum is the steadier
figure: a run can only be slowed by others, never sped up.

    tools/bench/bench_compare.py PROGRAM [--core N | --cores LIST] [--repetitions N] [--min-time S]
                           [--cpu-time] [--pair CASE=ANCHOR ...] [-- extra benchmark flags]

--cpu-time reads each case's CPU time (of the benchmark's thread) instead of the wall clock: on a
machine others load, a core shared with their jobs stretches the wall clock of a run but hardly its
own CPU time. Cases that spread their work over other threads need the wall clock.

Options may come before or after the program; whatever follows the first "--" goes to the program.
Without --pair, the known pairs the program has are used: bench_meta, each stream case against
cereal; bench_core, the engine heap and pools against glibc at each thread count (run those on as
many cores as threads, e.g. --cores 4-7) and TLSF against glibc; bench_scripting, the engine's Lua
and the plain-realloc build against Debian's lua5.1; bench_resources, reads on the workers against
one-thread zlib; bench_script_api, the Math functions against the same sums written in Lua, the
script functions' argument readers against raw lua_to*, script threads against coroutines, and
the Dictionary's search against one std::set, and two Dlg functions against the manager called
from C++;
bench_walking, the walk-box loads against the plain reader and the path searches against
Boost.Graph's A*; bench_animation, posing against plain posing code; bench_audio, the sound
system's rendered frame against the same frame on OpenAL Soft. Pick cases with
-- --benchmark_filter=REGEX.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HEAP_PAIRS = [
    f"BM_Heap{kind}_EngineHeap/real_time/threads:{n}=BM_Heap{kind}_Glibc/real_time/threads:{n}"
    for kind in ("Random", "Small") for n in (1, 2, 4)
] + ["BM_PoolChurn<SizeClassPools>=BM_PoolChurn<GlibcObjects>"]

TLSF_PAIRS = ["BM_Throughput<TlsfAllocator>=BM_Throughput<GlibcAllocator>"]

LUA_PAIRS = [
    f"{workload}/{build}={workload}/debian_liblua5.1"
    for workload in ("Fib", "TableChurn", "StringBuilding", "Closures", "BinaryTrees", "CoroutineSwitches")
    for build in ("engine", "plain_realloc")
]

SCRIPT_API_PAIRS = [
    "Math/VectorAdd/native=Math/VectorAdd/plain_lua",
    "Math/VectorDot/native=Math/VectorDot/plain_lua",
    "Reading/numbers/layer=Reading/numbers/raw_lua_to",
    "Reading/vector/layer=Reading/vector/raw_lua_to",
    "Threads/yield_resume/engine=Threads/yield_resume/coroutine",
    "Threads/sleep_wake/engine=Threads/yield_resume/coroutine",
    "Threads/start/engine=Threads/start/coroutine",
    "Dictionary/match_substring/engine_bins=Dictionary/match_substring/std_set",
    "BM_ResourceSaveManifest=BM_ManifestSetAndFwrite",
    "BM_Lua_CollectNodesOfType=BM_Cpp_CollectNodesOfType",
    "BM_Lua_IsObjVisible=BM_Cpp_IsObjVisible",
]

READ_PAIRS = [
    "BM_ReadArchive_BlockReader/ciphered:0/real_time=BM_ReadArchive_PlainZlib/real_time",
    "BM_ReadArchive_BlockReader/ciphered:1/real_time=BM_ReadArchive_PlainZlib/real_time",
    "BM_InflateBlocks_JobWorkers/real_time=BM_InflateBlocks_PlainZlib/real_time",
] + [f"BM_DecipherBlocks_Engine/lanes:{n}=BM_DecipherBlocks_OneBlock" for n in (64, 16, 8, 1)]

STREAM_PAIRS = [
    "BM_ReadPlain=BM_ReadCereal",
    "BM_ReadScrambled=BM_ReadCereal",
    "BM_WriteBodyOnly=BM_WriteCereal",
    "BM_WriteScrambled=BM_WriteCereal",
]

WALK_LOAD_PAIRS = [
    f"BM_WalkBoxLoad_Engine/cells:{n}/rough:{r}=BM_WalkBoxLoad_PlainReader/cells:{n}/rough:{r}"
    for n, r in ((30, 0), (59, 0), (92, 0), (92, 1))
]

PATH_PAIRS = [
    f"BM_FindPath_Engine/cells:{n}/jittered:{j}=BM_FindPath_BoostAStar/cells:{n}/jittered:{j}"
    for n in (30, 59, 92) for j in (0, 1)
]

POSE_PAIRS = [f"BM_PoseCrowd_Engine/packed:{p}=BM_PoseCrowd_Plain" for p in (0, 1)]

SOUND_PAIRS = [
    f"BM_SoundSystemUpdate/sounds:{n}/audible:24/rendered:1=BM_SoundFrameOpenAL/audible:24" for n in (100, 1000, 10000)
]


def counter_order(key):
    """p50_ns, p99_ns, p99.9_ns, ... in rising order, then the others (max_ns) by name."""
    number = key[1:-len("_ns")]
    if key.startswith("p") and number.replace(".", "", 1).isdigit():
        return (0, float(number), key)
    return (1, 0.0, key)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--core", type=int, default=None, help="core to pin to (default: the last one)")
    parser.add_argument("--cores", default=None, help="cores to pin to, as taskset takes them")
    parser.add_argument("--repetitions", type=int, default=15)
    parser.add_argument("--min-time", default="0.1")
    parser.add_argument("--cpu-time", action="store_true", help="compare CPU times, not wall-clock times")
    parser.add_argument("--pair", action="append", default=None, help="CASE=ANCHOR")
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)

    core = args.cores or str(args.core if args.core is not None else os.cpu_count() - 1)
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        report = out.name
    command = [
        "taskset", "-c", str(core), args.program,
        "--benchmark_enable_random_interleaving=true",
        f"--benchmark_repetitions={args.repetitions}",
        f"--benchmark_min_time={args.min_time}",
        f"--benchmark_out={report}", "--benchmark_out_format=json",
    ] + extra
    run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        return run.returncode
    with open(report) as f:
        data = json.load(f)
    os.unlink(report)

    times = {}
    counters = {}
    for run in data["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        ms = run["cpu_time" if args.cpu_time else "real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
        times.setdefault(run["run_name"], []).append(ms)
        for key, value in run.items():
            if key.endswith("_ns") and isinstance(value, (int, float)):
                counters.setdefault(run["run_name"], {}).setdefault(key, []).append(value)

    clock = "CPU time" if args.cpu_time else "wall clock"
    print(f"pinned to cores {core}, {args.repetitions} repetitions, interleaved, {clock}; "
          f"load {os.getloadavg()[0]:.1f}")
    width = max([40] + [len(name) for name in times])
    print(f"{'case':{width}} {'median ms':>10} {'min ms':>10}")
    for name, values in sorted(times.items()):
        # Cases of a few nanoseconds per iteration would print as 0.000 ms.
        if statistics.median(values) < 0.01:
            line = f"{statistics.median(values) * 1e6:10.2f} {min(values) * 1e6:10.2f} (ns)"
        else:
            line = f"{statistics.median(values):10.3f} {min(values):10.3f}"
        extra = counters.get(name, {})
        line += "".join(f"  {key}={statistics.median(extra[key]):g}" for key in sorted(extra, key=counter_order))
        print(f"{name:{width}} {line}")
    pairs = args.pair if args.pair is not None else (HEAP_PAIRS + STREAM_PAIRS + TLSF_PAIRS + LUA_PAIRS + READ_PAIRS +
                                                     SCRIPT_API_PAIRS + WALK_LOAD_PAIRS + PATH_PAIRS + POSE_PAIRS +
                                                     SOUND_PAIRS)
    print(f"{'ratio':{width + 24}} {'median':>10} {'min':>10}")
    for pair in pairs:
        case, anchor = pair.split("=")
        if case not in times or anchor not in times:
            continue
        a, b = times[case], times[anchor]
        label = case + " / " + anchor.split("/")[0]
        print(f"{label:{width + 24}} {statistics.median(a) / statistics.median(b):10.2f}"
              f" {min(a) / min(b):10.2f}")


if __name__ == "__main__":
    sys.exit(main())
