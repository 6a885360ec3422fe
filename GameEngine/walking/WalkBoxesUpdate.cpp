// The rebuild of everything a walk-box mesh derives from its vertex positions and triangles, and
// the border edges met at the ends of a gate.

#include "core/debug/ConsoleBase.h"
#include "core/math/Intersect.h"
#include "walking/WalkBoxes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kGateRadius = 0.01f;

Vector3 Unit(Vector3 v)
{
    v.Normalize();
    return v;
}

}  // namespace

void WalkBoxes::UpdateAll()
{
    mNormals.Clear();

    // Normals, bad marks and edge directions.
    for (int i = 0; i < mTris.mSize; ++i) {
        Tri& tri = mTris[i];
        const Vector3 p0 = mVerts[tri.mVerts[0]].mPos;
        const Vector3 p1 = mVerts[tri.mVerts[1]].mPos;
        const Vector3 p2 = mVerts[tri.mVerts[2]].mPos;
        const Vector3 a = Unit(p1 - p0);
        const Vector3 b = Unit(p2 - p0);
        Vector3 normal = Cross(a, b);
        const float area = normal.Normalize();
        tri.mNormal = AddNormal(normal);
        // Two corner-0 edges pointing the same way, or opposite ways, or a corner on corner 0
        // (no normal at all): the triangle has no inside.
        const float along = Dot(a, b);
        if (along >= 0.99999f || along <= -0.99999f || area == 0.0f || std::isnan(along)) {
            ConsoleBase::Log(0) << "Walkboxes have bad triangle (#" << i << ")\n";
            tri.mFlags.mFlags |= eTriBad;
        } else {
            tri.mFlags.mFlags &= ~eTriBad;
        }
        tri.mEdgeInfo[0].mEdgeDir = AddNormal(Unit(p1 - p0));
        tri.mEdgeInfo[1].mEdgeDir = AddNormal(Unit(p2 - p1));
        tri.mEdgeInfo[2].mEdgeDir = AddNormal(Unit(p0 - p2));
    }

    // Neighbours: vertices count as equal by index only; a later match wins.
    for (int i = 0; i < mTris.mSize; ++i) {
        Tri& tri = mTris[i];
        for (Edge& edge : tri.mEdgeInfo) {
            edge.mEdgeFlags &= ~uint32_t(eEdgeGate);
            edge.mEdgeDest = -1;
        }
        for (int j = 0; j < mTris.mSize; ++j) {
            if (j == i)
                continue;
            const Tri& other = mTris[j];
            for (int k = 0; k < 3; ++k) {
                const int a = tri.mVerts[k], b = tri.mVerts[(k + 1) % 3];
                for (int m = 0; m < 3; ++m) {
                    const int c = other.mVerts[m], d = other.mVerts[(m + 1) % 3];
                    if ((a == c && b == d) || (a == d && b == c)) {
                        tri.mEdgeInfo[k].mEdgeFlags |= eEdgeGate;
                        tri.mEdgeInfo[k].mEdgeDest = j;
                        tri.mEdgeInfo[k].mEdgeDestEdge = m;
                    }
                }
            }
        }
    }

    // Edge ends, and each corner's inward direction along its bisector, at the rate that keeps it
    // one radius from both of its edges.
    for (Tri& tri : mTris) {
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mV1 = tri.mVerts[k];
            tri.mEdgeInfo[k].mV2 = tri.mVerts[(k + 1) % 3];
            const Vector3 p = mVerts[tri.mVerts[k]].mPos;
            const Vector3 u = Unit(mVerts[tri.mVerts[(k + 1) % 3]].mPos - p);
            const Vector3 w = Unit(mVerts[tri.mVerts[(k + 2) % 3]].mPos - p);
            // Rounding can push the cosine past 1; a flat corner moves nowhere.
            const float cosine = std::clamp(Dot(w, u), -1.0f, 1.0f);
            const float angle = acosf(cosine);
            tri.mVertOffsets[k] = AddNormal(Unit(u + w));
            const float sine = sinf(angle * 0.5f);
            tri.mVertScales[k] = sine == 0.0f || std::isnan(sine) ? 0.0f : 1.0f / sine;
        }
    }

    // Corners at the ends of a gate move to where the two border edges meeting there, each moved
    // inward, cross. The gate lookups see only the values above until all are done.
    std::vector<SArray<int, 3>> offsets(size_t(mTris.mSize));
    std::vector<SArray<float, 3>> scales(size_t(mTris.mSize));
    for (int t = 0; t < mTris.mSize; ++t) {
        offsets[size_t(t)] = mTris[t].mVertOffsets;
        scales[size_t(t)] = mTris[t].mVertScales;
    }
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
        offsets[size_t(t)][corner] = AddNormal(d);
        scales[size_t(t)][corner] = length / kGateRadius;
    };
    for (int t = 0; t < mTris.mSize; ++t) {
        for (int e = 0; e < 3; ++e) {
            int ta, ea, tb, eb;
            Vector3 p1, p2, p3, p4;
            if (GetGateV1Info(t, e, kGateRadius, ta, ea, tb, eb, p1, p2, p3, p4))
                moveCorner(t, e, p1, p2, p3, p4);
            if (GetGateV2Info(t, e, kGateRadius, ta, ea, tb, eb, p1, p2, p3, p4))
                moveCorner(t, (e + 1) % 3, p1, p2, p3, p4);
        }
    }
    for (int t = 0; t < mTris.mSize; ++t) {
        mTris[t].mVertOffsets = offsets[size_t(t)];
        mTris[t].mVertScales = scales[size_t(t)];
        mTris[t].mMaxRadius = 100000.0f;
    }
}

bool WalkBoxes::GetGateV1Info(int tri, int edge, float radius, int& triA, int& edgeA, int& triB, int& edgeB,
                              Vector3& p1, Vector3& p2, Vector3& p3, Vector3& p4) const
{
    return GetGateInfo(false, tri, edge, radius, triA, edgeA, triB, edgeB, p1, p2, p3, p4);
}

bool WalkBoxes::GetGateV2Info(int tri, int edge, float radius, int& triA, int& edgeA, int& triB, int& edgeB,
                              Vector3& p1, Vector3& p2, Vector3& p3, Vector3& p4) const
{
    return GetGateInfo(true, tri, edge, radius, triA, edgeA, triB, edgeB, p1, p2, p3, p4);
}

bool WalkBoxes::GetGateInfo(bool second, int t, int e, float radius, int& ta, int& ea, int& tb, int& eb, Vector3& p1,
                            Vector3& p2, Vector3& p3, Vector3& p4) const
{
    const Tri& gateTri = mTris[t];
    if (!(gateTri.mEdgeInfo[e].mEdgeFlags & eEdgeGate))
        return false;
    const int cornerV = second ? (e + 1) % 3 : e;
    const int v = gateTri.mVerts[cornerV];

    // A: the first border edge touching v; B: after A, the last triangle's first such edge.
    ta = ea = tb = eb = -1;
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
    if (ta < 0 || tb < 0)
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
