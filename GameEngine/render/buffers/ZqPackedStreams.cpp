/*
 * Decodes the bit-packed vertex and index blocks of mesh files into plain records. BitReader walks
 * a block field by field and refuses any read past its last bit. ReadRun parses the head shared by
 * every vertex run; Plausible uses it to walk UV blocks without decoding, and DecodeVertices uses
 * it to decode them. DecodeVertices keeps running u and v values that each entry moves and writes
 * one record per vertex, while DecodeIndices does the same with a running 16-bit index. Every
 * failure returns false with one of the three reason strings below.
 */
#include "render/buffers/ZqPackedStreams.h"

#include "core/math/Vector.h"

#include <algorithm>
#include <cstring>

// The fast path copies eight bytes straight into a uint64_t, which matches the
// least-significant-bit-first order only on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit reader loads little-endian words");

namespace {

const char* const kTooWide = "a packed field wider than 32 bits";
const char* const kRunPastEnd = "a packed run past the last element";
const char* const kBitsRanOut = "packed bits that end before the last element";

// Fields of a packed block, least significant bit first, never past its last bit.
class BitReader {
public:
    // mBits counts bits, so a uint64_t holds eight times any uint32_t byte count without overflow.
    BitReader(const uint8_t* block, uint32_t bytes) : mpBlock(block), mBits(uint64_t(bytes) * 8), mPosition(0) {}

    // False when the field is wider than 32 bits or passes the block's end (nothing is read).
    bool Read(uint32_t width, uint32_t& value, const char** error)
    {
        if (width > 32) {
            *error = kTooWide;
            return false;
        }
        // This is checked before the zero-width case, so a zero-width read at the exact end still
        // succeeds.
        if (mPosition + width > mBits) {
            *error = kBitsRanOut;
            return false;
        }
        // Returning early matters because at the block's end, first would index one byte past it.
        if (width == 0) {
            value = 0;
            return true;
        }
        const uint64_t first = mPosition >> 3;
        const uint32_t shift = uint32_t(mPosition & 7);
        uint64_t word = 0;
        // The fast path applies when eight whole bytes from first lie inside the block. A field of
        // at most 32 bits starting at a shift of up to 7 spans at most 39 bits, well within 64.
        if (first + 8 <= mBits / 8) {
            std::memcpy(&word, mpBlock + first, 8);  // the bytes in file order: a little-endian word
        } else {
            // For example, shift 5 and width 32 give (5+32+7)/8 = 5 bytes. The end check above
            // guarantees the last of them, byte (mPosition+width-1)/8, lies in the block.
            const uint32_t count = (shift + width + 7) / 8;  // at most 5, all inside the block
            for (uint32_t i = 0; i < count; ++i)
                word |= uint64_t(mpBlock[first + i]) << (8 * i);
        }
        // The mask is built in 64 bits so that width 32 gives 0xFFFFFFFF without a 32-bit shift by
        // 32. For example, word 0b10110100 with shift 2 and width 3 gives 0b101.
        value = uint32_t((word >> shift) & ((uint64_t(1) << width) - 1));
        mPosition += width;
        return true;
    }

    bool ReadFloat(float& value, const char** error)
    {
        uint32_t bits = 0;
        if (!Read(32, bits, error))
            return false;
        // The 32 raw bits are reinterpreted as a float, the stored form of a run's range.
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }

    // Passes `bits` bits without reading them.
    bool Skip(uint64_t bits, const char** error)
    {
        // This compares against the remaining bits instead of adding to mPosition, so a huge count
        // cannot wrap the sum.
        if (bits > mBits - mPosition) {
            *error = kBitsRanOut;
            return false;
        }
        mPosition += bits;
        return true;
    }

