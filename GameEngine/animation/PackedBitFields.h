#pragma once
// Field reading shared by the bit-packed tracks: fields of any width at a running position,
// quantised fractions and quantised bounds.
//
// A field wider than 32 bits (a width field can announce up to 127) gives its low 32 bits and
// consumes its whole width, so the fields after it stay where their writer put them. Bits past
// the end of a stream read as zero (BitBuffer).

#include "core/io/BitBuffer.h"

#include <cstdint>
#include <cstring>

namespace PackedBits {

// The field of `width` bits at `position`; advances the position by the width.
inline uint32_t Read(const BitBuffer& bits, uint32_t& position, unsigned int width)
{
    if (width == 0)
        return 0;
    uint32_t value = 0;
    const unsigned char w = static_cast<unsigned char>(width > 32 ? 32 : width);
    bits.ReadBitBlocksOffset(position, &value, &w, 1);
    position += width;
    return value;
}

// A raw IEEE single at `position`; advances by 32.
inline float ReadFloat(const BitBuffer& bits, uint32_t& position)
{
    const uint32_t word = Read(bits, position, 32);
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// 2^w - 1 in single precision; 0 for a width of 0.
inline float FieldMax(unsigned int width)
{
    if (width == 0)
        return 0.0f;
    if (width >= 32)
        return 4294967295.0f;
    return float((uint32_t(1) << width) - 1u);
}

// q / (2^w - 1): 0 for a width of 0.
inline float Fraction(uint32_t q, unsigned int width) { return width == 0 ? 0.0f : float(q) / FieldMax(width); }

// A quantised bound: the table's maximum for the field's largest value (so a zero-width field
// gives the maximum), 0 for 0, else v x max / (2^w - 1) limited to [0, max].
inline float DecompressBounds(uint32_t v, unsigned int width, float max)
{
    const uint32_t m = width == 0 ? 0u : (width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1u);
    if (v == m)
        return max;
    if (v == 0)
        return 0.0f;
    float b = float(v) * max / FieldMax(width);
    if (b < 0.0f)
        b = 0.0f;
    if (b > max)
        b = max;
    return b;
}

}  // namespace PackedBits
