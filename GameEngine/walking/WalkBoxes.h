#pragma once
// WalkBoxes: the resource ("wbox") that says where characters may walk in a scene. A named mesh of
// triangles over shared vertices; each triangle knows its neighbour across every edge, and every
// corner knows the direction and the rate at which it moves inward when the mesh is shrunk by a
// walking radius. Normals, edge directions and corner directions share one table of unit vectors.
//
// The file is the five members written member by member; the stored form may hold quads, which
// loading turns into two triangles each before the one rebuild of everything derived (UpdateAll).
// Loading refuses a file whose triangles or quads name a vertex it does not hold, or whose
// vertices are not finite, with a console line.

#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/containers/SArray.h"
#include "core/math/Vector.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

class BoundingBox;
class MetaStream;
class MetaClassDescription;
class MetaMemberDescription;
class Plane;
class PointHash;
class Transform;
class WalkPath;

class WalkBoxes {
public:
    enum {
        eTriClosed = 0x10,    // taken by the running path search
        eTriDisabled = 0x20,  // set by scripts and area switches; may be stored
        eTriBad = 0x40,       // degenerate: the queries and the search pass it by
    };
    enum { eEdgeGate = 0x2 };

    // Edge k of a triangle runs from corner k to corner (k + 1) mod 3.
    struct Edge {
        uint32_t mEdgeFlags = 0;  // not stored: eEdgeGate when another triangle shares the edge
        int mV1 = 0;
        int mV2 = 0;
        int mEdgeDest = -1;     // the triangle across the edge, -1 when none
        int mEdgeDestEdge = 0;  // the matching edge's index in that triangle
        int mEdgeDir = 0;       // unit direction from mV1 to mV2, in mNormals
        float mMaxRadius = 0.0f;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        // The members as the default Serialize streams them (numbers, unblocked), without its
        // walk over the description: three edges a triangle make most of a file's members.
        static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData);
        // The members alone, in the order the description lists them.
        void SerializeMembers(MetaStream* stream);
        // Calls `f` on each stored member (four-byte numbers), in that order.
        template <class F>
        void ForEachStoredMember(F&& f)
        {
            f(mV1);
            f(mV2);
            f(mEdgeDest);
            f(mEdgeDestEdge);
            f(mEdgeDir);
            f(mMaxRadius);
        }
    };

    struct Tri {
        Tri();
        Flags mFlags;
        int mNormal = -1;
        int mQuadBuddy = -1;
        float mMaxRadius = 0.0f;
        SArray<int, 3> mVerts;
        SArray<Edge, 3> mEdgeInfo;
        SArray<int, 3> mVertOffsets;   // per corner: its inward direction, in mNormals
        SArray<float, 3> mVertScales;  // per corner: distance moved per unit of radius
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        // The members as the default Serialize streams them (the flags through it, the numbers
        // unblocked, each array in a block where the stream has them), without its walk over
        // the descriptions of the triangle and its arrays: triangles are most of a file.
        static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData);
    };

    struct Vert {
        Flags mFlags;
        Vector3 mPos;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        // The default Serialize; reading a file, a vertex after the first is taken straight from
        // the stream's buffer once the first has passed the version checks the default makes.
        static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData);
    };

    struct Quad {
        Quad();
        SArray<int, 4> mVerts;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    WalkBoxes() = default;
    WalkBoxes(const WalkBoxes& other);
    WalkBoxes& operator=(const WalkBoxes& other) = default;
    ~WalkBoxes();

    // How close two vertices, or two table directions, must be to count as one: their squared
    // distance below these.
    static constexpr float kSameVertex = 1e-12f;
    static constexpr float kSameDirection = 1.0000001e-6f;

    // The first vertex closer than 1e-6 to `pos` (squared distance below kSameVertex) unless
    // `forceNew`, else a new one.
    int AddVert(const Vector3& pos, bool forceNew);
    // The first table entry whose squared distance from `dir` is below kSameDirection, else `dir`
    // appended; `dir` is taken as it is, not normalised.
    int AddNormal(const Vector3& dir);
    // A new triangle over the three positions, then a full rebuild; its index.
    int AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNew);

    // Recomputes everything that follows from the positions and the triangles' vertices:
    // normals and bad marks, edge directions, neighbours, edge ends, corner directions and
    // scales (WalkBoxesUpdate.cpp).
    void UpdateAll();
    // The two border edges meeting at a gate's first (V1) or second (V2) vertex, each as
    // triangle and edge index, and their shrunk ends at radius r: p1, p3 near the vertex, p2, p4
    // at the far ends. False when the edge is no gate or the vertex has fewer than two.
    bool GetGateV1Info(int tri, int edge, float radius, int& triA, int& edgeA, int& triB, int& edgeB, Vector3& p1,
                       Vector3& p2, Vector3& p3, Vector3& p4) const;
    bool GetGateV2Info(int tri, int edge, float radius, int& triA, int& edgeA, int& triB, int& edgeB, Vector3& p1,
                       Vector3& p2, Vector3& p3, Vector3& p4) const;
    // Corner k of triangle `tri` moved inward by `radius`.
    Vector3 GetShrunkCorner(int tri, int corner, float radius) const;

    // --- queries (WalkBoxesQuery.cpp) ---
    // Point P dropped along triangle t's normal into its plane, tested against t shrunk by
    // `radius`. Without `out`: whether it lies inside (edges within 1e-5 count). With `out`: the
    // dropped point, or the nearest point of the shrunk triangle's edges, and true. A bad triangle
    // gives false and leaves `out` alone; the disabled bit is not tested.
    bool GetPointOnTri(int tri, const Vector3& point, float radius, Vector3* out) const;
    // The first triangle, disabled ones included, whose area holds the point's projection; -1.
    int GetTriangleContainingPoint(const Vector3& point) const;
    // True when the point lies on an enabled triangle (all triangles with `includeDisabled`);
    // `out` gets the point dropped vertically onto it, else the best point found: a triangle's
    // point wins when it lies nearer the vertical line's crossing of that triangle's plane than the
    // best so far does. A `height` other than -1 asks IntersectsWalkBoxes with a line straight
    // down from `height` above.
    bool GetPointOnWalkBoxes(const Vector3& point, float radius, Vector3* out, bool includeDisabled,
                             float height) const;
    // The line through `origin` along `dir` against every triangle's plane: true when it hits
    // an eligible triangle after the first; `out` gets that point or the nearest found. Triangle
    // 0 seeds the best whatever its flags. With a `height`, only planes within that band count and
    // distances are horizontal. A line that crosses no plane leaves `out` alone.
    bool IntersectsWalkBoxes(const Vector3& origin, const Vector3& dir, float radius, Vector3* out,
                             bool includeDisabled, float height) const;
    void EnableAllTris();
    // Enables (or disables) every triangle that the box, placed by `placement`, touches.
    void SetTrisIntersectingEnabled(const BoundingBox& box, const Transform& placement, bool enable);

    // --- path search (WalkBoxesPath.cpp) ---
    // Where a walk from `from` heading for `to` crosses edge `edge` of triangle `tri`, kept
    // `radius` from the edge's ends (with ends that pass each other, on the reversed segment).
    Vector3 GetGatePoint(int tri, int edge, float radius, const Vector3& from, const Vector3& to) const;
    // Fills `path` (cleared first) with straight pieces from `start` to `end` placed on the walk
    // boxes, crossing gates only into enabled triangles. When the goal's triangle cannot be
    // reached and `allowFallback`, the path goes to the reachable point nearest the goal. False
    // (an empty path) when no triangle takes either point, when a point is not a number, or
    // when nothing is reached.
    bool FindPath(const Vector3& start, const Vector3& end, float radius, WalkPath& path, bool allowFallback);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Reading and writing alike: the members, then each quad as two triangles, the name from the
    // stream when reading, one rebuild. A stored index outside the vertices or a position that is
    // not finite fails the read with a line.
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_SetObjectName(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData);

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3> mNormals;
    DCArray<Quad> mQuads;

