#pragma once
// PointHash: the first of a table's points that lies within a tolerance of a given point, found
// through a hash of the quantised positions instead of a scan of the table. The walk boxes keep
// their vertices and their unit directions in tables where "the first entry closer than a
// tolerance, else a new one" decides what an index means; on a mesh of thousands of triangles a
// scan per lookup made a load quadratic.
//
// Space is cut into cubes at least three tolerances wide, so a match lies in the query's cube or
// in one of its neighbours, one to eight cubes in all. At first a point is filed under its own
// cube and a lookup visits every cube within a tolerance of the query. Once lookups far outnumber
// points (a mesh whose directions repeat: the lookups then mostly find one), every point is filed
// again under each cube within a tolerance of it, and a lookup visits only the query's own cube.
// The match test is the table's own, `(p - q).LengthSquared() < toleranceSquared` in single
// precision, so the index found is the one a scan in table order finds. A point that is not finite
// is never filed and never matches, as with a scan (its differences are not numbers or infinite).
// Coordinates past about a million units share the outermost cubes: slower there, never wrong.
//
// Points are added with rising table indexes; a cube keeps its points in that order, so its first
// match is its earliest.

#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

class PointHash {
public:
    PointHash(float toleranceSquared, int expectedPoints);

    // The smallest index among the added points within the tolerance of `point`; -1 when none.
    int FindFirst(const Vector3& point);
    // Files a point of the table under `index`, which is above every index added before.
    void Add(const Vector3& point, int index);

private:
    struct Entry {
        Vector3 mPos;
        int mIndex;
        int mNext;  // the cube's next entry, -1 at its end
    };
    // A cube is known by a hash of its coordinates: two cubes of one hash share a chain, which
    // only adds candidates that the exact test then turns down.
    struct Cube {
        uint64_t mHash = 0;
        int mFirst = -1;  // -1: an empty slot
        int mLast = -1;
    };

    // Per axis, the first cube within a tolerance of the coordinate and how many (one or two).
    void Reach(const Vector3& point, int64_t first[3], int count[3]) const;
    double Scaled(float coordinate) const;
    static int64_t Floor(double scaled);
    static uint64_t CubeHash(int64_t x, int64_t y, int64_t z);
    // The slot of the cube with this hash, or the empty slot where it would go.
    size_t Find(uint64_t hash) const;
    void File(const Vector3& point, int index, int64_t x, int64_t y, int64_t z);
    void Grow();
    // Files every point again under each cube within a tolerance of it.
    void Spread();

    float mToleranceSquared;
    double mReachInCubes;  // the tolerance with a margin for rounding, in cube widths
    double mPerCube;       // cubes per unit, a power of two
    std::vector<Entry> mEntries;
    std::vector<Cube> mCubes;  // open addressing, a power of two in size
    size_t mUsedCubes = 0;
    bool mbSpread = false;
    int mFinds = 0;
    int mPoints = 0;
};
