// Symbol hashing (case-folded CRC-64) against zlib's crc32, over names of typical length and
// over 64 KiB buffers. Bytes per second are reported for each.

#include "core/text/CRC32.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Names like the engine hashes on property lookups: mixed case, dots, underscores, digits.
std::vector<std::string> MakeNames(size_t length)
{
    // 65 characters; sizeof minus one leaves out the terminator from the pick.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ .";
    // Seeded by the length, so each length gets the same 256 names on every run.
    std::mt19937 rng{unsigned(length)};
    std::vector<std::string> names(256);
    for (std::string& n : names)
        for (size_t i = 0; i < length; ++i)
            n.push_back(kChars[rng() % (sizeof(kChars) - 1)]);
    return names;
}

std::string MakeBuffer(size_t length)
{
    std::mt19937 rng(1);
    std::string b(length, ' ');
    for (char& c : b)
        c = char(rng() % 255 + 1);  // no zero bytes, so the text form runs the whole buffer
    return b;
}

void BM_SymbolName(benchmark::State& state)
{
    const auto names = MakeNames(size_t(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        // Masking with 255 cycles through the 256 names without a bounds check.
        Symbol s(names[i++ & 255].c_str());
        benchmark::DoNotOptimize(s);
    }
    // Bytes are iterations times the name length, since every name has exactly that length.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32Name(benchmark::State& state)
{
    const auto names = MakeNames(size_t(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const std::string& n = names[i++ & 255];
        uLong c = crc32(0, reinterpret_cast<const Bytef*>(n.data()), uInt(n.size()));
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_CRC32Name(benchmark::State& state)
{
    const auto names = MakeNames(size_t(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const std::string& n = names[i++ & 255];
        uint32_t c = CRC32(0, n.data(), uint32_t(n.size()));
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SymbolBuffer(benchmark::State& state)
{
    const std::string buffer = MakeBuffer(size_t(state.range(0)));
    for (auto _ : state) {
        Symbol s(buffer.c_str());  // includes finding the terminator
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Crc64Buffer(benchmark::State& state)
{
    const std::string buffer = MakeBuffer(size_t(state.range(0)));
    for (auto _ : state) {
        // Given the length directly, so unlike the Symbol benchmark no terminator search is timed.
        uint64_t h = CRC64_CaseInsensitive(0, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32Buffer(benchmark::State& state)
{
    const std::string buffer = MakeBuffer(size_t(state.range(0)));
    for (auto _ : state) {
        uLong c = crc32(0, reinterpret_cast<const Bytef*>(buffer.data()), uInt(buffer.size()));
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_StringComputeCRCInexact(benchmark::State& state)
{
    // Built from the C string, which covers the whole buffer because it holds no zero bytes.
    const String text(MakeBuffer(size_t(state.range(0))).c_str());
    for (auto _ : state) {
        uint32_t c = text.ComputeCRC(false);
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

// Name lengths from 8 to 40 bytes; CRC32 below runs only the shortest and longest.
BENCHMARK(BM_SymbolName)->Arg(8)->Arg(16)->Arg(24)->Arg(40);
BENCHMARK(BM_ZlibCrc32Name)->Arg(8)->Arg(16)->Arg(24)->Arg(40);
BENCHMARK(BM_CRC32Name)->Arg(8)->Arg(40);
// 64 << 10 is 65,536 bytes, the same buffer size for all four buffer benchmarks.
BENCHMARK(BM_SymbolBuffer)->Arg(64 << 10);
BENCHMARK(BM_Crc64Buffer)->Arg(64 << 10);
BENCHMARK(BM_ZlibCrc32Buffer)->Arg(64 << 10);
BENCHMARK(BM_StringComputeCRCInexact)->Arg(64 << 10);
