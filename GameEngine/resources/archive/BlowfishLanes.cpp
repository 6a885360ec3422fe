#include "resources/archive/BlowfishLanes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZQ_BLOWFISH_LANES 1
#include <immintrin.h>
#endif

#if ZQ_BLOWFISH_LANES && !defined(__clang__)
// g++ 12's wide intrinsics start from a register it calls uninitialised (every lane is written).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace BlowfishLanes {

#if ZQ_BLOWFISH_LANES

int WidestLanes()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
        return 64;
    if (__builtin_cpu_supports("avx512f"))
        return 16;
    if (__builtin_cpu_supports("avx2"))
        return 8;
    return 1;
}

namespace {

// Four groups of blocks in flight: each group's rounds are a chain of gathers that wait on
// memory, and four chains keep the load units busy.
constexpr int kGroups = 4;

__attribute__((target("avx512f"), always_inline)) inline __m512i F16(__m512i x, const uint32_t (*s)[256])
{
    const __m512i byte = _mm512_set1_epi32(255);
    const __m512i a = _mm512_i32gather_epi32(_mm512_srli_epi32(x, 24), s[0], 4);
    const __m512i b = _mm512_i32gather_epi32(_mm512_and_si512(_mm512_srli_epi32(x, 16), byte), s[1], 4);
    const __m512i c = _mm512_i32gather_epi32(_mm512_and_si512(_mm512_srli_epi32(x, 8), byte), s[2], 4);
    const __m512i d = _mm512_i32gather_epi32(_mm512_and_si512(x, byte), s[3], 4);
    return _mm512_add_epi32(_mm512_xor_si512(_mm512_add_epi32(a, b), c), d);
}

__attribute__((target("avx2"), always_inline)) inline __m256i F8(__m256i x, const uint32_t (*s)[256])
{
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i a = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s[0]), _mm256_srli_epi32(x, 24), 4);
    const __m256i b =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(s[1]), _mm256_and_si256(_mm256_srli_epi32(x, 16), byte), 4);
    const __m256i c =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(s[2]), _mm256_and_si256(_mm256_srli_epi32(x, 8), byte), 4);
    const __m256i d = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s[3]), _mm256_and_si256(x, byte), 4);
    return _mm256_add_epi32(_mm256_xor_si256(_mm256_add_epi32(a, b), c), d);
}

// 64 lanes: the blocks' halves are cut into planes of bytes (a register holds byte j of the
// same half of 64 blocks), and each S-box is kept as four 256-byte planes, byte j of its entries.
// A byte permute looks 64 indexes up in a 64-byte table in one step, so one plane of a lookup
// is four permutes, each merged where the index's top two bits pick its quarter. The sums of F
// run on the planes with their carries. The 16-lane rounds wait on the load units, one load
// per lane for each gather; this way takes about half their time.

#define ZQ_LANES64 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define ZQ_LANES64_INLINE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

struct BoxPlanes {
    alignas(64) uint8_t mPlane[4][4][256];  // [S-box][byte of the entry, low first][index]
};

// Which 64-entry quarter of a plane each index falls in (the first needs no mask).
struct Quarters {
    __mmask64 mSecond, mThird, mFourth;
};

ZQ_LANES64_INLINE Quarters QuartersOf(__m512i index)
{
    const __mmask64 bit6 = _mm512_test_epi8_mask(index, _mm512_set1_epi8(0x40));
    const __mmask64 bit7 = _mm512_movepi8_mask(index);
    return Quarters{_kandn_mask64(bit7, bit6), _kandn_mask64(bit6, bit7), _kand_mask64(bit6, bit7)};
}

