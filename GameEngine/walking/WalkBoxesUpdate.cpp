// The rebuild of everything a walk-box mesh derives from its vertex positions and triangles, and
// the border edges met at the ends of a gate.

#include "core/debug/ConsoleBase.h"
#include "core/math/Intersect.h"
#include "walking/PointHash.h"
#include "walking/StoredDirections.h"
#include "walking/WalkBoxes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr float kGateRadius = 0.01f;

Vector3 Unit(Vector3 v)
{
    v.Normalize();
    return v;
}

bool HasNaN(const Vector3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// Unit(to - from), given e = Unit(from - to) without a NaN, to the bit: a nonzero difference and its
// normalised value change sign together; a zero one (equal coordinates, or one normalised to
// nothing) keeps the sign of zero that to - from has.
Vector3 Reversed(const Vector3& e, const Vector3& from, const Vector3& to)
{
    auto flip = [](float c, float difference) { return c != 0.0f ? -c : std::copysign(0.0f, difference); };
    return Vector3(flip(e.x, to.x - from.x), flip(e.y, to.y - from.y), flip(e.z, to.z - from.z));
}

// A triangle's three edge directions, corner k to corner k + 1; without a NaN among them, the
// direction from corner k to corner k + 2 is edge k + 2 reversed.
struct EdgeUnits {
    Vector3 mEdge[3];
    bool mbReversible;
    EdgeUnits(const Vector3& p0, const Vector3& p1, const Vector3& p2)
        : mEdge{Unit(p1 - p0), Unit(p2 - p1), Unit(p0 - p2)},
          mbReversible(!HasNaN(mEdge[0]) && !HasNaN(mEdge[1]) && !HasNaN(mEdge[2]))
    {
    }
};

}  // namespace

// Per vertex, its border edges as (triangle, edge), in triangle and edge order.
struct WalkBoxes::BorderEdges {
    std::vector<int> mStart;  // per vertex, where its edges begin in mEdges; one more at the end
    std::vector<std::pair<int, int>> mEdges;
};

