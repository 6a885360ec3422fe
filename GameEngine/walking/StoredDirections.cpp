#include "walking/StoredDirections.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Cubes 1/128 wide: more than twice two and a half tolerances of the walk boxes' directions
// (2.5e-3), so that the entries that close to a point lie in at most two cubes along each axis,
// which the point's place in its cube tells.
constexpr double kPerCube = 128.0;
constexpr int kAxisBits = 9;
constexpr int kAxisOffset = 256;  // coordinates within 1.5 of zero give cubes 64 to 448
constexpr float kLargestCoordinate = 1.5f;
constexpr int kIndexBits = 31;
constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;

constexpr uint64_t Key(uint64_t x, uint64_t y, uint64_t z) { return (x << (2 * kAxisBits)) | (y << kAxisBits) | z; }

// The floor of a value within a few hundred of zero, without a call into the maths library.
int64_t Floor(double scaled)
{
    const int64_t whole = int64_t(scaled);
    return whole - int64_t(double(whole) > scaled);
}

// Per axis, whether the cube below (bit 2a) or above (bit 2a + 1) lies within `reach` of the point.
enum : unsigned { kBelowX = 1, kAboveX = 2, kBelowY = 4, kAboveY = 8, kBelowZ = 16, kAboveZ = 32 };

// The point's cube key and the neighbours within `reach` (in cubes, below a half); false when the
// point is not within kLargestCoordinate of zero.
inline bool Place(const Vector3& v, double reach, uint64_t& key, unsigned& bits)
{
    const float c[3] = {v.x, v.y, v.z};
    uint64_t cube[3];
    bits = 0;
    for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(c[a]) <= kLargestCoordinate))
            return false;
        const double scaled = double(c[a]) * kPerCube;
        const int64_t whole = Floor(scaled);
        const double fraction = scaled - double(whole);
        cube[a] = uint64_t(whole + kAxisOffset);
        bits |= (unsigned(fraction < reach) | unsigned(fraction + reach >= 1.0) << 1) << (2 * a);
    }
    key = Key(cube[0], cube[1], cube[2]);
    return true;
}

}  // namespace

bool StoredDirections::Build(const Vector3* table, int count, float toleranceSquared)
{
    mPoints.clear();
    mSorted.clear();
    mXStart.clear();
    mNearStart.clear();
    mNear.clear();
    // The cubes must be wider than twice the reach of a neighbour.
    if (count <= 0 || uint64_t(count) > kIndexMask || !(6.25 * double(toleranceSquared) * kPerCube * kPerCube < 0.2))
        return false;
    mToleranceSquared = toleranceSquared;
    mPoints.assign(table, table + count);
    const double nearSquared = 6.25 * double(toleranceSquared);
    const double nearReach = 2.5 * std::sqrt(double(toleranceSquared)) * 1.01 * kPerCube;
    std::vector<uint64_t> keys(static_cast<size_t>(count));
    std::vector<unsigned char> reachOf(static_cast<size_t>(count));
    // Per axis, the entries per cube coordinate, counted here for the sort below.
    constexpr uint64_t kAxisMask = (uint64_t(1) << kAxisBits) - 1;
    constexpr size_t kRow = (size_t(1) << kAxisBits) + 1;
    std::vector<int> starts(3 * kRow, 0);
    for (int i = 0; i < count; ++i) {
        uint64_t key;
        unsigned bits;
        if (!Place(mPoints[size_t(i)], nearReach, key, bits)) {
            mPoints.clear();
            return false;
        }
        keys[size_t(i)] = (key << kIndexBits) | uint64_t(i);
        reachOf[size_t(i)] = static_cast<unsigned char>(bits);
        ++starts[(key & kAxisMask) + 1];
        ++starts[kRow + ((key >> kAxisBits) & kAxisMask) + 1];
        ++starts[2 * kRow + (key >> (2 * kAxisBits)) + 1];
    }
    // Sorted by cube, a cube's entries in index order: three stable passes, one per axis.
    mSorted.resize(keys.size());
    for (int pass = 0; pass < 3; ++pass) {
        const int shift = kIndexBits + pass * kAxisBits;
        int* start = starts.data() + size_t(pass) * kRow;
        for (size_t b = 1; b < kRow; ++b)
            start[b] += start[b - 1];
        if (pass == 2)
            mXStart.assign(start, start + kRow);
        for (uint64_t k : keys)
            mSorted[size_t(start[(k >> shift) & kAxisMask]++)] = k;
        keys.swap(mSorted);
    }
    mSorted.swap(keys);
    // The entries again in that order, so that the cubes' runs are read in sequence.
    std::vector<Vector3> sortedPoints(mSorted.size());
    std::vector<unsigned char> sortedReach(mSorted.size());
    for (size_t p = 0; p < mSorted.size(); ++p) {
        sortedPoints[p] = mPoints[size_t(mSorted[p] & kIndexMask)];
        sortedReach[p] = reachOf[size_t(mSorted[p] & kIndexMask)];
    }

    // Earlier neighbours: for each entry, the entries before it closer than 2.5 tolerances. Each
    // close pair is found once, from the entry that comes first in key order: in its own column of
    // cubes (same x and y) among the entries after it, and in the columns after its own (y one
    // up, or x one up) that lie within reach. The cubes within reach of an entry are, per axis,
    // its own and at most one neighbour. A cursor per column offset moves only forward, the
    // entries being in key order. A table a rebuild made holds its entries a tolerance apart, so
    // each has a few such neighbours at most; one crowded past that (a damaged file) is not used.
    const size_t mostPairs = size_t(count) * 32 + 64;
    // Each pair tested is written and kept only when close: whether it is close is no branch.
    std::vector<std::pair<int, int>> pairs(64);
    size_t pairCount = 0;
    auto test = [&](size_t p, size_t q) {
        if (pairCount == pairs.size())
            pairs.resize(pairs.size() * 2);
        const Vector3& a = sortedPoints[p];
        const Vector3& b = sortedPoints[q];
        const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, ez = double(b.z) - a.z;
        const int i = int(mSorted[p] & kIndexMask), j = int(mSorted[q] & kIndexMask);
        pairs[pairCount] = {std::max(i, j), std::min(i, j)};
        pairCount += size_t(ex * ex + ey * ey + ez * ez < nearSquared);
    };
    // The forward columns: (x, y + 1), (x + 1, y - 1), (x + 1, y), (x + 1, y + 1).
    const uint64_t kColumnOffset[4] = {Key(0, 1, 0), Key(1, 0, 0) - Key(0, 1, 0), Key(1, 0, 0), Key(1, 1, 0)};
    size_t low[4] = {};
    const size_t n = mSorted.size();
    for (size_t p = 0; p < n; ++p) {
        const uint64_t key = mSorted[p] >> kIndexBits;
        const unsigned bits = sortedReach[p];
        const bool yDown = bits & kBelowY, yUp = bits & kAboveY, xUp = bits & kAboveX;
        const uint64_t zLow = key - uint64_t((bits & kBelowZ) != 0), zHigh = key + uint64_t((bits & kAboveZ) != 0);
        // Its own column: the entries after it, up to the last cube within reach.
        for (size_t q = p + 1; q < n && (mSorted[q] >> kIndexBits) <= zHigh; ++q)
            test(p, q);
        const bool wanted[4] = {yUp, xUp && yDown, xUp, xUp && yUp};
        for (int c = 0; c < 4; ++c) {
            if (!wanted[c])
                continue;
            // The cursor stands at the cube one below in z, whatever this entry's reach.
            const uint64_t column = key + kColumnOffset[c];
            while (low[c] < n && (mSorted[low[c]] >> kIndexBits) < column - 1)
                ++low[c];
            const uint64_t first = zLow + kColumnOffset[c], last = zHigh + kColumnOffset[c];
            for (size_t q = low[c]; q < n; ++q) {
                const uint64_t other = mSorted[q] >> kIndexBits;
                if (other > last)
                    break;
                if (other >= first)
                    test(p, q);
            }
        }
        if (pairCount > mostPairs) {
            mPoints.clear();
            mSorted.clear();
            return false;
        }
    }
    mNearStart.assign(size_t(count) + 1, 0);
    pairs.resize(pairCount);
    for (const auto& pair : pairs)
        ++mNearStart[size_t(pair.first) + 1];
    for (int i = 0; i < count; ++i)
        mNearStart[size_t(i) + 1] += mNearStart[size_t(i)];
    mNear.resize(pairs.size());
    std::vector<int> next(mNearStart.begin(), mNearStart.end() - 1);
    for (const auto& pair : pairs)
        mNear[size_t(next[size_t(pair.first)]++)] = pair.second;
    return true;
}