ZQ_LANES64_INLINE __m512i LookUp(const uint8_t* plane, __m512i index, const Quarters& q)
{
    __m512i r = _mm512_permutexvar_epi8(index, _mm512_load_si512(plane));
    r = _mm512_mask_permutexvar_epi8(r, q.mSecond, index, _mm512_load_si512(plane + 64));
    r = _mm512_mask_permutexvar_epi8(r, q.mThird, index, _mm512_load_si512(plane + 128));
    return _mm512_mask_permutexvar_epi8(r, q.mFourth, index, _mm512_load_si512(plane + 192));
}

// a += b on words cut into byte planes, low first: each plane's carry goes into the next.
ZQ_LANES64_INLINE void AddPlanes(__m512i& a0, __m512i& a1, __m512i& a2, __m512i& a3, __m512i b0, __m512i b1, __m512i b2,
                                 __m512i b3)
{
    const __m512i minusOne = _mm512_set1_epi8(-1);
    const __m512i s0 = _mm512_add_epi8(a0, b0);
    __mmask64 carry = _mm512_cmplt_epu8_mask(s0, a0);
    a0 = s0;
    __m512i s1 = _mm512_add_epi8(a1, b1);
    const __mmask64 over1 = _mm512_cmplt_epu8_mask(s1, a1);
    s1 = _mm512_mask_sub_epi8(s1, carry, s1, minusOne);
    carry = _kor_mask64(over1, _mm512_mask_testn_epi8_mask(carry, s1, s1));  // a carry in that wrapped to 0
    a1 = s1;
    __m512i s2 = _mm512_add_epi8(a2, b2);
    const __mmask64 over2 = _mm512_cmplt_epu8_mask(s2, a2);
    s2 = _mm512_mask_sub_epi8(s2, carry, s2, minusOne);
    carry = _kor_mask64(over2, _mm512_mask_testn_epi8_mask(carry, s2, s2));
    a2 = s2;
    const __m512i s3 = _mm512_add_epi8(a3, b3);
    a3 = _mm512_mask_sub_epi8(s3, carry, s3, minusOne);
}

// y ^= F(x) ^ p, with p's bytes each spread over a 32-bit word.
ZQ_LANES64_INLINE void FeistelPlanes(const BoxPlanes& boxes, __m512i x0, __m512i x1, __m512i x2, __m512i x3,
                                     __m512i& y0, __m512i& y1, __m512i& y2, __m512i& y3, const uint32_t* p)
{
    // Read the planes through a pointer the compiler cannot follow, so it loads each where it
    // is used rather than holding all 64 registers' worth of them across the rounds.
    const BoxPlanes* at = &boxes;
    __asm__("" : "+r"(at));
    const BoxPlanes& t = *at;
    Quarters q = QuartersOf(x3);
    __m512i a0 = LookUp(t.mPlane[0][0], x3, q), a1 = LookUp(t.mPlane[0][1], x3, q);
    __m512i a2 = LookUp(t.mPlane[0][2], x3, q), a3 = LookUp(t.mPlane[0][3], x3, q);
    q = QuartersOf(x2);
    AddPlanes(a0, a1, a2, a3, LookUp(t.mPlane[1][0], x2, q), LookUp(t.mPlane[1][1], x2, q),
              LookUp(t.mPlane[1][2], x2, q), LookUp(t.mPlane[1][3], x2, q));
    q = QuartersOf(x1);
    a0 = _mm512_xor_si512(a0, LookUp(t.mPlane[2][0], x1, q));
    a1 = _mm512_xor_si512(a1, LookUp(t.mPlane[2][1], x1, q));
    a2 = _mm512_xor_si512(a2, LookUp(t.mPlane[2][2], x1, q));
    a3 = _mm512_xor_si512(a3, LookUp(t.mPlane[2][3], x1, q));
    q = QuartersOf(x0);
    AddPlanes(a0, a1, a2, a3, LookUp(t.mPlane[3][0], x0, q), LookUp(t.mPlane[3][1], x0, q),
              LookUp(t.mPlane[3][2], x0, q), LookUp(t.mPlane[3][3], x0, q));
    y0 = _mm512_ternarylogic_epi32(y0, a0, _mm512_set1_epi32(static_cast<int>(p[0])), 0x96);
    y1 = _mm512_ternarylogic_epi32(y1, a1, _mm512_set1_epi32(static_cast<int>(p[1])), 0x96);
    y2 = _mm512_ternarylogic_epi32(y2, a2, _mm512_set1_epi32(static_cast<int>(p[2])), 0x96);
    y3 = _mm512_ternarylogic_epi32(y3, a3, _mm512_set1_epi32(static_cast<int>(p[3])), 0x96);
}

