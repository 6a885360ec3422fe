#pragma once
// Damaged copies of a fixture for bad-input tests: `cuts` prefixes whose lengths spread over the
// whole of it, then `flips` copies with one bit flipped at pseudo-random places (every other one
// in the first 256 bytes, where members and headers live). The same seed gives the same copies.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zqtest {

inline std::vector<std::string> Mutations(const std::string& bytes, int cuts, int flips, uint32_t seed)
{
    std::vector<std::string> out;
    const size_t size = bytes.size();
    for (int i = 0; i < cuts; ++i)
        out.push_back(bytes.substr(0, size * size_t(i) / size_t(cuts)));
    if (size == 0)
        return out;
    uint32_t state = seed;
    auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    for (int i = 0; i < flips; ++i) {
        std::string flipped = bytes;
        const size_t at = i % 2 ? next(uint32_t(std::min<size_t>(size, 256))) : next(uint32_t(size));
        flipped[at] = char(uint8_t(flipped[at]) ^ (1u << next(8)));
        out.push_back(flipped);
    }
    return out;
}

}  // namespace zqtest
