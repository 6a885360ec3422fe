#include "core/io/BitBuffer.h"
#include "core/memory/MacHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

// Reference reader: one bit at a time, straight from the bit-order rule
// (bit i is bit i % 8 of byte i / 8); bits past the end read as 0.
static uint32_t ReferenceField(const std::vector<unsigned char>& bytes, uint64_t pos, unsigned n)
{
    uint32_t v = 0;
    for (unsigned k = 0; k < n; ++k) {
        const uint64_t bit = pos + k;
        const unsigned b = bit / 8 < bytes.size() ? (bytes[bit / 8] >> (bit % 8)) & 1 : 0;
        v |= uint32_t(b) << k;
    }
    return v;
}

// A heap block of exactly the bytes given, so ASan sees any read past its end.
static std::unique_ptr<unsigned char[]> ExactCopy(const std::vector<unsigned char>& bytes)
{
    std::unique_ptr<unsigned char[]> p(new unsigned char[bytes.size()]);
    if (!bytes.empty())
        std::memcpy(p.get(), bytes.data(), bytes.size());
    return p;
}

TEST(BitBuffer, ReadsFieldsOfMixedWidths)
{
    // 0xB4 = 1011 0100: low 3 bits 100 = 4, next 5 bits 10110 = 22; 0x01 low nibble = 1.
    std::vector<unsigned char> bytes = {0xB4, 0x01};
    auto exact = ExactCopy(bytes);
    BitBuffer bb;
    bb.SetBuffer(exact.get(), 2);
    const unsigned char widths[] = {3, 5, 4};
    uint32_t out[3] = {};
    EXPECT_EQ(bb.ReadBitBlocksOffset(0, out, widths, 3), 12u);
    EXPECT_EQ(out[0], 4u);
    EXPECT_EQ(out[1], 22u);
    EXPECT_EQ(out[2], 1u);
    EXPECT_EQ(bb.GetPosition(), 0u);
}

TEST(BitBuffer, FieldCrossingAWordTakesItsHighPartFromTheNextWord)
{
    // Word 0 = 0xA0000000 (top nibble A), word 1 = 0x0000BEEF, little-endian.
    std::vector<unsigned char> bytes = {0x00, 0x00, 0x00, 0xA0, 0xEF, 0xBE, 0x00, 0x00};
    auto exact = ExactCopy(bytes);
    BitBuffer bb;
    bb.SetBuffer(exact.get(), 8);
    const unsigned char width = 20;
    uint32_t out = 0;
    EXPECT_EQ(bb.ReadBitBlocksOffset(28, &out, &width, 1), 48u);
    EXPECT_EQ(out, 0xBEEFAu);
}

TEST(BitBuffer, MatchesBitwiseReferenceOnRandomRecords)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        // Lengths not a multiple of 4 make the last word partial.
        std::vector<unsigned char> bytes(1 + rng() % 40);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(rng());
        auto exact = ExactCopy(bytes);
        BitBuffer bb;
        bb.SetBuffer(exact.get(), unsigned(bytes.size()));

        const unsigned count = rng() % 11;
        std::vector<unsigned char> widths(count);
        for (auto& w : widths)
            w = static_cast<unsigned char>(rng() % 33);          // 0..32
        const unsigned start = rng() % (bytes.size() * 8 + 40);  // may start past the end
        std::vector<uint32_t> out(count + 1, 0xDEADBEEF);
        const unsigned end = bb.ReadBitBlocksOffset(start, out.data(), widths.data(), count);

        uint64_t pos = start;
        for (unsigned i = 0; i < count; ++i) {
            ASSERT_EQ(out[i], ReferenceField(bytes, pos, widths[i]))
                << "round " << round << " field " << i << " width " << int(widths[i]);
            pos += widths[i];
        }
        EXPECT_EQ(end, pos);
        EXPECT_EQ(out[count], 0xDEADBEEFu) << "wrote past the last field";
    }
}