// Transposes eight registers seen as 8 x 8 matrices of 64-bit words.
ZQ_LANES64_INLINE void Transpose8x8(__m512i* v)
{
    __m512i t[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm512_unpacklo_epi64(v[i], v[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi64(v[i], v[i + 1]);
    }
    const __m512i pairsLow = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i pairsHigh = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    __m512i u[8];
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
        u[k] = _mm512_permutex2var_epi64(t[k], pairsLow, t[2 + k]);
        u[2 + k] = _mm512_permutex2var_epi64(t[k], pairsHigh, t[2 + k]);
        u[4 + k] = _mm512_permutex2var_epi64(t[4 + k], pairsLow, t[6 + k]);
        u[6 + k] = _mm512_permutex2var_epi64(t[4 + k], pairsHigh, t[6 + k]);
    }
    const __m512i halvesLow = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11);
    const __m512i halvesHigh = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm512_permutex2var_epi64(u[k], halvesLow, u[4 + k]);
        v[4 + k] = _mm512_permutex2var_epi64(u[k], halvesHigh, u[4 + k]);
    }
}

// Byte j of the eight blocks in a 64-byte piece into its 64-bit word j, and back again (the
// order is its own inverse).
alignas(64) const uint8_t kBytesByPosition[64] = {0, 8,  16, 24, 32, 40, 48, 56, 1, 9,  17, 25, 33, 41, 49, 57,
                                                  2, 10, 18, 26, 34, 42, 50, 58, 3, 11, 19, 27, 35, 43, 51, 59,
                                                  4, 12, 20, 28, 36, 44, 52, 60, 5, 13, 21, 29, 37, 45, 53, 61,
                                                  6, 14, 22, 30, 38, 46, 54, 62, 7, 15, 23, 31, 39, 47, 55, 63};
// Sixteen 32-bit words' bytes into four runs of 16, the low bytes first.
alignas(64) const uint8_t kWordBytesApart[64] = {0, 4, 8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60,
                                                 1, 5, 9,  13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61,
                                                 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62,
                                                 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63};

}  // namespace

__attribute__((target("avx512f"))) unsigned Crypt16(const uint32_t* p, const uint32_t (*s)[256], unsigned char* buffer,
                                                    unsigned length)
{
    // 16 blocks are 128 bytes: the left halves are the even words, the right halves the odd ones.
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    constexpr unsigned kStep = 128 * kGroups;
    unsigned off = 0;
    for (; off + kStep <= length; off += kStep) {
        __m512i l[kGroups], r[kGroups];
        for (int g = 0; g < kGroups; ++g) {
            const __m512i a = _mm512_loadu_si512(buffer + off + 128 * g);
            const __m512i b = _mm512_loadu_si512(buffer + off + 128 * g + 64);
            l[g] = _mm512_permutex2var_epi32(a, even, b);
            r[g] = _mm512_permutex2var_epi32(a, odd, b);
        }
        for (int i = 0; i < 16; i += 2) {
            const __m512i p0 = _mm512_set1_epi32(static_cast<int>(p[i]));
            const __m512i p1 = _mm512_set1_epi32(static_cast<int>(p[i + 1]));
            for (int g = 0; g < kGroups; ++g) {
                l[g] = _mm512_xor_si512(l[g], p0);
                r[g] = _mm512_xor_si512(r[g], _mm512_xor_si512(F16(l[g], s), p1));
            }
            for (int g = 0; g < kGroups; ++g)
                l[g] = _mm512_xor_si512(l[g], F16(r[g], s));
        }
        const __m512i p16 = _mm512_set1_epi32(static_cast<int>(p[16]));
        const __m512i p17 = _mm512_set1_epi32(static_cast<int>(p[17]));
        for (int g = 0; g < kGroups; ++g) {
            const __m512i outL = _mm512_xor_si512(r[g], p17);
            const __m512i outR = _mm512_xor_si512(l[g], p16);
            _mm512_storeu_si512(buffer + off + 128 * g, _mm512_permutex2var_epi32(outL, low, outR));
            _mm512_storeu_si512(buffer + off + 128 * g + 64, _mm512_permutex2var_epi32(outL, high, outR));
        }
    }
    return off;
}