private:
    // Per vertex, the border edges (no gate) that touch it, in triangle and edge order: what the
    // gate lookups search, gathered once by the rebuild.
    struct BorderEdges;

    bool IsEligible(int tri, bool includeDisabled) const;
    Plane GetTriPlane(int tri) const;
    // The first triangle holding the point (radius 0, disabled ones too), else the point moved
    // onto the enabled walk boxes and the first triangle holding that; -1.
    int PlacePoint(const Vector3& point, float radius, Vector3& placed) const;
    // With `border`, the border edges come from it; without, from a pass over every triangle.
    bool GetGateInfo(bool second, int tri, int edge, float radius, int& triA, int& edgeA, int& triB, int& edgeB,
                     Vector3& p1, Vector3& p2, Vector3& p3, Vector3& p4, const BorderEdges* border) const;
    // The two border edges at vertex v that a gate's end is judged by: A, the first; B, after A,
    // the first of the last triangle that has one. False when v has fewer than two.
    bool FindBorderPair(int v, const BorderEdges* border, int& triA, int& edgeA, int& triB, int& edgeB) const;
    // The file's triangles and quads name vertices it holds, and its positions are finite;
    // otherwise the reason.
    const char* FindStoredFault() const;
    // Triangles added from quads, before the one rebuild. With `vertices` (a hash of the vertex
    // table kept up to date here), vertices are found through it rather than by AddVert's scan.
    int AppendTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNew, PointHash* vertices = nullptr);
    int FindOrAddVert(const Vector3& pos, PointHash& vertices);
};

ZQ_META_CLASS_NAME(WalkBoxes);
ZQ_META_CLASS_NAME_AS(WalkBoxes::Tri, "WalkBoxes::Tri");
ZQ_META_CLASS_NAME_AS(WalkBoxes::Edge, "WalkBoxes::Edge");
ZQ_META_CLASS_NAME_AS(WalkBoxes::Vert, "WalkBoxes::Vert");
ZQ_META_CLASS_NAME_AS(WalkBoxes::Quad, "WalkBoxes::Quad");
