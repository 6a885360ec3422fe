// The path search: best-first over the gates between triangles, each gate crossed at the point
// nearest the line on to the goal, a radius away from the gate's ends.

#include "core/math/Intersect.h"
#include "core/memory/MacHeap.h"
#include "walking/WalkBoxes.h"
#include "walking/WalkPath.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every element a search makes, in blocks on the engine heap, freed together however the
// search returns. A search makes many (one per crossing it considers), and they never go singly.
class SearchElements {
public:
    SearchElements() = default;
    ~SearchElements()
    {
        for (void* block : mBlocks)
            MacHeap::Free(block);
    }
    SearchElements(const SearchElements&) = delete;
    SearchElements& operator=(const SearchElements&) = delete;

    // Null when the heap has no room for another block.
    SearchElement* Make()
    {
        if (mFree == 0) {
            void* block = MacHeap::Alloc(int(sizeof(SearchElement) * kPerBlock));
            if (!block)
                return nullptr;
            mBlocks.push_back(block);
            mpNext = static_cast<SearchElement*>(block);
            mFree = kPerBlock;
        }
        SearchElement* element = ::new (mpNext++) SearchElement;
        --mFree;
        element->mOrder = mMade++;
        return element;
    }

private:
    static constexpr int kPerBlock = 256;
    std::vector<void*> mBlocks;
    SearchElement* mpNext = nullptr;
    int mFree = 0;
    int mMade = 0;
};

// The crossings still to consider, cheapest cost plus estimate first, equal sums in the order
// made: a binary heap, which hands them out in the same order an ordered set would (no two have
// the same place in that order).
class OpenCrossings {
public:
    OpenCrossings() { mHeap.reserve(64); }
    bool Empty() const { return mHeap.empty(); }
    void Push(SearchElement* element)
    {
        mHeap.push_back(element);
        std::push_heap(mHeap.begin(), mHeap.end(), After());
    }
    SearchElement* Pop()
    {
        std::pop_heap(mHeap.begin(), mHeap.end(), After());
        SearchElement* element = mHeap.back();
        mHeap.pop_back();
        return element;
    }

private:
    struct After {
        bool operator()(const SearchElement* a, const SearchElement* b) const { return SearchElement::Compare()(b, a); }
    };
    std::vector<SearchElement*> mHeap;
};

}  // namespace

Vector3 WalkBoxes::GetGatePoint(int tri, int edge, float radius, const Vector3& from, const Vector3& to) const
{
    const Tri& t = mTris[tri];
    const Vector3 a = mVerts[t.mVerts[edge]].mPos;
    const Vector3 b = mVerts[t.mVerts[(edge + 1) % 3]].mPos;
    Vector3 d = b - a;
    d.Normalize(radius);
    // Shorter than twice the radius, the ends pass each other: the reversed gate is used as is.
    Vector3 onGate, onLine;
    SegSegNearestPoints(a + d, b - d, from, to, &onGate, &onLine);
    return onGate;
}

int WalkBoxes::PlacePoint(const Vector3& point, float radius, Vector3& placed) const
{
    placed = point;
    for (int i = 0; i < mTris.mSize; ++i)
        if (GetPointOnTri(i, placed, 0.0f, nullptr))
            return i;
    GetPointOnWalkBoxes(point, radius, &placed, false, -1.0f);
    for (int i = 0; i < mTris.mSize; ++i)
        if (GetPointOnTri(i, placed, 0.0f, nullptr))
            return i;
    return -1;
}

bool WalkBoxes::FindPath(const Vector3& start, const Vector3& end, float radius, WalkPath& path, bool allowFallback)
{
    path.Clear();
    for (Tri& tri : mTris)
        tri.mFlags.mFlags &= ~eTriClosed;
    path.mRequestedStart = start;
    path.mRequestedEnd = end;
    // A point that is not a number lands nowhere.
    if (!IsFinite(start) || !IsFinite(end) || !std::isfinite(radius))
        return false;

    Vector3 s, g;
    const int startTri = PlacePoint(start, radius, s);
    const int goalTri = PlacePoint(end, radius, g);
    if (startTri < 0 || goalTri < 0)
        return false;
    path.mActualStart = s;
    path.mActualEnd = g;
    if (startTri == goalTri) {
        path.mSegments.push_back(new PathSegment(s, g));
        return true;
    }

    SearchElements elements;
    OpenCrossings open;
    auto open_crossing = [&](int tri, int edge, SearchElement* parent) {
        const Edge& gate = mTris[tri].mEdgeInfo[edge];
        SearchElement* element = elements.Make();
        if (!element)
            return;
        element->mTri = tri;
        element->mNextTri = gate.mEdgeDest;
        element->mEdge = edge;
        element->mpParent = parent;
        const Vector3 from = parent ? parent->mGatePoint : s;
        element->mGatePoint = GetGatePoint(tri, edge, radius, from, g);
        element->mCost = (parent ? parent->mCost : 0.0f) + (element->mGatePoint - from).Length();
        element->mEstimate = (element->mGatePoint - g).Length();
        open.Push(element);
    };
    auto usable = [&](int tri, int edge, int blocking) {
        const Edge& gate = mTris[tri].mEdgeInfo[edge];
        return (gate.mEdgeFlags & eEdgeGate) && gate.mEdgeDest >= 0 &&
               !(mTris[gate.mEdgeDest].mFlags.mFlags & blocking);
    };

    for (int k = 0; k < 3; ++k)
        if (usable(startTri, k, eTriDisabled | eTriBad))
            open_crossing(startTri, k, nullptr);

    float best = 100000000.0f;
    int bestTri = -1;
    while (!open.Empty()) {
        SearchElement* e = open.Pop();
        mTris[e->mTri].mFlags.mFlags |= eTriClosed;
        if (e->mEstimate <= best) {
            best = e->mEstimate;
            bestTri = e->mNextTri;
        }
        const int n = mTris[e->mTri].mEdgeInfo[e->mEdge].mEdgeDest;
        if (n == goalTri) {
            // Backwards from the goal, each piece in front of the last.
            PathSegment* piece = new PathSegment(e->mGatePoint, g);
            path.mSegments.push_back(piece);
            for (SearchElement* c = e; c; c = c->mpParent) {
                PathSegment* before = new PathSegment(c->mpParent ? c->mpParent->mGatePoint : s, c->mGatePoint);
                auto head = path.mSegments.begin();
                path.mSegments.insert(head, before);
            }
            return true;
        }
        if (mTris[n].mFlags.mFlags & (eTriDisabled | eTriBad))
            continue;
        for (int k = 0; k < 3; ++k)
            if (usable(n, k, eTriClosed | eTriDisabled | eTriBad))
                open_crossing(n, k, e);
    }

    if (bestTri >= 0 && allowFallback) {
        Vector3 p;
        if (GetPointOnTri(bestTri, g, radius, &p))
            return FindPath(s, p, radius, path, false);
    }
    return false;
}
