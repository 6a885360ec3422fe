#pragma once
// Reader of tightly packed bit fields (compressed animation keys, mesh streams,
// symbol codes). Bit i is bit (i mod 32) of little-endian 32-bit word i / 32;
// a field's first bit is its least significant one. Fields are unsigned.
//
// Reads never leave the buffer: bits past its end read as zero. Owned buffers
// are padded to whole words; a caller's buffer has its last partial word read
// byte by byte.

#include <cstdint>

class BitBuffer {
public:
    BitBuffer();
    ~BitBuffer();
    BitBuffer(const BitBuffer&) = delete;
    BitBuffer& operator=(const BitBuffer&) = delete;

    // Own a zero-filled buffer of this many bits (rounded up to whole bytes).
    void SetSizeInBits(unsigned int bits);
    void SetSizeInBytes(unsigned int bytes);
    // Look at the caller's bytes; the caller keeps them alive.
    void SetBuffer(void* buffer, unsigned int lengthInBytes);

    void SetPosition(int position) { mPosition = uint32_t(position); }
    unsigned int GetPosition() const { return mPosition; }
    unsigned int GetSizeInBits() const { return mSizeInBits; }
    unsigned char* GetBuffer() const { return mpBuffer; }
    bool OwnsBuffer() const { return mbOwnsBuffer; }

    // The 32 bits at the read position as a float; advances by 32.
    float ReadFloat();
    // One bit at the read position; advances by 1.
    unsigned int ReadBit();
    // Reads count fields from bit position start, field i being widths[i] bits
    // (0 to 32; wider is read as 32), into out[i]. Returns the position after
    // the last field; the read position does not move.
    unsigned int ReadBitBlocksOffset(unsigned int start, uint32_t* out, const unsigned char* widths,
                                     unsigned int count) const;

private:
    void Release();
    // Bytes that may be read: the padded allocation, or the caller's length.
    uint64_t ReadableBytes() const;
    uint32_t LoadWord(uint32_t index) const;
    uint32_t LoadWordTail(uint32_t index) const;

    unsigned char* mpBuffer;
    uint32_t mSizeInBits;
    uint32_t mPosition;
    bool mbOwnsBuffer;
};
