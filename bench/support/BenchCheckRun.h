#pragma once
// The sanitizer build runs every benchmark program once, under ctest, to show that it still works;
// no figure is read from it. There the largest cases are left out and workloads are cut short, so
// the check costs seconds rather than minutes.

#if defined(__SANITIZE_ADDRESS__)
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
