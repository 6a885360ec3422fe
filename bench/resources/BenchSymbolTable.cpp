// Loading a symbol table of about a megabyte (87,381 names, the largest an archive header of that
// size holds): the table's own Read (leaves found through its index, then the code built) against
// the obvious alternative for the name lookup alone, a std::unordered_map from name to count over
// the same entries. The range argument is the name count, so the growth with size shows too.
#include "resources/archive/SymbolTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Stream form: int32 count, then per entry a 64-bit name and a uint32 count. Every fourth entry
// repeats an earlier name, as tables written by several tools may.
std::vector<unsigned char> MakeTable(int entries)
{
    std::mt19937_64 rng(42);
    std::vector<uint64_t> names;
    std::vector<unsigned char> out(4);
    memcpy(out.data(), &entries, 4);
    for (int i = 0; i < entries; ++i) {
        uint64_t name = (i % 4 == 3 && !names.empty()) ? names[rng() % names.size()] : rng();
        names.push_back(name);
        uint32_t count = uint32_t(1 + rng() % 1000);
        out.insert(out.end(), reinterpret_cast<unsigned char*>(&name), reinterpret_cast<unsigned char*>(&name) + 8);
        out.insert(out.end(), reinterpret_cast<unsigned char*>(&count), reinterpret_cast<unsigned char*>(&count) + 4);
    }
    return out;
}

void BM_SymbolTableRead(benchmark::State& state)
{
    const std::vector<unsigned char> table = MakeTable(int(state.range(0)));
    for (auto _ : state) {
        SymbolTable t;
        benchmark::DoNotOptimize(t.Read(table.data(), unsigned(table.size())));
        benchmark::DoNotOptimize(t.GetRoot());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SymbolTableRead)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(87381)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapOfNames(benchmark::State& state)
{
    const std::vector<unsigned char> table = MakeTable(int(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uint64_t, uint32_t> counts;
        const unsigned char* e = table.data() + 4;
        for (int64_t i = 0; i < state.range(0); ++i, e += 12) {
            uint64_t name;
            uint32_t count;
            memcpy(&name, e, 8);
            memcpy(&count, e + 8, 4);
            counts[name] += count;
        }
        benchmark::DoNotOptimize(counts.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedMapOfNames)->Arg(1000)->Arg(87381)->Unit(benchmark::kMillisecond);

}  // namespace
