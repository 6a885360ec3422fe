#include "meta/stream/MetaStreamScrambler.h"
#include "resources/archive/Blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The layouts are part of the file format; these are the numbers
// tools/fixtures/make_stream_fixtures.py scrambles its fixtures with.
TEST(MetaStreamScramblerTest, LayoutsArePinned)
{
    struct Case {
        const MetaStreamScrambleLayout& layout;
        int blockSize, cipherPeriod, plainPeriod;
    } cases[] = {
        {MetaStreamScrambler::kLayoutVersion1, 64, 64, 100},
        {MetaStreamScrambler::kLayoutVersion2, 128, 32, 80},
        {MetaStreamScrambler::kLayoutVersion3, 128, 16, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.blockSize, c.layout.mBlockSize);
        EXPECT_EQ(c.cipherPeriod, c.layout.mCipherPeriod);
        EXPECT_EQ(c.plainPeriod, c.layout.mPlainPeriod);
        EXPECT_EQ(0, c.layout.mBlockSize % 8);
        EXPECT_LE(c.layout.mBlockSize, (int)MetaStreamScrambler::kMaxBlockSize);
    }
}

// Kinds of the first 121 blocks of a version 3 stream, worked out by hand from
// the rule: C enciphered (index % 16 == 0), P plain (else index % 40 == 0),
// I inverted (the rest).
TEST(MetaStreamScramblerTest, BlockKindsOfVersion3)
{
    const std::string expected = "CIIIIIIIIIIIIIII"  // 0..15
                                 "CIIIIIIIIIIIIIII"  // 16..31
                                 "CIIIIIIIPIIIIIII"  // 32..47: 40 plain
                                 "CIIIIIIIIIIIIIII"  // 48..63
                                 "CIIIIIIIIIIIIIII"  // 64..79
                                 "CIIIIIIIIIIIIIII"  // 80..95: 80 is a multiple of 16 first
                                 "CIIIIIIIIIIIIIII"  // 96..111
                                 "CIIIIIIIP";        // 112..120: 120 plain
    std::string kinds;
    for (int i = 0; i < (int)expected.size(); ++i) {
        switch (MetaStreamScrambler::KindOfBlock(MetaStreamScrambler::kLayoutVersion3, i)) {
        case MetaStreamScrambler::eBlockCiphered:
            kinds += 'C';
            break;
        case MetaStreamScrambler::eBlockInverted:
            kinds += 'I';
            break;
        case MetaStreamScrambler::eBlockPlain:
            kinds += 'P';
            break;
        }
    }
    EXPECT_EQ(expected, kinds);
}

TEST(MetaStreamScramblerTest, EachKindEncodesAndDecodesInPlace)
{
    Blowfish cipher;
    cipher.Reset();
    const MetaStreamScrambleLayout& layout = MetaStreamScrambler::kLayoutVersion3;
    char plain[128];
    for (int i = 0; i < 128; ++i)
        plain[i] = char(i * 3 + 1);

    for (int index : {0, 1, 40}) {
        char block[128];
        memcpy(block, plain, sizeof(block));
        MetaStreamScrambler::EncodeBlock(cipher, layout, index, block);
        char expected[128];
        memcpy(expected, plain, sizeof(expected));
        if (index == 0)
            cipher.Encrypt(expected, sizeof(expected));
        else if (index == 1)
            for (char& c : expected)
                c = char(~c);
        EXPECT_EQ(0, memcmp(expected, block, sizeof(block))) << "block " << index;
        MetaStreamScrambler::DecodeBlock(cipher, layout, index, block);
        EXPECT_EQ(0, memcmp(plain, block, sizeof(block))) << "block " << index;
    }
}

// Runs of blocks coded together give the bytes of each block coded alone, in both directions and
// from any first block: runs that start mid-period, end in an inverted run, hold a single block,
// or hold more enciphered blocks than one cipher call takes. The same run numbered from the next
// block must differ, so a run coded with its blocks miscounted cannot pass.
TEST(MetaStreamScramblerTest, RunsOfBlocksCodeAsBlockByBlock)
{
    Blowfish cipher;
    cipher.Reset();
    struct Case {
        const MetaStreamScrambleLayout& layout;
        int firstIndex, count;
    } cases[] = {
        {MetaStreamScrambler::kLayoutVersion3, 0, 64},   {MetaStreamScrambler::kLayoutVersion3, 5, 300},
        {MetaStreamScrambler::kLayoutVersion3, 33, 7},   {MetaStreamScrambler::kLayoutVersion3, 16, 1},
        {MetaStreamScrambler::kLayoutVersion3, 17, 1},   {MetaStreamScrambler::kLayoutVersion3, 40, 0},
        {MetaStreamScrambler::kLayoutVersion2, 31, 200}, {MetaStreamScrambler::kLayoutVersion1, 1, 2200},
    };
    for (const Case& c : cases) {
        const int size = c.layout.mBlockSize;
        std::vector<char> plain(size_t(c.count * size) + 1);
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = char(i * 7 + i / 251);

        std::vector<char> byBlock = plain;
        for (int k = 0; k < c.count; ++k)
            MetaStreamScrambler::EncodeBlock(cipher, c.layout, c.firstIndex + k, byBlock.data() + k * size);
        std::vector<char> run = plain;
        MetaStreamScrambler::EncodeBlocks(cipher, c.layout, c.firstIndex, run.data(), c.count);
        EXPECT_EQ(byBlock, run) << "encode from " << c.firstIndex << ", " << c.count << " blocks";

        MetaStreamScrambler::DecodeBlocks(cipher, c.layout, c.firstIndex, run.data(), c.count);
        EXPECT_EQ(plain, run) << "decode from " << c.firstIndex << ", " << c.count << " blocks";

        if (c.count > 1) {
            std::vector<char> shifted = plain;
            MetaStreamScrambler::EncodeBlocks(cipher, c.layout, c.firstIndex + 1, shifted.data(), c.count);
            EXPECT_NE(byBlock, shifted) << "numbered from " << c.firstIndex + 1;
        }
    }
}

}  // namespace
