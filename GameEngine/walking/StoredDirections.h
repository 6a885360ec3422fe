#pragma once
// StoredDirections: the direction table a walk-box mesh held before a rebuild (read from its file,
// or left by the previous rebuild), used to answer the rebuild's lookups without building the
// table again through a hash. A file's triangles hold, besides the table, the index each of their
// normals, edge and corner directions was given; when the rebuild makes the same table, that index
// is the answer, and checking it costs a few comparisons where a lookup costs a walk through a
// hash that outgrows the cache.
//
// The lookup answered is the table's own: the first of the first `size` entries whose squared
// distance from the direction, in single precision, is below the tolerance. An entry `hint` that
// matches is that first one unless an earlier entry matches too; any earlier entry that could
// (one closer than two and a half tolerances to the hint's entry) is listed with it, found once
// over the whole table by sorting its entries into cubes. Without a usable hint the search visits
// the cubes around the direction. The caller appends a direction that matches nothing only while
// it is the table's next entry, bit for bit, so that the table it makes stays a copy of the stored
// one's start; any other outcome (`kDiverged`) means the stored table cannot serve, and the caller
// rebuilds the table through the hash.

#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

class StoredDirections {
public:
    static constexpr int kDiverged = -2;

    // False (and nothing kept) when the table is empty, when an entry lies outside the cube of
    // side 3 around the origin or is not finite (a table of unit directions never does), or when
    // its entries crowd each other far more than a rebuild's do (a damaged file): such a table is
    // rebuilt through the hash. The tolerance is the walk boxes' (or smaller).
    bool Build(const Vector3* table, int count, float toleranceSquared);

    // The first of the first `size` entries within the tolerance of `dir`, trying `hint` first
    // (any value); -1 when none matches and `dir` is the entry at `size`, bit for bit, so that it
    // may be appended; kDiverged otherwise.
    int Find(const Vector3& dir, int hint, int size) const;

private:
    bool Matches(int entry, const Vector3& dir) const
    {
        return (mPoints[size_t(entry)] - dir).LengthSquared() < mToleranceSquared;
    }
    bool NearMatch(int entry, const Vector3& dir) const;
    int Search(const Vector3& dir, int size) const;
    bool IsNext(const Vector3& dir, int size) const;

    float mToleranceSquared = 0.0f;
    std::vector<Vector3> mPoints;
    std::vector<uint64_t> mSorted;  // per entry, its cube's key above its index, ascending
    std::vector<int> mXStart;       // per x of a cube, where its entries begin in mSorted; one more
    std::vector<int> mNearStart;    // per entry, where its earlier neighbours begin in mNear
    std::vector<int> mNear;
};
