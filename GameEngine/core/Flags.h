#pragma once
// A 32-bit flag word, used as a member type wherever a class keeps a set of bits.

class Flags {
public:
    int mFlags;

    constexpr Flags() : mFlags(0) {}
    constexpr explicit Flags(int flags) : mFlags(flags) {}

    bool Test(int mask) const { return (mFlags & mask) != 0; }
    bool TestAll(int mask) const { return (mFlags & mask) == mask; }
    void Set(int mask) { mFlags |= mask; }
    void Set(int mask, bool on) { mFlags = on ? (mFlags | mask) : (mFlags & ~mask); }
    void Clear(int mask) { mFlags &= ~mask; }
    void Toggle(int mask) { mFlags ^= mask; }

    bool operator==(const Flags& other) const { return mFlags == other.mFlags; }
};