__attribute__((target("avx2"))) unsigned Crypt8(const uint32_t* p, const uint32_t (*s)[256], unsigned char* buffer,
                                                unsigned length)
{
    // 8 blocks are 64 bytes: each 32-byte half is put in order L L L L R R R R, then the halves'
    // lefts and rights are joined.
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i join = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    constexpr unsigned kStep = 64 * kGroups;
    unsigned off = 0;
    for (; off + kStep <= length; off += kStep) {
        __m256i l[kGroups], r[kGroups];
        for (int g = 0; g < kGroups; ++g) {
            unsigned char* at = buffer + off + 64 * g;
            const __m256i a =
                _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), split);
            const __m256i b =
                _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), split);
            l[g] = _mm256_permute2x128_si256(a, b, 0x20);
            r[g] = _mm256_permute2x128_si256(a, b, 0x31);
        }
        for (int i = 0; i < 16; i += 2) {
            const __m256i p0 = _mm256_set1_epi32(static_cast<int>(p[i]));
            const __m256i p1 = _mm256_set1_epi32(static_cast<int>(p[i + 1]));
            for (int g = 0; g < kGroups; ++g) {
                l[g] = _mm256_xor_si256(l[g], p0);
                r[g] = _mm256_xor_si256(r[g], _mm256_xor_si256(F8(l[g], s), p1));
            }
            for (int g = 0; g < kGroups; ++g)
                l[g] = _mm256_xor_si256(l[g], F8(r[g], s));
        }
        const __m256i p16 = _mm256_set1_epi32(static_cast<int>(p[16]));
        const __m256i p17 = _mm256_set1_epi32(static_cast<int>(p[17]));
        for (int g = 0; g < kGroups; ++g) {
            const __m256i outL = _mm256_xor_si256(r[g], p17);
            const __m256i outR = _mm256_xor_si256(l[g], p16);
            unsigned char* at = buffer + off + 64 * g;
            const __m256i a = _mm256_permute2x128_si256(outL, outR, 0x20);
            const __m256i b = _mm256_permute2x128_si256(outL, outR, 0x31);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_permutevar8x32_epi32(a, join));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), _mm256_permutevar8x32_epi32(b, join));
        }
    }
    return off;
}

