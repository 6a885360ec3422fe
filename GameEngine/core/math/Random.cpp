/*
 * Holds the default seeded generator and the installed-source pointer, and turns 31-bit draws into
 * floats below 1.
 */
#include "core/math/Random.h"

namespace {

SeededRandomSource sDefaultSource;
RandomSource* spInstalledSource = nullptr;

// The largest float below 1.
constexpr float kBelowOne = 0.99999994f;

}  // namespace

namespace Random {

RandomSource& Source() { return spInstalledSource ? *spInstalledSource : sDefaultSource; }

RandomSource* Install(RandomSource* source)
{
    RandomSource* before = spInstalledSource;
    spInstalledSource = source;
    return before;
}

void Seed(uint64_t seed) { sDefaultSource.Seed(seed); }

float Unit()
{
    // The top 64 values of Int() round to 2^31 as floats, which makes draw exactly 1.0f.
    const float draw = float(Int()) * (1.0f / 2147483648.0f);
    return draw < 1.0f ? draw : kBelowOne;
}

}  // namespace Random
