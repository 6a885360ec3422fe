// The entry points libFuzzer calls: the target is picked once, from the name the program was
// started by ("fuzz_<Name>"), and every input goes to it.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace zqfuzz {
namespace {

std::map<std::string, TargetFunction>& Targets()
{
    static std::map<std::string, TargetFunction> sTargets;
    return sTargets;
}

TargetFunction gTarget = nullptr;

}  // namespace

bool RegisterTarget(const char* name, TargetFunction function)
{
    Targets()[name] = function;
    return true;
}

}  // namespace zqfuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* program = *argc > 0 ? (*argv)[0] : "";
    const char* base = std::strrchr(program, '/');
    base = base ? base + 1 : program;
    const char* name = std::strncmp(base, "fuzz_", 5) == 0 ? base + 5 : base;
    const auto& targets = zqfuzz::Targets();
    const auto found = targets.find(name);
    if (found == targets.end()) {
        std::fprintf(stderr, "fuzz: \"%s\" names no target here; start it as fuzz_<Name>, one of:", base);
        for (const auto& [known, function] : targets)
            std::fprintf(stderr, " %s", known.c_str());
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    zqfuzz::gTarget = found->second;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return zqfuzz::gTarget(data, size); }
