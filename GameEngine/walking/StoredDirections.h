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
// placed in buckets of a hash of their cube by one counting pass, a bucket's filings in index
// order: every entry that can match a direction is then filed under the direction's own cube, one
// bucket holds them all, and one pass over the buckets tells which entries have an earlier one
// matching them; the earlier entries that could match a direction an entry matches are listed
// per entry, in the same pass or the first time a lookup needs them. An entry `hint` that matches
// is the answer unless one of those does too. The caller appends a
// direction that matches nothing only while it is the table's next entry, bit for bit, so that
// the table it makes stays a copy of the stored one's start; any other outcome (`kDiverged`)
// means the stored table cannot serve, and the caller rebuilds the table through the hash.

#include "core/math/Vector.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class StoredDirections {
public:
    static constexpr int kDiverged = -2;

    // The table is read where it lies, not copied: while this serves lookups, the caller keeps its
    // first `count` entries as they are (a direction Find lets the caller append is the entry
    // already there, so the caller's table can be the stored one's start where it lies).
    // False (and nothing kept) when the table is empty, when an entry lies outside the cube of
    // side 3 around the origin or is not finite (a table of unit directions never does), or when
    // its entries crowd their cubes far more than a rebuild's do (a damaged file): such a table is
    // rebuilt through the hash. The tolerance is the walk boxes' (or smaller).
    // `listAtOnce`: list every entry's near entries while the table is built, rather than each the
    // first time a lookup needs them (the lookups then far outnumber the entries, and most entries
    // will be needed); either way the answers are the same.
    bool Build(const Vector3* table, int count, float toleranceSquared, bool listAtOnce);

    // The first of the first `size` entries within the tolerance of `dir`, trying `hint` first
    // (any value); -1 when none matches and `dir` is the entry at `size`, bit for bit, so that it
    // may be appended; kDiverged otherwise.
    int Find(const Vector3& dir, int hint, int size);
    // Find over a run of lookups, in order: each of the `n` hints becomes its direction's answer,
    // a direction appended given `size` (then one more). Stops at a lookup that finds kDiverged,
    // whose place it returns; else n.
    size_t FindRun(const Vector3* dirs, int* hints, size_t n, int& size);

private:
    bool Matches(int entry, const Vector3& dir) const
    {
        return (mpPoints[entry] - dir).LengthSquared() < mToleranceSquared;
    }
    // Whether an entry before `entry` matches `dir`, which lies within the tolerance of `entry`.
    bool EarlierMatch(int entry, const Vector3& dir);
    void ListNear(int entry);
    int Search(const Vector3& dir, int size) const;
    bool IsNext(const Vector3& dir, int size) const;
    int FindOne(const Vector3& dir, int hint, int size);

    enum : unsigned char {
        kClean = 1,   // per entry: no earlier entry matches it
        kListed = 2,  // per entry: its earlier near entries are listed
    };

    float mToleranceSquared = 0.0f;
    int mReach = 0;  // the tolerance, with margins, in 1/4096ths of a cube
    unsigned mHashShift = 0;
    int mCount = 0;  // 0 when the table is not used
    const Vector3* mpPoints = nullptr;
    std::vector<uint32_t> mStart;  // per bucket, where its filings begin in mFilings; one more
    // Per filing, its cube's key, whether the cube is the entry's own and the entry's index; by
    // bucket, a bucket's in index order.
    std::unique_ptr<uint64_t[]> mFilings;
    std::vector<unsigned char> mState;
    // Per entry, where its earlier near entries begin and end in mNear, once listed.
    std::unique_ptr<uint32_t[]> mNearFirst;
    std::unique_ptr<uint32_t[]> mNearEnd;
    std::vector<int> mNear;
};
