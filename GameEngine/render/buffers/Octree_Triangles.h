#pragma once
// Octree_Triangles: the triangle octree a mesh's triangle set may carry: axis-aligned boxes,
// eight children per inner node, whose nodes point at runs of triangle indices kept in up to
// ten 16-bit index buffers of the octree's own (in engine memory, not OpenGL). It is read and
// written inside the mesh stream by its own serialize operation and freed with its owner;
// nothing in the runtime walks it.
//
// Stream form (members in description order, blocked as their classes are):
//   octree        mNumIndexBuffers (int32), the root node, then each index buffer
//   node          mBoundingBox, mbHasIndexBuffer, mbHasChildren, mNumDuplicatedTrianges,
//                 mPercentageDuplicatedTriangles, mBeginIndex, mNumPrimitives, mIndexBufferID;
//                 with children, the eight children in octant order 0 to 7
//   index buffer  mNumIndex (int32), then mNumIndex little-endian uint16 indices
//
// Reading refuses more than kMaxIndexBuffers buffers, negative counts, counts or children the
// stream's bytes cannot hold and trees deeper than kMaxDepth; a failed read leaves whatever was
// read in the tree, freed with it.

#include "core/containers/LinkedListBase.h"
#include "core/math/BoundingBox.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MetaClassDescription;
class MetaMemberDescription;

class Octree_Triangles {
public:
    static constexpr int kMaxIndexBuffers = 10;
    static constexpr int kMaxDepth = 32;

    // A triangle gathered while a tree is built (the indices of its corners).
    struct OTTriangle {
        uint16_t mIndices[3] = {0, 0, 0};
    };

    class OTNode : public ListNode<OTNode, 0> {
    public:
        OTNode();
        // Copies the triangles, box, counts, flags and the child pointers (not the children).
        OTNode(const OTNode& other);
        OTNode& operator=(const OTNode& other);
        // Deletes the eight children first.
        ~OTNode();

        // The box from the centre to the corner the octant picks: a clear bit 2, 1 or 0 takes
        // the maximum x, y or z, a set bit the minimum (octant 0 is the high corner).
        BoundingBox GetOctantBounds(int octant) const;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData);
        static void* operator new(size_t size) noexcept;
        static void operator delete(void* block);

        std::vector<OTTriangle> mTriangles;  // not stored
        BoundingBox mBoundingBox;
        int32_t mBeginIndex;
        int32_t mNumPrimitives;
        int32_t mIndexBufferID;
        bool mbHasIndexBuffer;
        bool mbHasChildren;
        Ptr<OTNode> mpChildren[8];
        int32_t mNumDuplicatedTrianges;
        float mPercentageDuplicatedTriangles;
    };

    class SWIndexBuffer {
    public:
        SWIndexBuffer() : mpIndexData(nullptr), mNumIndex(0) {}
        ~SWIndexBuffer();
        SWIndexBuffer(const SWIndexBuffer&) = delete;
        SWIndexBuffer& operator=(const SWIndexBuffer&) = delete;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData);
        static void* operator new(size_t size) noexcept;
        static void operator delete(void* block);

        uint16_t* mpIndexData;  // engine heap, or null
        int32_t mNumIndex;
    };

    Octree_Triangles();
    // Deletes the tree and every index buffer with its data.
    ~Octree_Triangles();
    Octree_Triangles(const Octree_Triangles&) = delete;
    Octree_Triangles& operator=(const Octree_Triangles&) = delete;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    OTNode* mpRoot;
    SWIndexBuffer* mpIndexBuffers[kMaxIndexBuffers];
    int32_t mNumIndexBuffers;
};

// Nodes own their children outright: the counted pointers count nothing.
inline void PtrModifyRefCount(Octree_Triangles::OTNode*, int) {}

ZQ_META_CLASS_NAME(Octree_Triangles);
ZQ_META_CLASS_NAME_AS(Octree_Triangles::OTNode, "Octree_Triangles::OTNode");
ZQ_META_CLASS_NAME_AS(Octree_Triangles::SWIndexBuffer, "Octree_Triangles::SWIndexBuffer");
