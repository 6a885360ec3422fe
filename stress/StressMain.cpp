// Bounded stress programs of the foundation: each scenario runs for a given time and checks
// what it saw. The test command runs each for a moment in the sanitizer build and in the
// ThreadSanitizer build; run them for longer by hand:
//
//   stress_foundation [--seconds S] [--threads N] [--seed N] [scenario...]
//   stress_foundation --list
//
// The exit status is 0 when every scenario held.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "StressSupport.h"

namespace stress {

const Scenario kScenarios[] = {
    {"ArchiveReaders", "threads read random spans of packed archives through the file system", &RunArchiveReaders},
    {"ConsoleWriters", "two threads and the console's own write lines at once", &RunConsoleWriters},
    {"RewriteBesideReaders", "an archive is rewritten again and again while threads look up and read it",
     &RunRewriteBesideReaders},
    {"PropertySetChurn", "property sets with parents are loaded, locked, changed and flushed at random",
     &RunPropertySetChurn},
};
const int kScenarioCount = int(sizeof(kScenarios) / sizeof(kScenarios[0]));

}  // namespace stress

int main(int argc, char** argv)
{
    stress::Options options;
    std::string only[16];
    int onlyCount = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!strcmp(arg, "--seconds") && i + 1 < argc) {
            options.mSeconds = atof(argv[++i]);
        } else if (!strcmp(arg, "--threads") && i + 1 < argc) {
            options.mThreads = atoi(argv[++i]);
        } else if (!strcmp(arg, "--seed") && i + 1 < argc) {
            options.mSeed = uint32_t(strtoul(argv[++i], nullptr, 10));
        } else if (!strcmp(arg, "--list")) {
            for (int s = 0; s < stress::kScenarioCount; ++s)
                printf("%-20s %s\n", stress::kScenarios[s].mName, stress::kScenarios[s].mWhat);
            return 0;
        } else if (arg[0] != '-' && onlyCount < 16) {
            only[onlyCount++] = arg;
        } else {
            fprintf(stderr, "usage: %s [--seconds S] [--threads N] [--seed N] [--list] [scenario...]\n", argv[0]);
            return 2;
        }
    }
    if (options.mThreads < 1)
        options.mThreads = 1;

    int failed = 0, ran = 0;
    for (int s = 0; s < stress::kScenarioCount; ++s) {
        const stress::Scenario& scenario = stress::kScenarios[s];
        bool wanted = onlyCount == 0;
        for (int i = 0; i < onlyCount; ++i)
            wanted = wanted || only[i] == scenario.mName;
        if (!wanted)
            continue;
        ++ran;
        printf("== %s: %.1f s, %d threads\n", scenario.mName, options.mSeconds, options.mThreads);
        fflush(stdout);
        const bool held = scenario.mRun(options);
        printf("== %s: %s\n", scenario.mName, held ? "held" : "FAILED");
        fflush(stdout);
        failed += !held;
    }
    if (ran == 0) {
        fprintf(stderr, "no scenario of that name (--list)\n");
        return 2;
    }
    return failed ? 1 : 0;
}