void WalkBoxes::UpdateAll()
{
    // The direction table is made again from nothing, in the order below: each lookup gives the
    // first entry within kSameDirection, as AddNormal's scan does, or appends the direction. The
    // table held before (a file's, or the last rebuild's) answers the lookups while the new one
    // stays a copy of its start, with the triangles' stored indexes tried first; else a hash of
    // the new table does.
    // The lookups are made in this order: per triangle its normal and its three edges, then per
    // triangle its three corners; `found` starts with the stored indexes in that order, and
    // `wanted` holds the directions looked up.
    const size_t triCount = size_t(mTris.mSize);
    std::vector<int> found(triCount * 7);
    std::vector<Vector3> wanted(triCount * 7);
    // Only indexes inside the table can be a rebuild's (a triangle added since has none).
    const unsigned storedSize = unsigned(mNormals.mSize);
    bool inside = storedSize > 0;
    // Per vertex, how many edges have it as their lower vertex (from the second place on), for the
    // neighbours below.
    const int vertCount = mVerts.mSize;
    auto inRange = [vertCount](int v) { return v >= 0 && v < vertCount; };
    std::vector<int> start(size_t(vertCount) + 1, 0);

    // Per triangle: the stored indexes; its normal and bad mark, its edge directions and ends, and
    // each corner's inward direction along its bisector, at the rate that keeps it one radius from
    // both of its edges; its edges counted under their lower vertex, no gate yet.
    for (size_t t = 0; t < triCount; ++t) {
        Tri& tri = mTris[int(t)];
        found[t * 4] = tri.mNormal;
        inside = inside && unsigned(tri.mNormal) < storedSize;
        for (int k = 0; k < 3; ++k) {
            found[t * 4 + 1 + size_t(k)] = tri.mEdgeInfo[k].mEdgeDir;
            found[triCount * 4 + t * 3 + size_t(k)] = tri.mVertOffsets[k];
            inside = inside && unsigned(tri.mEdgeInfo[k].mEdgeDir) < storedSize &&
                     unsigned(tri.mVertOffsets[k]) < storedSize;
        }
        const Vector3 p[3] = {mVerts[tri.mVerts[0]].mPos, mVerts[tri.mVerts[1]].mPos, mVerts[tri.mVerts[2]].mPos};
        const EdgeUnits edges(p[0], p[1], p[2]);
        // Per corner k, the direction to corner k + 2, along which its second edge runs.
        Vector3 w[3];
        for (int k = 0; k < 3; ++k) {
            const Vector3& far = p[(k + 2) % 3];
            w[k] = edges.mbReversible ? Reversed(edges.mEdge[(k + 2) % 3], p[k], far) : Unit(far - p[k]);
        }
        const Vector3 a = edges.mEdge[0];
        Vector3 normal = Cross(a, w[0]);
        const float area = normal.Normalize();
        wanted[t * 4] = normal;
        // Two corner-0 edges pointing the same way, or opposite ways, or a corner on corner 0
        // (no normal at all): the triangle has no inside.
        const float along = Dot(a, w[0]);
        if (along >= 0.99999f || along <= -0.99999f || area == 0.0f || std::isnan(along)) {
            ConsoleBase::Log(0) << "Walkboxes have bad triangle (#" << int(t) << ")\n";
            tri.mFlags.mFlags |= eTriBad;
        } else {
            tri.mFlags.mFlags &= ~eTriBad;
        }
        for (int k = 0; k < 3; ++k) {
            wanted[t * 4 + 1 + size_t(k)] = edges.mEdge[k];
            Edge& edge = tri.mEdgeInfo[k];
            edge.mV1 = tri.mVerts[k];
            edge.mV2 = tri.mVerts[(k + 1) % 3];
            edge.mEdgeFlags &= ~uint32_t(eEdgeGate);
            edge.mEdgeDest = -1;
            if (inRange(edge.mV1) && inRange(edge.mV2))
                ++start[size_t(std::min(edge.mV1, edge.mV2)) + 1];
            const Vector3 u = edges.mEdge[k];
            // Rounding can push the cosine past 1; a flat corner moves nowhere. Corner 0's cosine
            // is the bad mark's `along`, to the bit.
            const float cosine = std::clamp(k == 0 ? along : Dot(w[k], u), -1.0f, 1.0f);
            const float angle = acosf(cosine);
            wanted[triCount * 4 + t * 3 + size_t(k)] = Unit(u + w[k]);
            const float sine = sinf(angle * 0.5f);
            tri.mVertScales[k] = sine == 0.0f || std::isnan(sine) ? 0.0f : 1.0f / sine;
        }
    }

    StoredDirections stored;
    bool useStored = false;
    if (inside) {
        // Where the lookups outnumber the entries twice over, most entries are checked against
        // their near entries: those are listed all at once.
        const bool listAtOnce = triCount * 7 >= size_t(storedSize) * 2;
        useStored = stored.Build(mNormals.mpStorage, mNormals.mSize, kSameDirection, listAtOnce);
    }
    // While the stored table serves, the new table is its first `tableSize` entries, read where
    // they lie: an entry appended is the stored one, to the bit, at its own place. The table is
    // cut to them at the end. Otherwise it is made again from nothing.
    int tableSize = 0;
    if (!useStored)
        mNormals.Clear();
    std::optional<PointHash> directions;
    bool diverged = false;
    auto direction = [&](const Vector3& dir, int hint) {
        if (useStored) {
            const int found = stored.Find(dir, hint, tableSize);
            if (found >= 0)
                return found;
            if (found == StoredDirections::kDiverged) {
                diverged = true;
                return 0;
            }
            return tableSize++;
        } else {
            if (!directions)
                directions.emplace(kSameDirection, mTris.mSize * 4);
            const int found = directions->FindFirst(dir);
            if (found >= 0)
                return found;
            directions->Add(dir, mNormals.mSize);
        }
        mNormals.Push_Back(dir);
        return mNormals.mSize - 1;
    };

    // Neighbours: vertices count as equal by index only; of the other triangles' edges over the
    // same two vertices, either way round, the last in triangle and edge order wins. Each vertex
    // pair is kept under its lower vertex, with the last edge over it and, before that one, the
    // last of another triangle: an edge's neighbour is the former unless that is its own
    // triangle's, then the latter. The pairs of a vertex with many edges (a fan's centre) are
    // sorted instead of searched, so that none costs more than its edges' sort.
    for (int v = 0; v < vertCount; ++v)
        start[size_t(v) + 1] += start[size_t(v)];
    // Edges are numbered 3 * triangle + edge; -1 is none.
    struct VertexPair {
        int mHigh, mLast, mOther;
    };
    struct FanEdge {
        int mLow, mHigh, mEdge;
    };
    constexpr int kFanEdges = 16;
    const std::unique_ptr<VertexPair[]> pairs(new VertexPair[size_t(start.back())]);
    const std::unique_ptr<int[]> edgePair(new int[triCount * 3]);
    std::vector<int> pairsMade(size_t(vertCount), 0);
    std::vector<FanEdge> fan;
    auto link = [this](int edge, int other) {
        Edge& info = mTris[edge / 3].mEdgeInfo[edge % 3];
        info.mEdgeFlags |= eEdgeGate;
        info.mEdgeDest = other / 3;
        info.mEdgeDestEdge = other % 3;
    };
    for (size_t t = 0; t < triCount; ++t) {
        const Tri& tri = mTris[int(t)];
        for (int k = 0; k < 3; ++k) {
            const int id = int(t) * 3 + k;
            edgePair[size_t(id)] = -1;
            const int a = tri.mVerts[k], b = tri.mVerts[(k + 1) % 3];
            if (!inRange(a) || !inRange(b))
                continue;
            const int low = std::min(a, b), high = std::max(a, b);
            if (start[size_t(low) + 1] - start[size_t(low)] > kFanEdges) {
                fan.push_back({low, high, id});
                continue;
            }
            VertexPair* const first = &pairs[size_t(start[size_t(low)])];
            VertexPair* const last = first + pairsMade[size_t(low)];
            VertexPair* pair = first;
            while (pair != last && pair->mHigh != high)
                ++pair;
            if (pair == last) {
                *pair = {high, -1, -1};
                ++pairsMade[size_t(low)];
            } else if (pair->mLast / 3 != int(t)) {
                pair->mOther = pair->mLast;
            }
            pair->mLast = id;
            edgePair[size_t(id)] = int(pair - pairs.get());
        }
    }
    for (size_t id = 0; id < triCount * 3; ++id) {
        if (edgePair[id] < 0)
            continue;
        const VertexPair& pair = pairs[size_t(edgePair[id])];
        const int other = pair.mLast / 3 != int(id / 3) ? pair.mLast : pair.mOther;
        if (other >= 0)
            link(int(id), other);
    }
    if (!fan.empty()) {
        // By pair, in triangle and edge order within one.
        std::stable_sort(fan.begin(), fan.end(), [](const FanEdge& x, const FanEdge& y) {
            return x.mLow != y.mLow ? x.mLow < y.mLow : x.mHigh < y.mHigh;
        });
        for (auto group = fan.begin(); group != fan.end();) {
            auto end = group;
            while (end != fan.end() && end->mLow == group->mLow && end->mHigh == group->mHigh)
                ++end;
            for (auto e = group; e != end; ++e) {
                auto match = end - 1;
                while (match != group && match->mEdge / 3 == e->mEdge / 3)
                    --match;
                if (match->mEdge / 3 != e->mEdge / 3)
                    link(e->mEdge, match->mEdge);
            }
            group = end;
        }
    }

    // The border edges at each vertex, for the gate corners below.
    BorderEdges border;
    border.mStart.assign(size_t(vertCount) + 1, 0);
    for (const Tri& tri : mTris)
        for (const Edge& edge : tri.mEdgeInfo) {
            if ((edge.mEdgeFlags & eEdgeGate) || !inRange(edge.mV1) || !inRange(edge.mV2))
                continue;
            ++border.mStart[size_t(edge.mV1) + 1];
            if (edge.mV2 != edge.mV1)
                ++border.mStart[size_t(edge.mV2) + 1];
        }
    for (int v = 0; v < vertCount; ++v)
        border.mStart[size_t(v) + 1] += border.mStart[size_t(v)];
    border.mEdges.resize(size_t(border.mStart.back()));
    {
        std::vector<int> next(border.mStart.begin(), border.mStart.end() - 1);
        for (int t = 0; t < mTris.mSize; ++t)
            for (int k = 0; k < 3; ++k) {
                const Edge& edge = mTris[t].mEdgeInfo[k];
                if ((edge.mEdgeFlags & eEdgeGate) || !inRange(edge.mV1) || !inRange(edge.mV2))
                    continue;
                border.mEdges[size_t(next[size_t(edge.mV1)]++)] = {t, k};
                if (edge.mV2 != edge.mV1)
                    border.mEdges[size_t(next[size_t(edge.mV2)]++)] = {t, k};
            }
    }

    // Corners at the ends of a gate move to where the two border edges meeting there, each moved
    // inward, cross. The gate lookups see only the values above until all are done: the moves are
    // kept in order and made at the end.
    struct CornerMove {
        int mTri, mCorner, mOffset;
        float mScale;
    };
    std::vector<CornerMove> moves;
    // A moved corner's stored index is the one its last move gave.
    std::vector<int> cornerHints;
    auto moveCorner = [&](int t, int corner, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                          const Vector3& p4) {
        const Vector3 q = mVerts[mTris[t].mVerts[corner]].mPos;
        Vector3 x, onOther;
        const Vector3 alongA = Unit(p1 - p2), alongB = Unit(p3 - p4);
        if (Cross(alongA, alongB).LengthSquared() < 1e-8f) {
            // The border runs straight on through the vertex: the lines do not cross, and the
            // corner moves straight in from the border to the shrunk line.
            x = p2 + alongA * Dot(q - p2, alongA);
        } else {
            SegSegNearestPoints(p2, p2 + (p1 - p2) * 1000.0f, p4, p4 + (p3 - p4) * 1000.0f, &x, &onOther);
        }
        Vector3 d = x - q;
        const float length = d.Normalize();
        moves.push_back({t, corner,
                         direction(d, cornerHints.empty() ? -1 : cornerHints[size_t(t) * 3 + size_t(corner)]),
                         length / kGateRadius});
    };

    if (useStored)
        cornerHints.assign(found.begin() + std::ptrdiff_t(triCount * 4), found.end());
    for (;;) {
        if (useStored) {
            diverged = stored.FindRun(wanted.data(), found.data(), wanted.size(), tableSize) < wanted.size();
        } else {
            for (size_t q = 0; q < wanted.size(); ++q)
                found[q] = direction(wanted[q], found[q]);
        }
        if (!diverged) {
            for (size_t t = 0; t < triCount; ++t) {
                Tri& tri = mTris[int(t)];
                tri.mNormal = found[t * 4];
                for (int k = 0; k < 3; ++k) {
                    tri.mEdgeInfo[k].mEdgeDir = found[t * 4 + 1 + size_t(k)];
                    tri.mVertOffsets[k] = found[triCount * 4 + t * 3 + size_t(k)];
                }
                tri.mMaxRadius = 100000.0f;
            }
            moves.clear();
            // Only a gate whose end has two border edges or more moves a corner.
            auto borderEnd = [&](int v) {
                return inRange(v) && border.mStart[size_t(v) + 1] - border.mStart[size_t(v)] >= 2;
            };
            for (int t = 0; t < mTris.mSize && !diverged; ++t) {
                const Tri& tri = mTris[t];
                for (int e = 0; e < 3; ++e) {
                    if (!(tri.mEdgeInfo[e].mEdgeFlags & eEdgeGate))
                        continue;
                    const bool first = borderEnd(tri.mVerts[e]), second = borderEnd(tri.mVerts[(e + 1) % 3]);
                    if (!first && !second)
                        continue;
                    int ta, ea, tb, eb;
                    Vector3 p1, p2, p3, p4;
                    if (first && GetGateInfo(false, t, e, kGateRadius, ta, ea, tb, eb, p1, p2, p3, p4, &border))
                        moveCorner(t, e, p1, p2, p3, p4);
                    if (second && GetGateInfo(true, t, e, kGateRadius, ta, ea, tb, eb, p1, p2, p3, p4, &border))
                        moveCorner(t, (e + 1) % 3, p1, p2, p3, p4);
                }
            }
        }
        if (!diverged)
            break;
        // The stored table is not the one this rebuild makes: make it through the hash.
        useStored = false;
        cornerHints.clear();
        diverged = false;
        mNormals.Clear();
        tableSize = 0;
    }
    if (useStored)
        mNormals.Clear(tableSize);
    for (const CornerMove& move : moves) {
        mTris[move.mTri].mVertOffsets[move.mCorner] = move.mOffset;
        mTris[move.mTri].mVertScales[move.mCorner] = move.mScale;
    }
}

