#include "walking/StoredDirections.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <memory>

namespace {

// Cubes 1/128 wide, far wider than twice the tolerance of the walk boxes' directions (1e-3), so
// that the entries within a tolerance of a point lie in at most two cubes along each axis, which
// the point's place in its cube tells. Cube edges lie 3/8 of a cube off the multiples of its
// width, so that the round coordinates of a flat floor's directions (0 and 1) sit clear of an edge
// and are filed once.
constexpr double kPerCube = 128.0;
constexpr double kOffset = 256.375;  // coordinates within 1.5 of zero give cubes 64 to 448
constexpr float kLargestCoordinate = 1.5f;
constexpr int kAxisBits = 9;
constexpr int kStep[3] = {1, 1 << kAxisBits, 1 << (2 * kAxisBits)};
// A filing: its cube's key (27 bits) from bit 32, whether the cube is the entry's own at bit 31,
// the entry's index below.
constexpr int kKeyShift = 32;
constexpr uint64_t kOwnCube = uint64_t(1) << 31;
constexpr uint64_t kIndexMask = kOwnCube - 1;
// An entry's place while the table is built: its cube's key as in a filing, its sides below.
constexpr uint64_t kSidesMask = 63;
constexpr int kMostEntries = 1 << 28;
// A bucket with more filings than this is not a rebuild's (whose entries lie a tolerance apart, a
// hundred to a cube at most): the table is not used.
constexpr uint32_t kMostInBucket = 256;

// Equal to the bit (a plain comparison of floats would take -0 for 0).
static_assert(sizeof(Vector3) == 3 * sizeof(uint32_t));
inline bool SameBits(const Vector3& a, const Vector3& b)
{
    uint64_t xy[2];
    uint32_t z[2];
    std::memcpy(&xy[0], &a, 8);
    std::memcpy(&xy[1], &b, 8);
    std::memcpy(&z[0], reinterpret_cast<const char*>(&a) + 8, 4);
    std::memcpy(&z[1], reinterpret_cast<const char*>(&b) + 8, 4);
    return ((xy[0] ^ xy[1]) | uint64_t(z[0] ^ z[1])) == 0;
}

int Index(uint64_t filing) { return int(filing & kIndexMask); }
uint32_t CubeOf(uint64_t filing) { return uint32_t(filing >> kKeyShift); }
uint32_t Hash(uint32_t cube, unsigned shift) { return (cube * 0x9E3779B1u) >> shift; }

// A coordinate in 1/4096ths of a cube from the corner of cube 0: exact but for the last of the
// float's 24 bits, a sixteenth of a 1/4096th at most. Worked out for the three axes at once (a
// fourth lane of zero), as int(c * kFinePerUnit + kFineOffset) per axis in single precision.
constexpr float kFinePerUnit = float(kPerCube * 4096.0);
constexpr float kFineOffset = float(kOffset * 4096.0);

// The point's coordinates in 1/4096ths of a cube, x to z in the first three lanes; false when the
// point is not within kLargestCoordinate of zero (or not finite), and then no lane is meaningful.
inline bool Fine(const Vector3& v, __m128i& fine)
{
    const __m128 c = _mm_set_ps(0.0f, v.z, v.y, v.x);
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), c);
    if (_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(kLargestCoordinate))) != 0xF)
        return false;
    fine = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(kFinePerUnit)), _mm_set1_ps(kFineOffset)));
    return true;
}

inline uint32_t KeyOf(__m128i fine)
{
    const __m128i cube = _mm_srli_epi32(fine, 12);
    return uint32_t(_mm_cvtsi128_si32(cube)) * uint32_t(kStep[0]) +
           uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(cube, 1))) * uint32_t(kStep[1]) +
           uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(cube, 2))) * uint32_t(kStep[2]);
}

// The point's cube key; false when the point is not within kLargestCoordinate of zero.
inline bool CubeKey(const Vector3& v, uint32_t& key)
{
    __m128i fine;
    if (!Fine(v, fine))
        return false;
    key = KeyOf(fine);
    return true;
}

// Bits 0, 1 and 2 moved to bits 0, 2 and 4.
constexpr unsigned char kSpread[8] = {0, 1, 4, 5, 16, 17, 20, 21};

// The cubes within `reach` (in 1/4096ths of a cube, rounded up, plus one for the rounding of the
// coordinate; below half a cube) of the point: its key, and which neighbours per axis (bit 2a: the
// one below; bit 2a + 1: the one above). False as CubeKey.
inline bool Place(const Vector3& v, int reach, uint32_t& key, unsigned& sides)
{
    __m128i fine;
    if (!Fine(v, fine))
        return false;
    key = KeyOf(fine);
    const __m128i within = _mm_and_si128(fine, _mm_set1_epi32(4095));
    const unsigned below = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(within, _mm_set1_epi32(reach)))));
    const unsigned above =
        unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(within, _mm_set1_epi32(4095 - reach)))));
    sides = unsigned(kSpread[below & 7]) | unsigned(kSpread[above & 7]) << 1;
    return true;
}