bool StoredDirections::NearMatch(int entry, const Vector3& dir) const
{
    for (int n = mNearStart[size_t(entry)]; n < mNearStart[size_t(entry) + 1]; ++n)
        if (Matches(mNear[size_t(n)], dir))
            return true;
    return false;
}

bool StoredDirections::IsNext(const Vector3& dir, int size) const
{
    return size < int(mPoints.size()) && std::memcmp(&mPoints[size_t(size)], &dir, sizeof(Vector3)) == 0;
}

int StoredDirections::Search(const Vector3& dir, int size) const
{
    uint64_t key;
    unsigned bits;
    if (!Place(dir, std::sqrt(double(mToleranceSquared)) * 1.01 * kPerCube, key, bits))
        return kDiverged;
    int best = -1;
    const uint64_t zLow = key - uint64_t((bits & kBelowZ) != 0), zHigh = key + uint64_t((bits & kAboveZ) != 0);
    for (int dx = -int((bits & kBelowX) != 0); dx <= int((bits & kAboveX) != 0); ++dx)
        for (int dy = -int((bits & kBelowY) != 0); dy <= int((bits & kAboveY) != 0); ++dy) {
            const uint64_t offset = uint64_t(int64_t(dx)) * Key(1, 0, 0) + uint64_t(int64_t(dy)) * Key(0, 1, 0);
            // Within the entries of its x, which the sort's last pass counted.
            const size_t x = size_t((zLow + offset) >> (2 * kAxisBits));
            const auto end = mSorted.begin() + mXStart[x + 1];
            auto q = std::lower_bound(mSorted.begin() + mXStart[x], end, (zLow + offset) << kIndexBits);
            for (; q != end && (*q >> kIndexBits) <= zHigh + offset; ++q) {
                const int i = int(*q & kIndexMask);
                if (i < size && (best < 0 || i < best) && Matches(i, dir))
                    best = i;
            }
        }
    return best;
}

int StoredDirections::Find(const Vector3& dir, int hint, int size) const
{
    if (mPoints.empty())
        return kDiverged;
    if (hint >= 0 && hint < size && hint < int(mPoints.size())) {
        // The entry itself: it matched nothing before it when it was appended.
        if (std::memcmp(&mPoints[size_t(hint)], &dir, sizeof(Vector3)) == 0)
            return hint;
        if (Matches(hint, dir) && !NearMatch(hint, dir))
            return hint;
    } else if (hint == size && IsNext(dir, size)) {
        // The entry itself: nothing before it within two tolerances of it may match.
        if (!NearMatch(hint, dir))
            return -1;
    }
    const int found = Search(dir, size);
    if (found != -1)
        return found;
    return IsNext(dir, size) ? -1 : kDiverged;
}