    uint64_t BitsLeft() const { return mBits - mPosition; }

private:
    const uint8_t* mpBlock;
    uint64_t mBits;
    uint64_t mPosition;
};

// The head of one run: its range and the widths of its fields.
struct Run {
    float mRange = 0.0f;
    uint32_t mBitsU = 0;
    uint32_t mBitsV = 0;
    uint32_t mCount = 0;
};

// left is the number of elements still to decode. A run head costs 1 flag bit, then R bits or 32,
// then Bu + Bv + Bn bits.
bool ReadRun(BitReader& bits, const ZqPackedHeader& header, int left, Run& run, const char** error)
{
    uint32_t flag = 0;
    if (!bits.Read(1, flag, error))
        return false;
    if (flag) {
        uint32_t g = 0;
        if (!bits.Read(header.mRangeBits, g, error))
            return false;
        run.mRange = ZqPacked::DecompressBounds(g, header.mRangeBits, header.mMin, header.mMax);
    } else if (!bits.ReadFloat(run.mRange, error)) {
        return false;
    }
    if (!bits.Read(header.mBitsU, run.mBitsU, error) || !bits.Read(header.mBitsV, run.mBitsV, error) ||
        !bits.Read(header.mBitsRun, run.mCount, error))
        return false;
    // The per-run widths come from header fields up to 32 bits wide, so they can exceed 32 and are
    // checked only after reading.
    if (run.mBitsU > 32 || run.mBitsV > 32) {
        *error = kTooWide;
        return false;
    }
    // A run of 0 entries passes here. Callers then gain no elements but still spend at least the
    // flag bit per head, so their loops end when the bits run out.
    if (run.mCount > uint32_t(left)) {
        *error = kRunPastEnd;
        return false;
    }
    return true;
}

// Header widths are uint8_t and can reach 255, so all four must fit a 32-bit field before any run
// is read.
bool HeaderWidthsFit(const ZqPackedHeader& header, const char** error)
{
    if (header.mRangeBits > 32 || header.mBitsU > 32 || header.mBitsV > 32 || header.mBitsRun > 32) {
        *error = kTooWide;
        return false;
    }
    return true;
}

// memcpy is used because records sit at any byte stride and need no float alignment.
void Store(uint8_t* record, const float* values, int count) { std::memcpy(record, values, sizeof(float) * count); }

}  // namespace