// Per combination of sides, the cubes within reach as steps from the own cube (first), and their
// number: what a filing adds to its entry's own cube's filing.
struct Neighbours {
    uint64_t mAdd[64][8];
    int mCount[64];
    constexpr Neighbours() : mAdd(), mCount()
    {
        for (unsigned sides = 0; sides < 64; ++sides) {
            mAdd[sides][0] = kOwnCube;
            mCount[sides] = 1;
            // A reach below half a cube never has both neighbours along an axis.
            if (sides & (sides >> 1) & 0x15)
                continue;
            int n = 0;
            for (int dz = -int(sides >> 4 & 1); dz <= int(sides >> 5 & 1); ++dz)
                for (int dy = -int(sides >> 2 & 1); dy <= int(sides >> 3 & 1); ++dy)
                    for (int dx = -int(sides & 1); dx <= int(sides >> 1 & 1); ++dx) {
                        if ((dx | dy | dz) == 0)
                            continue;
                        const int64_t step = dx * kStep[0] + dy * kStep[1] + dz * kStep[2];
                        mAdd[sides][++n] = uint64_t(step * (int64_t(1) << kKeyShift));
                    }
            mCount[sides] = n + 1;
        }
    }
};
constexpr Neighbours kNeighbours;

}  // namespace

bool StoredDirections::Build(const Vector3* table, int count, float toleranceSquared, bool listAtOnce)
{
    mpPoints = nullptr;
    mCount = 0;
    mNear.clear();
    // A match differs by less than the tolerance in every axis, give or take the rounding of the
    // difference: one percent covers it.
    const double tolerance = std::sqrt(double(toleranceSquared)) * 1.01 * kPerCube;
    if (count <= 0 || count > kMostEntries || !(tolerance < 0.45))
        return false;
    mReach = int(std::ceil(tolerance * 4096.0)) + 1;
    mToleranceSquared = toleranceSquared;

    // Each entry's own cube and the sides on which its neighbours within reach lie; its filings
    // follow from those, so they are made twice (to count, then to place) rather than stored.
    std::unique_ptr<uint64_t[]> places(new uint64_t[size_t(count)]);
    size_t made = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t key;
        unsigned sides;
        if (!Place(table[i], mReach, key, sides))
            return false;
        places[size_t(i)] = uint64_t(key) << kKeyShift | uint64_t(sides);
        made += size_t(kNeighbours.mCount[sides]);
    }

    // Filed in buckets of a hash of their cube, one to two filings a bucket (fewer buckets, less
    // room in the cache), by one counting pass: each bucket counted at its own place and summed
    // into where it ends, then the filings placed from the last, so that a bucket holds them in
    // index order and its place ends at its start.
    const unsigned bits = unsigned(std::max(4, int(std::bit_width(made)) - 1));
    mHashShift = 32 - bits;
    const size_t buckets = size_t(1) << bits;
    mStart.assign(buckets + 1, 0);
    for (size_t i = 0; i < size_t(count); ++i) {
        const uint64_t own = places[i] & ~uint64_t(kSidesMask);
        const unsigned sides = unsigned(places[i] & kSidesMask);
        for (int k = 0; k < kNeighbours.mCount[sides]; ++k)
            ++mStart[Hash(CubeOf(own + kNeighbours.mAdd[sides][k]), mHashShift)];
    }
    uint32_t end = 0;
    for (size_t b = 0; b < buckets; ++b) {
        if (mStart[b] > kMostInBucket)
            return false;
        end += mStart[b];
        mStart[b] = end;
    }
    mStart[buckets] = end;
    mFilings.reset(new uint64_t[made]);
    for (size_t i = size_t(count); i-- > 0;) {
        const uint64_t own = (places[i] & ~uint64_t(kSidesMask)) | uint64_t(i);
        const unsigned sides = unsigned(places[i] & kSidesMask);
        for (int k = kNeighbours.mCount[sides]; k-- > 0;) {
            const uint64_t filing = own + kNeighbours.mAdd[sides][k];
            mFilings[--mStart[Hash(CubeOf(filing), mHashShift)]] = filing;
        }
    }
    places.reset();
    mpPoints = table;

    // An entry matched by an earlier one has it among the filings before its own under its cube.
    // The near entries of every entry are listed in the same pass when asked.
    mState.assign(size_t(count), kClean);
    const float nearSquared = 6.25f * toleranceSquared;
    std::vector<std::pair<int, int>> pairs;
    for (size_t b = 0; b < buckets; ++b) {
        const uint32_t first = mStart[b], last = mStart[b + 1];
        if (last - first < 2)
            continue;
        for (uint32_t f = first + 1; f < last; ++f) {
            const bool own = mFilings[f] & kOwnCube;
            if (!own && !listAtOnce)
                continue;
            const int i = Index(mFilings[f]);
            const uint32_t cube = CubeOf(mFilings[f]);
            // Most filings share their bucket with other cubes only: the entry is read once one
            // shares its cube.
            uint32_t e = first;
            while (e < f && CubeOf(mFilings[e]) != cube)
                ++e;
            if (e == f)
                continue;
            const Vector3 p = mpPoints[i];
            for (; e < f; ++e) {
                if (CubeOf(mFilings[e]) != cube)
                    continue;
                const int j = Index(mFilings[e]);
                const float apart = (mpPoints[j] - p).LengthSquared();
                if (own && apart < mToleranceSquared)
                    mState[size_t(i)] &= ~kClean;
                if (listAtOnce && apart < nearSquared)
                    pairs.emplace_back(i, j);
            }
        }
    }
    // Each entry's list is read only once it is marked listed: the bounds need no start value.
    mNearFirst.reset(new uint32_t[size_t(count)]);
    mNearEnd.reset(new uint32_t[size_t(count)]);
    if (listAtOnce) {
        // Counted per entry, then placed from the last pair, so that each entry's end is known.
        std::fill(mNearEnd.get(), mNearEnd.get() + count, 0);
        for (const auto& pair : pairs)
            ++mNearEnd[size_t(pair.first)];
        uint32_t listed = 0;
        for (size_t i = 0; i < size_t(count); ++i) {
            mNearFirst[i] = listed;
            listed += mNearEnd[i];
            mNearEnd[i] = mNearFirst[i];
            mState[i] |= kListed;
        }
        mNear.resize(pairs.size());
        for (const auto& pair : pairs)
            mNear[mNearEnd[size_t(pair.first)]++] = pair.second;
    }
    mCount = count;
    return true;
}

