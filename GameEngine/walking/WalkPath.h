#pragma once
// WalkPath: what one path search found, a list of straight pieces from the placed start to the
// placed goal, with the points asked for and the points used. Walked by distance.

#include "core/containers/LinkedListBase.h"
#include "core/math/Vector.h"
#include "resources/cache/Handle.h"
#include "walking/WalkBoxes.h"

#include <cstddef>

// A piece of a path; the path's list owns it. Pieces live on the engine heap.
class PathBase : public ListNode<PathBase, 0> {
public:
    virtual ~PathBase() = default;
    virtual Vector3 GetStart() const = 0;
    virtual Vector3 GetEnd() const = 0;
    virtual float GetLength() const = 0;
    // The point `distance` along the piece from its start.
    virtual Vector3 GetPosition(float distance) const = 0;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block);
};

// A straight piece; its length is taken once, when it is made.
class PathSegment : public PathBase {
public:
    PathSegment(const Vector3& start, const Vector3& end) : mLength((end - start).Length()), mStart(start), mEnd(end) {}
    Vector3 GetStart() const override { return mStart; }
    Vector3 GetEnd() const override { return mEnd; }
    float GetLength() const override { return mLength; }
    // Clamped to the piece: a distance at or below 0 (or any distance on a piece of length 0
    // that is not above 0) gives the start, one past the length the end.
    Vector3 GetPosition(float distance) const override;

    float mLength;
    Vector3 mStart;
    Vector3 mEnd;
};

class WalkPath {
public:
    WalkPath() = default;
    WalkPath(const WalkPath&) = delete;
    WalkPath& operator=(const WalkPath&) = delete;
    ~WalkPath();

    // Deletes every piece; the handle and the four points stay.
    void Clear() { mSegments.clear_and_delete(); }
    float GetLength() const;
    // The point `distance` along the path: a distance equal to a piece's length is that piece's
    // end; past the last piece its end; the zero vector on an empty path.
    Vector3 GetPosition(float distance) const;
    // Whether the goal used lies within 0.01 of the goal asked for.
    bool PathReachedRequestedDestination() const;

    Handle<WalkBoxes> mhWalkBoxes;
    LinkedListBase<PathBase, 0> mSegments;
    Vector3 mRequestedStart;
    Vector3 mRequestedEnd;
    Vector3 mActualStart;
    Vector3 mActualEnd;
};

// One candidate crossing of one gate during a path search; the search owns and frees it.
struct SearchElement {
    int mTri = -1;           // the triangle before the crossing, which owns the gate
    int mNextTri = -1;       // the triangle across it
    int mEdge = -1;          // the gate's edge in mTri
    float mCost = 0.0f;      // path length from the start to mGatePoint
    float mEstimate = 0.0f;  // straight distance from mGatePoint to the goal
    SearchElement* mpParent = nullptr;
    Vector3 mGatePoint;
    int mOrder = 0;  // when it was made: breaks ties of equal sums, first made first

    // Smaller cost plus estimate first; equal sums in the order made, so that no crossing is
    // lost to another that happens to sum the same.
    struct Compare {
        bool operator()(const SearchElement* a, const SearchElement* b) const
        {
            const float sa = a->mCost + a->mEstimate, sb = b->mCost + b->mEstimate;
            if (sa != sb)
                return sa < sb;
            return a->mOrder < b->mOrder;
        }
    };

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block);
};
