#pragma once
// The engine's one source of random draws. Code that wants a random number asks Random::Unit()
// (uniform in [0, 1)) or Random::Int() (0 to 2^31 - 1); both read the installed source, a seeded
// generator by default. Tests put in a source of their own (a seeded generator or a fixed
// sequence) with Random::Install, which answers the one it replaced, or reseed the default with
// Random::Seed; either way a run draws a repeatable sequence.
//
// Unit() is Int() x 2^-31 rounded to float; the few integers that would round up to 1.0 give the
// largest float below 1 instead, so a draw never reaches 1.
//
// Main thread only.

#include <cstdint>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // The next integer, 0 to 2^31 - 1.
    virtual uint32_t NextInt() = 0;
};

// A 64-bit linear congruential generator whose high 31 bits are the draw: the same seed gives
// the same sequence on every platform.
class SeededRandomSource : public RandomSource {
public:
    explicit SeededRandomSource(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed) { mState = seed ^ 0x5DEECE66DULL; }
    uint32_t NextInt() override
    {
        mState = mState * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(mState >> 33);
    }

private:
    uint64_t mState = 0;
};

namespace Random {

// The installed source (the default seeded generator when none is).
RandomSource& Source();
// Puts a source in (null: the default again); answers the one it replaced (null for the default).
RandomSource* Install(RandomSource* source);
// Reseeds the default generator.
void Seed(uint64_t seed);

inline uint32_t Int() { return Source().NextInt() & 0x7FFFFFFFu; }
// Uniform in [0, 1).
float Unit();
// Uniform in [low, high) (low when the two are equal).
inline float Range(float low, float high) { return low + (high - low) * Unit(); }

}  // namespace Random
