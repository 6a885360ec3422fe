#pragma once
// StoredDirections: the direction table a walk-box mesh held before a rebuild (read from its file,
// or left by the previous rebuild), used to answer the rebuild's lookups without building the
// table again through a hash. A file's triangles hold, besides the table, the index each of their
// normals, edge and corner directions was given; when the rebuild makes the same table, that index
// is the answer, and checking it costs a few comparisons where a lookup costs a walk through a
// hash that grows entry by entry.
//
// The lookup answered is the table's own: the first of the first `size` entries whose squared
// distance from the direction, in single precision, is below the tolerance. Each entry is filed,
// once, under every cube (1/128 wide) within a tolerance of it, one to eight, and the filings are
// sorted by cube in a few counting passes, a cube's filings in index order: every entry that can
// match a direction is then filed under the direction's own cube, and one pass over the sorted
// filings tells which entries have an earlier one matching them. An entry `hint` that matches is
// the answer unless an earlier entry matches too; any earlier entry that could (one closer than
// two and a half tolerances to the hint's entry) is listed the first time the hint needs it. The
// caller appends a direction that matches nothing only while it is the table's next entry, bit
// for bit, so that the table it makes stays a copy of the stored one's start; any other outcome
// (`kDiverged`) means the stored table cannot serve, and the caller rebuilds the table through the
// hash.

#include "core/math/Vector.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class StoredDirections {
public:
    static constexpr int kDiverged = -2;

    // False (and nothing kept) when the table is empty, when an entry lies outside the cube of
    // side 3 around the origin or is not finite (a table of unit directions never does), or when
    // its entries crowd their cubes far more than a rebuild's do (a damaged file): such a table is
    // rebuilt through the hash. The tolerance is the walk boxes' (or smaller).
    bool Build(const Vector3* table, int count, float toleranceSquared);

    // The first of the first `size` entries within the tolerance of `dir`, trying `hint` first
    // (any value); -1 when none matches and `dir` is the entry at `size`, bit for bit, so that it
    // may be appended; kDiverged otherwise.
    int Find(const Vector3& dir, int hint, int size);

private:
    bool Matches(int entry, const Vector3& dir) const
    {
        return (mPoints[size_t(entry)] - dir).LengthSquared() < mToleranceSquared;
    }
    // Whether an entry before `entry` matches `dir`, which lies within the tolerance of `entry`.
    bool EarlierMatch(int entry, const Vector3& dir);
    void ListNear(int entry);
    int Search(const Vector3& dir, int size) const;
    bool IsNext(const Vector3& dir, int size) const;

    // Per entry: whether no earlier entry matches it, and whether its near entries are listed.
    enum : unsigned char { kClean = 1, kListed = 2 };

    float mToleranceSquared = 0.0f;
    int mReach = 0;  // the tolerance, with margins, in 1/4096ths of a cube
    unsigned mHashShift = 0;
    int mCount = 0;  // 0 when the table is not used
    std::vector<Vector3> mPoints;
    std::vector<uint32_t> mStart;  // per bucket, where its filings begin in mFilings; one more
    // Per filing, its cube's key, whether the cube is the entry's own, which of the entry's
    // filings it is and the entry's index; by bucket, a bucket's in index order.
    std::unique_ptr<uint64_t[]> mFilings;
    std::vector<unsigned char> mState;
    std::vector<uint32_t> mFirstFiling;    // per entry, its first filing's number; one more
    std::unique_ptr<uint32_t[]> mPlaceOf;  // per filing, by number, its place in mFilings
    // Per entry once listed, where its earlier near entries begin and end in mNear.
    std::unique_ptr<std::pair<int, int>[]> mNearRange;
    std::vector<int> mNear;
};