namespace ZqPacked {

float DecompressBounds(uint32_t g, uint32_t bits, float minimum, float maximum)
{
    // all is the largest g of that width; 32 is handled apart because 1u << 32 is undefined. For
    // example, bits 8, minimum 0, maximum 2 and g 51 give 2*51/255 = 0.4.
    const uint32_t all = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    if (g == all)
        return maximum;
    if (g == 0)
        return minimum;
    const float value = (maximum - minimum) * float(g) / float(all) + minimum;
    // The clamp keeps float rounding inside the bounds, whichever of the two is larger.
    return std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
}

float Delta(uint32_t d, uint32_t k, float range)
{
    if (k == 0)
        return 0.0f;
    // For example, k 4 (all 15) with range 0.5: d 15 gives 1*1.0-0.5 = 0.5 and d 0 gives -0.5, so
    // deltas span [-r, r].
    const uint64_t all = (uint64_t(1) << k) - 1;
    return float(d) / float(all) * (2.0f * range) - range;
}

int ValueBytes(Kind kind) { return kind == eUVs ? 8 : 12; }

bool Plausible(Kind kind, const ZqPackedHeader& header, const uint8_t* block, uint32_t bytes, int count,
               const char** error)
{
    // Zero or one vertex needs no bits, since the first comes from the header.
    if (count <= 1)
        return true;
    if (!HeaderWidthsFit(header, error))
        return false;
    if (kind != eUVs) {
        // Normals and weights spend a mode or repeat bit on every entry, so count - 1 bits is the
        // least that can hold them.
        if (uint64_t(count - 1) > uint64_t(bytes) * 8) {
            *error = kBitsRanOut;
            return false;
        }
        return true;
    }
    BitReader bits(block, bytes);
    // UV entries can be zero bits wide, so only walking the run heads can prove the block reaches
    // its end. ReadRun bounds each run by count - i, and the 64-bit skip product cannot overflow.
    for (int i = 1; i < count;) {
        Run run;
        if (!ReadRun(bits, header, count - i, run, error) ||
            !bits.Skip(uint64_t(run.mCount) * (run.mBitsU + run.mBitsV), error))
            return false;
        i += int(run.mCount);
    }
    return true;
}

bool DecodeVertices(Kind kind, const ZqPackedHeader& header, const uint8_t* block, uint32_t bytes, int count,
                    uint8_t* dest, int stride, const Vector2* predictions, const char** error)
{
    if (count <= 0)
        return true;
    if (!HeaderWidthsFit(header, error))
        return false;
    // u and v start at the header's first vertex and carry across runs.
    float u = header.mStartU;
    float v = header.mStartV;
    float values[3];
    // store writes the running u and v as the kind's values into record index. dest must hold
    // count records, each stride bytes and at least ValueBytes(kind).
    auto store = [&](int index) {
        switch (kind) {
        case eNormals: {
            const Vector3 normal = SphericalToNormal(Vector2(u, v));
            values[0] = normal.x;
            values[1] = normal.y;
            values[2] = normal.z;
            Store(dest + size_t(index) * size_t(stride), values, 3);
            break;
        }
        case eWeights:
            values[0] = u;
            values[1] = v;
            // The third weight is derived so the three add to 1; for example, u 0.5 and v 0.3 give
            // 0.2.
            values[2] = 1.0f - u - v;
            Store(dest + size_t(index) * size_t(stride), values, 3);
            break;
        case eUVs:
            values[0] = u;
            values[1] = v;
            Store(dest + size_t(index) * size_t(stride), values, 2);
            break;
        }
    };
    // Vertex 0 comes from the header alone, so the bits begin with vertex 1.
    store(0);
    BitReader bits(block, bytes);
    for (int i = 1; i < count;) {
        Run run;
        if (!ReadRun(bits, header, count - i, run, error))
            return false;
        for (uint32_t entry = 0; entry < run.mCount; ++entry, ++i) {
            uint32_t flag = 0;
            // UV entries carry no mode or repeat bit, so flag stays 0 for them.
            if (kind != eUVs && !bits.Read(1, flag, error))
                return false;
            // A repeat leaves u and v unchanged, so the next non-repeat entry steps from the last
            // decoded pair.
            if (kind == eWeights && flag) {
                // A repeat: the previous vertex's three weights.
                std::memmove(dest + size_t(i) * size_t(stride), dest + size_t(i - 1) * size_t(stride), 12);
                continue;
            }
            uint32_t du = 0, dv = 0;
            if (!bits.Read(run.mBitsU, du, error) || !bits.Read(run.mBitsV, dv, error))
                return false;
            const float deltaU = Delta(du, run.mBitsU, run.mRange);
            const float deltaV = Delta(dv, run.mBitsV, run.mRange);
            // In mode 0, normals place the deltas around the mesh's predicted angles for vertex i,
            // so predictions needs count entries. Mode 1 steps from the previous angles, as
            // weights and UVs always do.
            if (kind == eNormals && !flag) {
                const Vector2 base = predictions ? predictions[i] : Vector2(0.0f, 0.0f);
                u = base.x + deltaU;
                v = base.y + deltaV;
            } else {
                u += deltaU;
                v += deltaV;
            }
            store(i);
        }
    }
    return true;
}

bool DecodeIndices(uint16_t first, const uint8_t* block, uint32_t bytes, int count, uint8_t* dest, int indexSize,
                   const char** error)
{
    if (count <= 0)
        return true;
    // A 16-bit value is zero-extended for 4-byte indices; any indexSize other than 2 writes 4
    // bytes.
    auto store = [&](int index, uint16_t value) {
        if (indexSize == 2) {
            std::memcpy(dest + size_t(index) * 2, &value, 2);
        } else {
            const uint32_t wide = value;
            std::memcpy(dest + size_t(index) * 4, &wide, 4);
        }
    };
    // Each index after the first takes at least its sign bit.
    if (uint64_t(count - 1) > uint64_t(bytes) * 8) {
        *error = kBitsRanOut;
        return false;
    }
    uint16_t previous = first;
    store(0, previous);
    BitReader bits(block, bytes);
    for (int i = 1; i < count;) {
        uint32_t width = 0, length = 0;
        // The run head is a width of 0 to 15 bits and a length of 0 to 127 indices.
        if (!bits.Read(4, width, error) || !bits.Read(7, length, error))
            return false;
        if (length > uint32_t(count - i)) {
            *error = kRunPastEnd;
            return false;
        }
        for (uint32_t entry = 0; entry < length; ++entry, ++i) {
            uint32_t sign = 0, magnitude = 0;
            if (!bits.Read(1, sign, error) || !bits.Read(width, magnitude, error))
                return false;
            // The arithmetic wraps modulo 2^16. For example, previous 10 with sign 1 and magnitude
            // 12 gives 65534, and 65535 plus 1 gives 0.
            previous = sign ? uint16_t(previous - magnitude) : uint16_t(previous + magnitude);
            store(i, previous);
        }
    }
    return true;
}

}  // namespace ZqPacked
