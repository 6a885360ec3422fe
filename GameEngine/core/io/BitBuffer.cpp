/*
 * Implements the bit reader. Storage is either an owned, zero-filled block padded to whole 32-bit
 * words, or a caller's bytes that it only borrows. Every read goes through LoadWord, which reads
 * four bytes at once when the word lies wholly inside ReadableBytes. Otherwise it assembles the
 * bytes present and uses zero for the rest. ReadBit and ReadFloat advance mPosition;
 * ReadBitBlocksOffset leaves it alone.
 */
#include "core/io/BitBuffer.h"

#include "core/memory/MacHeap.h"

#include <cstring>

// Largest caller buffer whose size in bits still fits 32 bits.
static const unsigned int kMaxBytes = 0xFFFFFFFFu / 8;

// Shifting 1u by 32 is undefined, so widths of 32 or more keep the whole value.
static inline uint32_t LowBits(uint32_t value, uint32_t n) { return n >= 32 ? value : value & ((1u << n) - 1u); }

BitBuffer::BitBuffer() : mpBuffer(nullptr), mSizeInBits(0), mPosition(0), mbOwnsBuffer(false) {}

BitBuffer::~BitBuffer() { Release(); }

void BitBuffer::Release()
{
    if (!mbOwnsBuffer)
        return;
    MacHeap::Free(mpBuffer);
    mpBuffer = nullptr;
    mSizeInBits = 0;
    mPosition = 0;
    mbOwnsBuffer = false;
}

void BitBuffer::SetSizeInBits(unsigned int bits)
{
    Release();
    // Whole words, so the word reads of the last field stay inside the block.
    const uint64_t padded = (uint64_t(bits) + 31) / 32 * 4;
    unsigned char* p = static_cast<unsigned char*>(MacHeap::Alloc(int(padded)));
    // A failed allocation leaves an empty buffer, so later reads return zeros.
    if (!p) {
        mpBuffer = nullptr;
        mSizeInBits = 0;
        mbOwnsBuffer = false;
        return;
    }
    std::memset(p, 0, size_t(padded));
    mpBuffer = p;
    mSizeInBits = bits;
    mbOwnsBuffer = true;
}

// A byte count whose bit count would overflow 32 bits asks for 0xFFFFFFFF bits instead.
void BitBuffer::SetSizeInBytes(unsigned int bytes) { SetSizeInBits(bytes > kMaxBytes ? 0xFFFFFFFFu : bytes * 8); }

void BitBuffer::SetBuffer(void* buffer, unsigned int lengthInBytes)
{
    Release();
    if (lengthInBytes > kMaxBytes)
        lengthInBytes = kMaxBytes;
    mpBuffer = static_cast<unsigned char*>(buffer);
    // A null buffer gets size 0, so reads never touch it.
    mSizeInBits = buffer ? lengthInBytes * 8 : 0;
    mbOwnsBuffer = false;
}

uint64_t BitBuffer::ReadableBytes() const
{
    if (!mpBuffer)
        return 0;
    if (mbOwnsBuffer)
        return (uint64_t(mSizeInBits) + 31) / 32 * 4;
    // A borrowed buffer counts only its stated bytes, never the rest of its last word.
    return mSizeInBits / 8;
}

uint32_t BitBuffer::LoadWord(uint32_t index) const
{
    if (uint64_t(index) * 4 + 4 <= ReadableBytes()) {
        const unsigned char* b = mpBuffer + size_t(index) * 4;
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return LoadWordTail(index);
}

// The word that holds the buffer's end, or lies past it: missing bytes read as 0.
uint32_t BitBuffer::LoadWordTail(uint32_t index) const
{
    const uint64_t bytes = ReadableBytes();
    const uint64_t first = uint64_t(index) * 4;
    uint32_t w = 0;
    for (uint32_t i = 0; i < 4 && first + i < bytes; ++i)
        w |= uint32_t(mpBuffer[first + i]) << (8 * i);
    return w;
}

float BitBuffer::ReadFloat()
{
    uint32_t bits = 0;
    const unsigned char width = 32;
    mPosition = ReadBitBlocksOffset(mPosition, &bits, &width, 1);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

unsigned int BitBuffer::ReadBit()
{
    const uint32_t p = mPosition++;
    // p >> 5 picks the word and p & 31 the bit within it; bit 37 is bit 5 of word 1.
    return (LoadWord(p >> 5) >> (p & 31)) & 1u;
}

unsigned int BitBuffer::ReadBitBlocksOffset(unsigned int start, uint32_t* out, const unsigned char* widths,
                                            unsigned int count) const
{
    uint32_t pos = start;
    uint32_t wordIndex = pos >> 5;
    uint32_t word = LoadWord(wordIndex);

    // One field: the low part from the current word; when the field reaches the
    // word's end, the next word becomes current and supplies the high part.
    auto field = [&](unsigned int i) {
        const uint32_t n = widths[i] > 32 ? 32 : widths[i];
        const uint32_t s = pos & 31;
        const uint32_t r = 32 - s;
        uint32_t v;
        // Example: at pos 30, a 5-bit field takes 2 bits from word >> 30, loads the next word and
        // ORs that word's low 3 bits in at bit 2.
        if (n < r) {
            v = LowBits(word >> s, n);
        } else {
            v = word >> s;
            word = LoadWord(++wordIndex);
            if (n > r)
                v |= LowBits(word, n - r) << r;
        }
        pos += n;
        out[i] = v;
    };

    unsigned int i = 0;
    for (; i + 4 <= count; i += 4) {
        field(i);
        field(i + 1);
        field(i + 2);
        field(i + 3);
    }
    for (; i < count; ++i)
        field(i);
    return pos;
}