bool WalkBoxes::GetGateV1Info(int tri, int edge, float radius, int& triA, int& edgeA, int& triB, int& edgeB,
                              Vector3& p1, Vector3& p2, Vector3& p3, Vector3& p4) const
{
    return GetGateInfo(false, tri, edge, radius, triA, edgeA, triB, edgeB, p1, p2, p3, p4, nullptr);
}

bool WalkBoxes::GetGateV2Info(int tri, int edge, float radius, int& triA, int& edgeA, int& triB, int& edgeB,
                              Vector3& p1, Vector3& p2, Vector3& p3, Vector3& p4) const
{
    return GetGateInfo(true, tri, edge, radius, triA, edgeA, triB, edgeB, p1, p2, p3, p4, nullptr);
}

bool WalkBoxes::FindBorderPair(int v, const BorderEdges* border, int& ta, int& ea, int& tb, int& eb) const
{
    ta = ea = tb = eb = -1;
    if (border) {
        if (v < 0 || size_t(v) + 1 >= border->mStart.size())
            return false;
        const auto first = border->mEdges.begin() + border->mStart[size_t(v)];
        const auto last = border->mEdges.begin() + border->mStart[size_t(v) + 1];
        if (last - first < 2)
            return false;
        ta = first->first;
        ea = first->second;
        // B: the entry after A when A's triangle is the last; else the last triangle's first.
        auto b = last - 1;
        if (b->first == ta) {
            b = first + 1;
        } else {
            while (b - 1 != first && (b - 1)->first == b->first)
                --b;
        }
        tb = b->first;
        eb = b->second;
        return true;
    }
    for (int i = 0; i < mTris.mSize; ++i) {
        for (int k = 0; k < 3; ++k) {
            const Edge& edge = mTris[i].mEdgeInfo[k];
            if ((edge.mEdgeFlags & eEdgeGate) || (edge.mV1 != v && edge.mV2 != v))
                continue;
            if (ta < 0) {
                ta = i;
                ea = k;
                continue;
            }
            tb = i;
            eb = k;
            break;
        }
    }
    return ta >= 0 && tb >= 0;
}

