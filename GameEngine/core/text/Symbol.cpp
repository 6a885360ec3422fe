#include "core/text/Symbol.h"

#include "core/text/DebugString.h"
#include "core/text/String.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t kPoly = 0x42F0E1EBA9EA3693ull;

constexpr int kSlices = 16;

constexpr uint64_t Swap(uint64_t v) { return __builtin_bswap64(v); }

// Slicing tables kept byte-swapped. With t[k][i] the MSB-first CRC of byte i followed by k zero
// bytes, entry [k][i] here is t[k][i] with its bytes reversed: the loop then carries the CRC
// byte-reversed (g), which lines up with little-endian loads, so no word needs swapping and the
// text's k-th byte of a 16-byte step indexes table 15 - k.
constexpr std::array<std::array<uint64_t, 256>, kSlices> MakeTables()
{
    std::array<std::array<uint64_t, 256>, kSlices> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint64_t c = uint64_t(i) << 56;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000000000000000ull) ? (c << 1) ^ kPoly : (c << 1);
        t[0][i] = c;
    }
    for (int k = 1; k < kSlices; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 56];
    for (auto& table : t)
        for (uint64_t& v : table)
            v = Swap(v);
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

inline uint64_t LoadWord(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Sixteen folded text bytes as two little-endian words.
inline void LoadFolded16(const uint8_t* p, uint64_t& lo, uint64_t& hi)
{
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compares: bytes 0x80-0xFF are negative, so they never fall in 'A'..'Z'.
    const __m128i upper =
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('Z' + 1)));
    const __m128i folded = _mm_or_si128(x, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    lo = uint64_t(_mm_cvtsi128_si64(folded));
    hi = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(folded, folded)));
#else
    lo = FoldWord(LoadWord(p));
    hi = FoldWord(LoadWord(p + 8));
#endif
}

inline uint64_t ByteAt(uint64_t w, int k) { return (w >> (8 * k)) & 0xFF; }

}  // namespace

uint64_t CRC64_CaseInsensitive(uint64_t h, const char* text, size_t length)
{
    static_assert(std::endian::native == std::endian::little, "the word loop assumes little-endian loads");
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const auto& t = kTables;
    uint64_t g = Swap(h);
    // Sixteen bytes a step keeps the chain through g to one table load and an xor tree.
    while (length >= 16) {
        uint64_t a, b;
        LoadFolded16(p, a, b);
        a ^= g;
        g = t[15][ByteAt(a, 0)] ^ t[14][ByteAt(a, 1)] ^ t[13][ByteAt(a, 2)] ^ t[12][ByteAt(a, 3)] ^
            t[11][ByteAt(a, 4)] ^ t[10][ByteAt(a, 5)] ^ t[9][ByteAt(a, 6)] ^ t[8][ByteAt(a, 7)] ^ t[7][ByteAt(b, 0)] ^
            t[6][ByteAt(b, 1)] ^ t[5][ByteAt(b, 2)] ^ t[4][ByteAt(b, 3)] ^ t[3][ByteAt(b, 4)] ^ t[2][ByteAt(b, 5)] ^
            t[1][ByteAt(b, 6)] ^ t[0][ByteAt(b, 7)];
        p += 16;
        length -= 16;
    }
    if (length >= 8) {
        const uint64_t a = g ^ FoldWord(LoadWord(p));
        g = t[7][ByteAt(a, 0)] ^ t[6][ByteAt(a, 1)] ^ t[5][ByteAt(a, 2)] ^ t[4][ByteAt(a, 3)] ^ t[3][ByteAt(a, 4)] ^
            t[2][ByteAt(a, 5)] ^ t[1][ByteAt(a, 6)] ^ t[0][ByteAt(a, 7)];
        p += 8;
        length -= 8;
    }
    // Byte steps in reversed form: h << 8 becomes g >> 8, h's top byte g's low byte.
    while (length--)
        g = (g >> 8) ^ t[0][(g & 0xFF) ^ FoldByte(*p++)];
    return Swap(g);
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