TEST(BitBuffer, EdgeWidths)
{
    std::vector<unsigned char> bytes = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    auto exact = ExactCopy(bytes);
    BitBuffer bb;
    bb.SetBuffer(exact.get(), 8);
    struct Case {
        unsigned start;
        unsigned char width;
        uint32_t value;
        unsigned end;
    } cases[] = {
        {5, 0, 0, 5},              // nothing consumed
        {0, 32, 0x12345678, 32},   // a whole aligned word
        {4, 32, 0xF1234567, 36},   // a whole word across the boundary
        {32, 32, 0xFFFFFFFF, 64},  // the last word, ending exactly at the buffer's end
        {60, 31, 0xF, 91},         // past the end reads as zeros
        {64, 200, 0, 96},          // widths above 32 read as 32
    };
    for (const Case& c : cases) {
        uint32_t out = 0xDEADBEEF;
        EXPECT_EQ(bb.ReadBitBlocksOffset(c.start, &out, &c.width, 1), c.end) << c.start;
        EXPECT_EQ(out, c.value) << c.start;
    }
}

TEST(BitBuffer, ReadFloatAcrossTheLastPartialWord)
{
    // 1.0f is 0x3F800000; placed at bit 8 of a 5-byte buffer its top byte is the
    // buffer's last byte, read from the partial second word.
    std::vector<unsigned char> bytes = {0xFF, 0x00, 0x00, 0x80, 0x3F};
    auto exact = ExactCopy(bytes);
    BitBuffer bb;
    bb.SetBuffer(exact.get(), 5);
    bb.SetPosition(8);
    EXPECT_EQ(bb.ReadFloat(), 1.0f);
    EXPECT_EQ(bb.GetPosition(), 40u);
}

TEST(BitBuffer, ReadBitAdvancesOneBitAtATime)
{
    std::vector<unsigned char> bytes = {0xA5};  // 1010 0101
    auto exact = ExactCopy(bytes);
    BitBuffer bb;
    bb.SetBuffer(exact.get(), 1);
    const unsigned expected[] = {1, 0, 1, 0, 0, 1, 0, 1, 0, 0};
    for (unsigned e : expected)
        EXPECT_EQ(bb.ReadBit(), e);
    EXPECT_EQ(bb.GetPosition(), 10u);
}

TEST(BitBuffer, OwnedBuffersAreZeroedAndFreed)
{
    const int64_t before = MacHeap::GetNumAllocatedBytes();
    {
        BitBuffer bb;
        bb.SetSizeInBits(12);
        ASSERT_NE(bb.GetBuffer(), nullptr);
        EXPECT_TRUE(bb.OwnsBuffer());
        EXPECT_EQ(bb.GetSizeInBits(), 12u);
        EXPECT_EQ(bb.GetBuffer()[0], 0);
        EXPECT_EQ(bb.GetBuffer()[1], 0);
        const unsigned char width = 32;
        uint32_t out = 1;
        bb.ReadBitBlocksOffset(0, &out, &width, 1);
        EXPECT_EQ(out, 0u);
        bb.SetPosition(5);
        bb.SetSizeInBytes(3);  // replacing an owned buffer resets the position
        EXPECT_EQ(bb.GetSizeInBits(), 24u);
        EXPECT_EQ(bb.GetPosition(), 0u);

        // SetBuffer frees the owned buffer first.
        unsigned char caller[4] = {1, 2, 3, 4};
        bb.SetBuffer(caller, 4);
        EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), before);
        EXPECT_FALSE(bb.OwnsBuffer());
        EXPECT_EQ(bb.GetSizeInBits(), 32u);

        // Replacing a caller's buffer keeps the position.
        bb.SetPosition(7);
        bb.SetSizeInBits(8);
        EXPECT_EQ(bb.GetPosition(), 7u);
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), before);
}

TEST(BitBuffer, DestructorLeavesTheCallersBufferAlone)
{
    void* block = MacHeap::Alloc(6);
    std::memset(block, 0x5A, 6);
    const int64_t held = MacHeap::GetNumAllocatedBytes();
    {
        BitBuffer bb;
        bb.SetBuffer(block, 6);
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), held);
    EXPECT_EQ(static_cast<unsigned char*>(block)[5], 0x5A);
    MacHeap::Free(block);
}