bool WalkBoxes::GetGateInfo(bool second, int t, int e, float radius, int& ta, int& ea, int& tb, int& eb, Vector3& p1,
                            Vector3& p2, Vector3& p3, Vector3& p4, const BorderEdges* border) const
{
    const Tri& gateTri = mTris[t];
    if (!(gateTri.mEdgeInfo[e].mEdgeFlags & eEdgeGate))
        return false;
    const int cornerV = second ? (e + 1) % 3 : e;
    const int v = gateTri.mVerts[cornerV];

    // A: the first border edge touching v; B: after A, the last triangle's first such edge.
    if (!FindBorderPair(v, border, ta, ea, tb, eb))
        return false;

    int a0 = ea, a1 = (ea + 1) % 3;
    if (mTris[ta].mVerts[a0] != v)
        std::swap(a0, a1);
    int b0 = eb, b1 = (eb + 1) % 3;
    if (mTris[tb].mVerts[b0] != v)
        std::swap(b0, b1);
    p1 = GetShrunkCorner(ta, a0, radius);
    p2 = GetShrunkCorner(ta, a1, radius);
    p3 = GetShrunkCorner(tb, b0, radius);
    p4 = GetShrunkCorner(tb, b1, radius);

    bool exchange;
    if (ta == t) {
        exchange = tb == t;
    } else if (tb == t) {
        exchange = true;
    } else {
        // Neither edge is the gate triangle's: which one continues the gate's side of the
        // border, judged by where A's line crosses the gate and the triangle's other edge.
        const Vector3 pv = mVerts[v].mPos;
        const Vector3 u = mVerts[gateTri.mVerts[second ? e : (e + 1) % 3]].mPos;
        const Vector3 w = mVerts[gateTri.mVerts[(e + 2) % 3]].mPos;
        const Vector3 lineA = p2 + Unit(p1 - p2) * 10000.0f;
        const Vector3 g = pv + Unit(u - pv) * 10000.0f;
        const Vector3 h = pv + Unit(w - pv) * 10000.0f;
        Vector3 x1, x2, onLine;
        SegSegNearestPoints(pv, g, p2, lineA, &x1, &onLine);
        SegSegNearestPoints(pv, h, p2, lineA, &x2, &onLine);
        const float d1 = (x1 - pv).LengthSquared();
        const float d2 = (x2 - pv).LengthSquared();
        bool keep;
        if (!second)
            keep = d1 < 0.001f || (d2 > 0.001f && (p2 - x2).Length() < (p2 - x1).Length());
        else
            keep = d1 >= 0.001f && d2 > 0.001f && (p1 - x2).Length() < (p1 - x1).Length();
        exchange = !keep;
    }
    if (exchange) {
        std::swap(ta, tb);
        std::swap(ea, eb);
        std::swap(p1, p3);
        std::swap(p2, p4);
    }
    return true;
}
