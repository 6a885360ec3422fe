#include "core/text/Symbol.h"
#include "core/text/CRC32.h"
#include "core/text/DebugString.h"
#include "core/text/String.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

// Golden values come from a bit-at-a-time CRC-64 written apart from the engine code:
//   def crc64(data):
//       h = 0
//       for b in data:
//           if 65 <= b <= 90: b += 32
//           h ^= b << 56
//           for _ in range(8):
//               h = ((h << 1) ^ 0x42F0E1EBA9EA3693) if h >> 63 else (h << 1)
//               h &= (1 << 64) - 1
//       return h
// "123456789" gives 0x6C40DF5F0B497347, the catalogued check value of CRC-64/ECMA-182.
TEST(Symbol, MatchesIndependentCrc64Values)
{
    struct Case {
        const char* text;
        uint64_t crc;
    };
    const Case cases[] = {
        {"", 0},
        {"123456789", 0x6C40DF5F0B497347ull},
        {"ABC", 0x66501A349A0E0855ull},
        {"abc", 0x66501A349A0E0855ull},
        {"ab", 0xE9872DF0A9A86DC8ull},
        {"\xC9", 0xFC69CAB42231BACFull},  // bytes above 0x7F are not folded
        {"\xE9", 0x30133B4B03F2B111ull},
        {"dir/file", 0xFBA62B849A773D18ull},
        {"DIR/File", 0xFBA62B849A773D18ull},
        {"dir\\file", 0x1EC7370BEFFBA0B8ull},
        {"The quick brown fox jumps over the lazy dog", 0xD1548731E5EB4FB8ull},
        {"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", 0xD1548731E5EB4FB8ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Symbol(c.text).GetCRC(), c.crc) << c.text;
        EXPECT_EQ(Symbol(String(c.text)).GetCRC(), c.crc) << c.text;
    }
    EXPECT_EQ(Symbol(""), Symbol());
    EXPECT_EQ(Symbol::EmptySymbol, Symbol());
    EXPECT_EQ(Symbol(static_cast<const char*>(nullptr)), Symbol::EmptySymbol);
    EXPECT_TRUE(Symbol::EmptySymbol.GetToolString().empty());
}

// Bitwise reference in the test's own terms, to cover every length and alignment of the
// eight-byte path against the byte path, with every byte value in play.
static uint64_t ReferenceCrc64(uint64_t h, const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned b = p[i];
        if (b >= 'A' && b <= 'Z')
            b += 32;
        h ^= uint64_t(b) << 56;
        for (int k = 0; k < 8; ++k)
            h = (h >> 63) ? (h << 1) ^ 0x42F0E1EBA9EA3693ull : (h << 1);
    }
    return h;
}

TEST(Symbol, EveryLengthAndByteMatchesTheBitwiseReference)
{
    std::mt19937 rng(7);
    unsigned char buf[80];
    for (int round = 0; round < 200; ++round) {
        for (unsigned char& b : buf)
            b = (unsigned char)(rng() % 255 + 1);  // no zero bytes: the text form stops there
        const size_t offset = rng() % 8;
        const size_t n = rng() % (sizeof(buf) - offset);
        const uint64_t start = (uint64_t(rng()) << 32) | rng();
        const char* text = reinterpret_cast<const char*>(buf + offset);
        EXPECT_EQ(CRC64_CaseInsensitive(start, text, n), ReferenceCrc64(start, buf + offset, n));
    }
}

TEST(Symbol, ConcatContinuesTheHash)
{
    Symbol s("a");
    s.Concat("b");
    EXPECT_EQ(s.GetCRC(), 0xE9872DF0A9A86DC8ull);
    Symbol path("Scenes\\");
    path.Concat("Intro").Concat(".SCENE");
    EXPECT_EQ(path, Symbol("scenes\\intro.scene"));
}

TEST(Symbol, OrdersAsUnsigned64)
{
    Symbol high, low;
    high.SetCRC(0x8000000000000000ull);
    low.SetCRC(0x7FFFFFFFFFFFFFFFull);
    EXPECT_LT(low, high);
    std::map<Symbol, int> m{{high, 1}, {low, 2}, {Symbol(), 3}};
    EXPECT_EQ(m.begin()->second, 3);
    EXPECT_EQ(m.rbegin()->second, 1);
}

TEST(Symbol, StringUpToFirstZero)
{
    String withZero("abc");
    withZero.push_back('\0');
    withZero += "def";
    EXPECT_EQ(Symbol(withZero), Symbol("abc"));
}

// CRC-32 golden values are zlib's (python3: zlib.crc32(b"123456789") == 0xCBF43926).
TEST(CRC32, StandardValueAndContinuation)
{
    const char* text = "123456789";
    EXPECT_EQ(CRC32(0, text, 9), 0xCBF43926u);
    uint32_t split = CRC32(0, text, 4);
    split = CRC32(split, text + 4, 5);
    EXPECT_EQ(split, 0xCBF43926u);
    EXPECT_EQ(CRC32(0x1234u, text, 0), 0x1234u);
    EXPECT_EQ(CRC32(0x1234u, nullptr, 5), 0u);
}

TEST(String, ComputeCRC)
{
    EXPECT_EQ(String("123456789").ComputeCRC(true), 0xCBF43926u);
    EXPECT_EQ(String("ABC").ComputeCRC(false), String("abc").ComputeCRC(true));
    EXPECT_EQ(String("abc").ComputeCRC(true), 0x352441C2u);  // zlib.crc32(b"abc")
    EXPECT_NE(String("ABC").ComputeCRC(true), String("abc").ComputeCRC(true));
    EXPECT_EQ(String().ComputeCRC(true), 0u);
    EXPECT_EQ(String().ComputeCRC(false), 0u);
    // Longer than the folding chunk.
    String big(1000, 'Q'), small(1000, 'q');
    EXPECT_EQ(big.ComputeCRC(false), small.ComputeCRC(true));
}
