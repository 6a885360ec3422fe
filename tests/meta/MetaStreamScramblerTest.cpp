#include "meta/stream/MetaStreamScrambler.h"
#include "resources/archive/Blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