ZQ_LANES64 unsigned Crypt64(const uint32_t* p, const uint32_t (*s)[256], unsigned char* buffer, unsigned length)
{
    constexpr unsigned kStep = 64 * 8;
    if (length < kStep)
        return 0;
    BoxPlanes boxes;
    const __m512i apart = _mm512_load_si512(kWordBytesApart);
    for (int box = 0; box < 4; ++box)
        for (int i = 0; i < 256; i += 16) {
            const __m512i w = _mm512_permutexvar_epi8(apart, _mm512_loadu_si512(s[box] + i));
            _mm_store_si128(reinterpret_cast<__m128i*>(&boxes.mPlane[box][0][i]), _mm512_castsi512_si128(w));
            _mm_store_si128(reinterpret_cast<__m128i*>(&boxes.mPlane[box][1][i]), _mm512_extracti32x4_epi32(w, 1));
            _mm_store_si128(reinterpret_cast<__m128i*>(&boxes.mPlane[box][2][i]), _mm512_extracti32x4_epi32(w, 2));
            _mm_store_si128(reinterpret_cast<__m128i*>(&boxes.mPlane[box][3][i]), _mm512_extracti32x4_epi32(w, 3));
        }
    uint32_t pBytes[18][4];  // each byte of each P entry, four times over
    for (int i = 0; i < 18; ++i)
        for (int j = 0; j < 4; ++j)
            pBytes[i][j] = 0x01010101u * ((p[i] >> (8 * j)) & 255);
    static const uint32_t kNoP[4] = {0, 0, 0, 0};

    // 64 blocks a step: after the byte sort and the transpose, register j holds byte j of the
    // blocks' left halves (j < 4) or of their right halves, block k in byte k.
    const __m512i byPosition = _mm512_load_si512(kBytesByPosition);
    unsigned off = 0;
    for (; off + kStep <= length; off += kStep) {
        __m512i v[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            v[k] = _mm512_permutexvar_epi8(byPosition, _mm512_loadu_si512(buffer + off + 64 * k));
        Transpose8x8(v);
        __m512i l0 = v[0], l1 = v[1], l2 = v[2], l3 = v[3];
        __m512i r0 = v[4], r1 = v[5], r2 = v[6], r3 = v[7];
        for (int i = 0; i < 16; i += 2) {
            l0 = _mm512_xor_si512(l0, _mm512_set1_epi32(static_cast<int>(pBytes[i][0])));
            l1 = _mm512_xor_si512(l1, _mm512_set1_epi32(static_cast<int>(pBytes[i][1])));
            l2 = _mm512_xor_si512(l2, _mm512_set1_epi32(static_cast<int>(pBytes[i][2])));
            l3 = _mm512_xor_si512(l3, _mm512_set1_epi32(static_cast<int>(pBytes[i][3])));
            FeistelPlanes(boxes, l0, l1, l2, l3, r0, r1, r2, r3, pBytes[i + 1]);
            FeistelPlanes(boxes, r0, r1, r2, r3, l0, l1, l2, l3, kNoP);
        }
        // The halves swap on the way out, whitened by the last two entries.
        v[0] = _mm512_xor_si512(r0, _mm512_set1_epi32(static_cast<int>(pBytes[17][0])));
        v[1] = _mm512_xor_si512(r1, _mm512_set1_epi32(static_cast<int>(pBytes[17][1])));
        v[2] = _mm512_xor_si512(r2, _mm512_set1_epi32(static_cast<int>(pBytes[17][2])));
        v[3] = _mm512_xor_si512(r3, _mm512_set1_epi32(static_cast<int>(pBytes[17][3])));
        v[4] = _mm512_xor_si512(l0, _mm512_set1_epi32(static_cast<int>(pBytes[16][0])));
        v[5] = _mm512_xor_si512(l1, _mm512_set1_epi32(static_cast<int>(pBytes[16][1])));
        v[6] = _mm512_xor_si512(l2, _mm512_set1_epi32(static_cast<int>(pBytes[16][2])));
        v[7] = _mm512_xor_si512(l3, _mm512_set1_epi32(static_cast<int>(pBytes[16][3])));
        Transpose8x8(v);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            _mm512_storeu_si512(buffer + off + 64 * k, _mm512_permutexvar_epi8(byPosition, v[k]));
    }
    return off;
}

#else

int WidestLanes() { return 1; }
unsigned Crypt16(const uint32_t*, const uint32_t (*)[256], unsigned char*, unsigned) { return 0; }
unsigned Crypt8(const uint32_t*, const uint32_t (*)[256], unsigned char*, unsigned) { return 0; }
unsigned Crypt64(const uint32_t*, const uint32_t (*)[256], unsigned char*, unsigned) { return 0; }

#endif

}  // namespace BlowfishLanes
