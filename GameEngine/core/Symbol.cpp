#include "core/Symbol.h"

#include "core/DebugString.h"
#include "core/String.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t kPoly = 0x42F0E1EBA9EA3693ull;

// Slicing-by-8 tables: table[0] is the byte-wise MSB-first table, table[k][i] the CRC of
// byte i followed by k zero bytes, so eight bytes fold in with eight lookups and no carry chain.
constexpr std::array<std::array<uint64_t, 256>, 8> MakeTables()
{
    std::array<std::array<uint64_t, 256>, 8> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint64_t c = uint64_t(i) << 56;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000000000000000ull) ? (c << 1) ^ kPoly : (c << 1);
        t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 56];
    return t;
}

constexpr auto kTables = MakeTables();

constexpr uint8_t FoldByte(uint8_t b) { return (b >= 'A' && b <= 'Z') ? uint8_t(b + 32) : b; }

// Folds 'A'-'Z' to lower case in all eight bytes at once; bytes 0x80-0xFF are left alone.
inline uint64_t FoldWord(uint64_t x)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = x & ~kHigh;
    const uint64_t aboveZ = low7 + (0x7F - 'Z') * kOnes;  // high bit set where low7 > 'Z'
    const uint64_t fromA = low7 + (0x80 - 'A') * kOnes;   // high bit set where low7 >= 'A'
    const uint64_t upper = (fromA ^ aboveZ) & ~x & kHigh;
    return x | (upper >> 2);
}

}  // namespace

uint64_t CRC64_CaseInsensitive(uint64_t h, const char* text, size_t length)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const auto& t = kTables;
    while (length >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        w = FoldWord(w);
        if constexpr (std::endian::native == std::endian::little)
            w = __builtin_bswap64(w);
        h ^= w;
        h = t[7][h >> 56] ^ t[6][(h >> 48) & 0xFF] ^ t[5][(h >> 40) & 0xFF] ^
            t[4][(h >> 32) & 0xFF] ^ t[3][(h >> 24) & 0xFF] ^ t[2][(h >> 16) & 0xFF] ^
            t[1][(h >> 8) & 0xFF] ^ t[0][h & 0xFF];
        p += 8;
        length -= 8;
    }
    while (length--)
        h = (h << 8) ^ t[0][(h >> 56) ^ FoldByte(*p++)];
    return h;
}

uint64_t CRC64_CaseInsensitive(uint64_t start, const char* text)
{
    return text ? CRC64_CaseInsensitive(start, text, std::strlen(text)) : start;
}

const Symbol Symbol::EmptySymbol;

Symbol::Symbol(const char* text) : mCrc64(CRC64_CaseInsensitive(0, text)) {}

Symbol::Symbol(const String& text) : mCrc64(CRC64_CaseInsensitive(0, text.c_str())) {}

Symbol& Symbol::Concat(const char* text)
{
    mCrc64 = CRC64_CaseInsensitive(mCrc64, text);
    return *this;
}

const DebugString& Symbol::GetToolString() const
{
    static const DebugString sEmpty;
    return sEmpty;
}