int StoredDirections::Search(const Vector3& dir, int size) const
{
    uint32_t cube;
    if (!CubeKey(dir, cube))
        return kDiverged;
    const uint32_t b = Hash(cube, mHashShift);
    for (uint32_t f = mStart[b]; f < mStart[b + 1] && Index(mFilings[f]) < size; ++f)
        if (CubeOf(mFilings[f]) == cube && Matches(Index(mFilings[f]), dir))
            return Index(mFilings[f]);
    return -1;
}

// An earlier entry matching a direction that `entry` matches is filed under the direction's cube,
// where `entry` is filed too: among the filings before `entry`'s under one of its cubes. Of those,
// only the ones within two tolerances of `entry` (two and a half, for the rounding) can.
void StoredDirections::ListNear(int entry)
{
    const Vector3 p = mpPoints[entry];
    const float nearSquared = 6.25f * mToleranceSquared;
    uint32_t key = 0;
    unsigned sides = 0;
    Place(p, mReach, key, sides);  // every entry was placed when the table was built
    mNearFirst[size_t(entry)] = uint32_t(mNear.size());
    for (int k = 0; k < kNeighbours.mCount[sides]; ++k) {
        const uint32_t cube = CubeOf((uint64_t(key) << kKeyShift) + kNeighbours.mAdd[sides][k]);
        const uint32_t b = Hash(cube, mHashShift);
        for (uint32_t f = mStart[b]; f < mStart[b + 1] && Index(mFilings[f]) < entry; ++f) {
            const int j = Index(mFilings[f]);
            if (CubeOf(mFilings[f]) == cube && (mpPoints[j] - p).LengthSquared() < nearSquared)
                mNear.push_back(j);
        }
    }
    mNearEnd[size_t(entry)] = uint32_t(mNear.size());
    mState[size_t(entry)] |= kListed;
}

inline bool StoredDirections::EarlierMatch(int entry, const Vector3& dir)
{
    if (!(mState[size_t(entry)] & kListed))
        ListNear(entry);
    for (uint32_t n = mNearFirst[size_t(entry)]; n < mNearEnd[size_t(entry)]; ++n)
        if (Matches(mNear[n], dir))
            return true;
    return false;
}

bool StoredDirections::IsNext(const Vector3& dir, int size) const
{
    return size < mCount && SameBits(mpPoints[size], dir);
}

[[gnu::always_inline]] inline int StoredDirections::FindOne(const Vector3& dir, int hint, int size)
{
    // Entries are appended only while they are the table's next, so size <= mCount.
    if (unsigned(hint) < unsigned(size)) {
        // The entry itself: it matched nothing before it when it was appended.
        if (SameBits(mpPoints[hint], dir))
            return hint;
        if (Matches(hint, dir) && !EarlierMatch(hint, dir))
            return hint;
    } else if (hint == size && IsNext(dir, size) && (mState[size_t(size)] & kClean)) {
        // The entry itself, which no earlier entry matches.
        return -1;
    }
    const int found = Search(dir, size);
    if (found != -1)
        return found;
    return IsNext(dir, size) ? -1 : kDiverged;
}

int StoredDirections::Find(const Vector3& dir, int hint, int size)
{
    if (mCount == 0 || size > mCount)
        return kDiverged;
    return FindOne(dir, hint, size);
}

size_t StoredDirections::FindRun(const Vector3* dirs, int* hints, size_t n, int& size)
{
    if (mCount == 0 || size > mCount)
        return 0;
    for (size_t q = 0; q < n; ++q) {
        const int found = FindOne(dirs[q], hints[q], size);
        if (found == kDiverged)
            return q;
        hints[q] = found >= 0 ? found : size++;
    }
    return n;
}
