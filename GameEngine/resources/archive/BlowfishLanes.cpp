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

#else

int WidestLanes() { return 1; }
unsigned Crypt16(const uint32_t*, const uint32_t (*)[256], unsigned char*, unsigned) { return 0; }
unsigned Crypt8(const uint32_t*, const uint32_t (*)[256], unsigned char*, unsigned) { return 0; }

#endif

}  // namespace BlowfishLanes
