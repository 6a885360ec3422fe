#pragma once
// The sanitizer build runs every benchmark program once, under ctest, to show that it still works;
// no figure is read from it. There the largest cases are left out and workloads are cut short, so
// the check costs seconds rather than minutes.

// The sanitizer build defines ZQ_BENCH_CHECK_RUN for the benchmarks (their own code is compiled
// without the checks there, so the compiler's sanitizer macros do not tell).
#if defined(ZQ_BENCH_CHECK_RUN)
inline constexpr bool kBenchCheckRun = true;
#else
inline constexpr bool kBenchCheckRun = false;
#endif

// `full` in a measuring build, `check` in the sanitizer build's check run.
template <class T>
constexpr T BenchSize(T full, T check)
{
    return kBenchCheckRun ? check : full;
}
