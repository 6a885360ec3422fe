#include "walking/StoredDirections.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Cubes 1/256 wide: wider than two and a half tolerances of the walk boxes' directions (2.5e-3),
// so that every entry that close to a point lies in the point's cube or a neighbour.
constexpr double kPerCube = 256.0;
constexpr int kAxisBits = 11;
constexpr int kAxisOffset = 1024;  // coordinates within 2 of zero give cubes 512 to 1536
constexpr int kIndexBits = 31;
constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;

constexpr uint64_t Key(uint64_t x, uint64_t y, uint64_t z) { return (x << (2 * kAxisBits)) | (y << kAxisBits) | z; }

}  // namespace

bool StoredDirections::CubeKey(const Vector3& v, uint64_t& key)
{
    const float c[3] = {v.x, v.y, v.z};
    uint64_t cube[3];
    for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(c[a]) <= 2.0f))
            return false;
        cube[a] = uint64_t(int64_t(std::floor(double(c[a]) * kPerCube)) + kAxisOffset);
    }
    key = Key(cube[0], cube[1], cube[2]);
    return true;
}

bool StoredDirections::Build(const Vector3* table, int count, float toleranceSquared)
{
    mPoints.clear();
    mSorted.clear();
    mNearStart.clear();
    mNear.clear();
    if (count <= 0 || uint64_t(count) > kIndexMask)
        return false;
    mToleranceSquared = toleranceSquared;
    mPoints.assign(table, table + count);
    std::vector<uint64_t> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        uint64_t key;
        if (!CubeKey(mPoints[size_t(i)], key)) {
            mPoints.clear();
            return false;
        }
        keys[size_t(i)] = (key << kIndexBits) | uint64_t(i);
    }
    // Sorted by cube, a cube's entries in index order: three stable passes of 11 bits.
    mSorted.resize(keys.size());
    for (int pass = 0; pass < 3; ++pass) {
        const int shift = kIndexBits + pass * kAxisBits;
        std::vector<int> start((size_t(1) << kAxisBits) + 1, 0);
        for (uint64_t k : keys)
            ++start[((k >> shift) & ((uint64_t(1) << kAxisBits) - 1)) + 1];
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (uint64_t k : keys)
            mSorted[size_t(start[(k >> shift) & ((uint64_t(1) << kAxisBits) - 1)]++)] = k;
        keys.swap(mSorted);
    }
    mSorted.swap(keys);
    // The entries again in that order, so that the cubes' runs are read in sequence.
    std::vector<Vector3> sortedPoints(mSorted.size());
    for (size_t p = 0; p < mSorted.size(); ++p)
        sortedPoints[p] = mPoints[size_t(mSorted[p] & kIndexMask)];

    // Earlier neighbours: for each entry, the entries before it closer than 2.5 tolerances. The
    // cubes around an entry lie, for each of the nine x and y neighbours, in one run of keys (z
    // one below to one above); those runs move forward with the entries, so nine cursors find them.
    const double nearSquared = 6.25 * double(toleranceSquared);
    std::vector<std::pair<int, int>> pairs;
    size_t low[9] = {}, high[9] = {};
    for (size_t p = 0; p < mSorted.size(); ++p) {
        const uint64_t key = mSorted[p] >> kIndexBits;
        const int h = int(mSorted[p] & kIndexMask);
        const Vector3& at = sortedPoints[p];
        int run = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy, ++run) {
                const uint64_t first =
                    key + (uint64_t(int64_t(dx)) << (2 * kAxisBits)) + (uint64_t(int64_t(dy)) << kAxisBits) - 1;
                const uint64_t last = first + 2;
                while (low[run] < mSorted.size() && (mSorted[low[run]] >> kIndexBits) < first)
                    ++low[run];
                if (high[run] < low[run])
                    high[run] = low[run];
                while (high[run] < mSorted.size() && (mSorted[high[run]] >> kIndexBits) <= last)
                    ++high[run];
                for (size_t q = low[run]; q < high[run]; ++q) {
                    const int i = int(mSorted[q] & kIndexMask);
                    if (i >= h)
                        continue;
                    const Vector3& other = sortedPoints[q];
                    const double ex = double(other.x) - at.x, ey = double(other.y) - at.y, ez = double(other.z) - at.z;
                    if (ex * ex + ey * ey + ez * ez < nearSquared)
                        pairs.emplace_back(h, i);
                }
            }
    }
    mNearStart.assign(size_t(count) + 1, 0);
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
    if (!CubeKey(dir, key))
        return kDiverged;
    int best = -1;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const uint64_t first =
                key + (uint64_t(int64_t(dx)) << (2 * kAxisBits)) + (uint64_t(int64_t(dy)) << kAxisBits) - 1;
            auto q = std::lower_bound(mSorted.begin(), mSorted.end(), first << kIndexBits);
            for (; q != mSorted.end() && (*q >> kIndexBits) <= first + 2; ++q) {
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
