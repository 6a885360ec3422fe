#include "walking/PointHash.h"

#include <algorithm>
#include <cmath>

namespace {

// Coordinates are clamped here before they are cut into cubes. Clamping moves two points no
// further apart, so a match still shares a cube with the query.
constexpr double kClamp = 1048576.0;

bool IsFinitePoint(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

PointHash::PointHash(float toleranceSquared, int expectedPoints) : mToleranceSquared(toleranceSquared)
{
    // A match differs by less than the tolerance in every axis (its square alone is below the
    // squared tolerance), give or take the rounding of the difference: one percent covers it.
    const double reach = std::sqrt(double(std::max(toleranceSquared, 1e-30f))) * 1.01;
    int exponent = 0;
    std::frexp(3.0 * reach, &exponent);
    mPerCube = std::ldexp(1.0, -exponent);  // 1 / (a power of two at least three reaches)
    mReachInCubes = reach * mPerCube;
    // The table starts small and doubles: a mesh's directions are often far fewer than its
    // triangles, and a table that fits the cache is what makes a lookup cheap.
    mEntries.reserve(size_t(std::max(expectedPoints, 0)) * 2);
    mCubes.resize(256);
}

// Cube edges lie 3/8 of a cube off the multiples of its width, so that round values (0, 1, 0.5,
// the axes of a flat floor) sit clear of an edge and are filed once. The scaled coordinate is
// exact: a float times a power of two, plus 3/8, well inside a double's precision.
double PointHash::Scaled(float coordinate) const
{
    return std::clamp(double(coordinate), -kClamp, kClamp) * mPerCube + 0.375;
}

int64_t PointHash::Floor(double scaled)
{
    const int64_t whole = int64_t(scaled);
    return whole - int64_t(double(whole) > scaled);
}

uint64_t PointHash::CubeHash(int64_t x, int64_t y, int64_t z)
{
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(z) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
}

size_t PointHash::Find(uint64_t hash) const
{
    const size_t mask = mCubes.size() - 1;
    size_t s = size_t(hash) & mask;
    while (mCubes[s].mFirst >= 0 && mCubes[s].mHash != hash)
        s = (s + 1) & mask;
    return s;
}

void PointHash::Reach(const Vector3& point, int64_t first[3], int count[3]) const
{
    const float c[3] = {point.x, point.y, point.z};
    for (int a = 0; a < 3; ++a) {
        const double scaled = Scaled(c[a]);
        const int64_t cube = Floor(scaled);
        const double fraction = scaled - double(cube);
        const bool below = fraction < mReachInCubes, above = fraction + mReachInCubes >= 1.0;
        first[a] = cube - int64_t(below);
        count[a] = 1 + int(below) + int(above);
    }
}

int PointHash::FindFirst(const Vector3& point)
{
    if (!IsFinitePoint(point))
        return -1;
    // Lookups four times the points, and many of them: file the points under every cube they
    // reach, once.
    if (!mbSpread && ++mFinds > 4096 && mFinds > 4 * mPoints)
        Spread();
    auto search = [&](int64_t x, int64_t y, int64_t z, int best) {
        for (int e = mCubes[Find(CubeHash(x, y, z))].mFirst; e >= 0;) {
            const Entry& entry = mEntries[size_t(e)];
            if (best >= 0 && entry.mIndex > best)
                break;
            if ((entry.mPos - point).LengthSquared() < mToleranceSquared)
                return entry.mIndex;
            e = entry.mNext;
        }
        return best;
    };
    if (mbSpread)
        return search(Floor(Scaled(point.x)), Floor(Scaled(point.y)), Floor(Scaled(point.z)), -1);
    int64_t first[3];
    int count[3];
    Reach(point, first, count);
    int best = -1;
    for (int64_t x = first[0]; x < first[0] + count[0]; ++x)
        for (int64_t y = first[1]; y < first[1] + count[1]; ++y)
            for (int64_t z = first[2]; z < first[2] + count[2]; ++z)
                best = search(x, y, z, best);
    return best;
}

void PointHash::Add(const Vector3& point, int index)
{
    if (!IsFinitePoint(point))
        return;
    ++mPoints;
    if (!mbSpread) {
        File(point, index, Floor(Scaled(point.x)), Floor(Scaled(point.y)), Floor(Scaled(point.z)));
        return;
    }
    int64_t first[3];
    int count[3];
    Reach(point, first, count);
    for (int64_t x = first[0]; x < first[0] + count[0]; ++x)
        for (int64_t y = first[1]; y < first[1] + count[1]; ++y)
            for (int64_t z = first[2]; z < first[2] + count[2]; ++z)
                File(point, index, x, y, z);
}

void PointHash::File(const Vector3& point, int index, int64_t x, int64_t y, int64_t z)
{
    if ((mUsedCubes + 1) * 2 > mCubes.size())
        Grow();
    const uint64_t hash = CubeHash(x, y, z);
    Cube& cube = mCubes[Find(hash)];
    const int e = int(mEntries.size());
    mEntries.push_back({point, index, -1});
    if (cube.mFirst < 0) {
        cube = {hash, e, e};
        ++mUsedCubes;
    } else {
        mEntries[size_t(cube.mLast)].mNext = e;
        cube.mLast = e;
    }
}

void PointHash::Spread()
{
    std::vector<Entry> points;
    points.swap(mEntries);
    std::sort(points.begin(), points.end(), [](const Entry& a, const Entry& b) { return a.mIndex < b.mIndex; });
    mCubes.assign(mCubes.size(), Cube());
    mUsedCubes = 0;
    mbSpread = true;
    mPoints = 0;
    for (const Entry& point : points)
        Add(point.mPos, point.mIndex);
}

void PointHash::Grow()
{
    std::vector<Cube> old(mCubes.size() * 2);
    old.swap(mCubes);
    // Each cube's chain is laid out again in one run, so that a lookup walks adjacent memory.
    std::vector<Entry> entries;
    entries.reserve(mEntries.capacity());
    for (const Cube& cube : old) {
        if (cube.mFirst < 0)
            continue;
        Cube& moved = mCubes[Find(cube.mHash)];
        moved = {cube.mHash, int(entries.size()), -1};
        for (int e = cube.mFirst; e >= 0; e = mEntries[size_t(e)].mNext) {
            entries.push_back(mEntries[size_t(e)]);
            entries.back().mNext = int(entries.size());
        }
        entries.back().mNext = -1;
        moved.mLast = int(entries.size()) - 1;
    }
    mEntries.swap(entries);
}
