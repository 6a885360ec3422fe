/*
 * Copies, frees and streams the triangle octree, its nodes and its index buffers, all allocated
 * from MacHeap through class-level new and delete. Octree_Triangles::MetaOperation_Serialize first
 * runs the default member pass for mNumIndexBuffers. It then hands the root node and each index
 * buffer to their own serialize operations through PerformMetaOperation, and a node's operation
 * recurses into its eight children when mbHasChildren is set. On reading, each level frees what it
 * held and allocates fresh objects before filling them. Counts, depth and bytes left are checked
 * against the stream, and bad data marks the stream bad. tNodeDepth carries the recursion depth,
 * per thread, between nested node calls.
 */
#include "render/buffers/Octree_Triangles.h"

#include "core/CoreValueTypesMeta.h"
#include "core/memory/MacHeap.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <algorithm>

namespace {

// The fewest bytes a node takes in a stream (a box of six floats, two flags, five numbers).
constexpr int kMinNodeBytes = 24 + 2 + 5 * 4;

// This is the depth of the node being streamed on this thread. Each node call raises it around its
// children and lowers it afterwards, even when a child fails, so the next top-level read starts
// from zero.
thread_local int tNodeDepth = 0;

// Runs a serialize operation directly on one object, with its class description and no member
// context, and passes the stream as user data. Every nested object here is reached this way.
MetaOpResult SerializeWith(void* object, const MetaClassDescription* description, MetaOperation operation,
                           MetaStream* stream)
{
    return PerformMetaOperation(object, description, nullptr, eMetaOpSerialize, operation, stream);
}

// Installs function as the class's own serialize operation. Each caller passes a function-level
// static description, so the address handed over stays valid.
void InstallSerialize(MetaClassDescription* pDesc, MetaOperationDescription& op, MetaOperation function)
{
    op.mId = eMetaOpSerialize;
    op.mpOpFn = function;
    pDesc->InstallSpecializedMetaOperation(&op);
}

}  // namespace

// --- Octree_Triangles::OTNode -------------------------------------------------------------------

Octree_Triangles::OTNode::OTNode()
    : mBeginIndex(0), mNumPrimitives(0), mIndexBufferID(0), mbHasIndexBuffer(false), mbHasChildren(false),
      mNumDuplicatedTrianges(0), mPercentageDuplicatedTriangles(0.0f)
{
}

// Delegates to the default constructor so that every member, including the null child pointers, is
// set before operator= runs. operator= deletes the current children, which therefore have to be
// null rather than uninitialised.
Octree_Triangles::OTNode::OTNode(const OTNode& other) : OTNode() { *this = other; }

Octree_Triangles::OTNode& Octree_Triangles::OTNode::operator=(const OTNode& other)
{
    // Without this check, the loop below would delete this node's children and then copy from the
    // children it had just deleted.
    if (this == &other)
        return *this;
    mTriangles = other.mTriangles;
    mBoundingBox = other.mBoundingBox;
    mBeginIndex = other.mBeginIndex;
    mNumPrimitives = other.mNumPrimitives;
    mIndexBufferID = other.mIndexBufferID;
    mbHasIndexBuffer = other.mbHasIndexBuffer;
    mbHasChildren = other.mbHasChildren;
    mNumDuplicatedTrianges = other.mNumDuplicatedTrianges;
    mPercentageDuplicatedTriangles = other.mPercentageDuplicatedTriangles;
    // Each node owns its children: a copy gets children of its own rather than sharing them.
    for (int i = 0; i < 8; ++i) {
        // The old child is dropped before copying, so an assigned node never keeps a child the
        // source lacks. Copying a child recurses through its whole subtree.
        mpChildren[i].DeleteObject();
        if (other.mpChildren[i])
            mpChildren[i] = new OTNode(*other.mpChildren[i]);
    }
    return *this;
}

Octree_Triangles::OTNode::~OTNode()
{
    // Deleting each child frees its subtree through this same destructor. The PtrModifyRefCount
    // overload in the header makes these pointers count nothing, so this is where children are
    // released.
    for (Ptr<OTNode>& child : mpChildren)
        child.DeleteObject();
}

// Because this is noexcept, a failed MacHeap::Alloc makes the new-expression yield null without
// running the constructor. The serialize code checks for that null after each allocation.
void* Octree_Triangles::OTNode::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void Octree_Triangles::OTNode::operator delete(void* block) { MacHeap::Free(block); }

// Reuses OctreeNode's octant split on a temporary node that carries only this node's box.
BoundingBox Octree_Triangles::OTNode::GetOctantBounds(int octant) const
{
    OctreeNode node;
    node.mBounds = mBoundingBox;
    return node.GetOctantBounds(octant);
}

MetaOpResult Octree_Triangles::OTNode::MetaOperation_Serialize(void* pObj,
                                                               const MetaClassDescription* pClassDescription,
                                                               const MetaMemberDescription* pContextDescription,
                                                               void* pUserData)
{
    OTNode* node = static_cast<OTNode*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!node || !stream)
        return eMetaOp_Fail;
    // The default pass streams the eight described members first, so when reading, mbHasChildren
    // is already known before any child is touched.
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail)
        return eMetaOp_Fail;
    // A leaf ends the node's data, and no child records follow it in the stream.
    if (!node->mbHasChildren)
        return eMetaOp_Succeed;
    if (stream->IsRead()) {
        // Refuses trees deeper than kMaxDepth (32) before allocating anything, which keeps the
        // recursion on this thread bounded.
        if (tNodeDepth >= kMaxDepth) {
            stream->MarkBad("an octree deeper than any mesh needs");
            return eMetaOp_Fail;
        }
        // kMinNodeBytes is 24 + 2 + 20 = 46, so eight children need at least 368 bytes. A stream
        // with fewer bytes left is refused before any child is allocated.
        if (stream->GetBytesLeft() < 8 * kMinNodeBytes) {
            stream->MarkBad("octree children past the end of their data");
            return eMetaOp_Fail;
        }
        // Each slot gets a fresh default node to fill. A null from the noexcept new is reported as
        // out of memory.
        for (Ptr<OTNode>& child : node->mpChildren) {
            child.DeleteObject();
            child = new OTNode();
            if (!child) {
                stream->MarkBad("no memory for an octree node");
                return eMetaOp_Fail;
            }
        }
    }
    ++tNodeDepth;
    bool ok = true;
    for (Ptr<OTNode>& child : node->mpChildren) {
        // When writing, a flagged node with an empty slot writes a default node there instead.
        // That node is a leaf, so the stream still holds eight child records.
        OTNode empty;
        OTNode* target = child ? child.Get() : &empty;
        if (SerializeWith(target, pClassDescription, &OTNode::MetaOperation_Serialize, stream) == eMetaOp_Fail) {
            ok = false;
            break;
        }
    }
    --tNodeDepth;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void Octree_Triangles::OTNode::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // mTriangles and mpChildren get no member entry, so the default pass skips them. Children
    // reach the stream only through MetaOperation_Serialize.
    static MetaMemberDescription sMembers[8];
    static MetaOperationDescription sSerialize;
    ZQ_META_MEMBER(pDesc, sMembers[0], OTNode, mBoundingBox, 0);
    ZQ_META_MEMBER(pDesc, sMembers[1], OTNode, mbHasIndexBuffer, 0);
    ZQ_META_MEMBER(pDesc, sMembers[2], OTNode, mbHasChildren, 0);
    ZQ_META_MEMBER(pDesc, sMembers[3], OTNode, mNumDuplicatedTrianges, 0);
    ZQ_META_MEMBER(pDesc, sMembers[4], OTNode, mPercentageDuplicatedTriangles, 0);
    ZQ_META_MEMBER(pDesc, sMembers[5], OTNode, mBeginIndex, 0);
    ZQ_META_MEMBER(pDesc, sMembers[6], OTNode, mNumPrimitives, 0);
    ZQ_META_MEMBER(pDesc, sMembers[7], OTNode, mIndexBufferID, 0);
    InstallSerialize(pDesc, sSerialize, &OTNode::MetaOperation_Serialize);
}

// --- Octree_Triangles::SWIndexBuffer ------------------------------------------------------------

Octree_Triangles::SWIndexBuffer::~SWIndexBuffer() { MacHeap::Free(mpIndexData); }

void* Octree_Triangles::SWIndexBuffer::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void Octree_Triangles::SWIndexBuffer::operator delete(void* block) { MacHeap::Free(block); }

MetaOpResult Octree_Triangles::SWIndexBuffer::MetaOperation_Serialize(void* pObj,
                                                                      const MetaClassDescription* pClassDescription,
                                                                      const MetaMemberDescription* pContextDescription,
                                                                      void* pUserData)
{
    SWIndexBuffer* buffer = static_cast<SWIndexBuffer*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!buffer || !stream)
        return eMetaOp_Fail;
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail)
        return eMetaOp_Fail;
    // The byte count is worked out in 64 bits so a large mNumIndex cannot overflow; for example,
    // 40000 indices are 80000 bytes. A negative count gives a negative byte count.
    const int64_t bytes = int64_t(buffer->mNumIndex) * 2;
    if (stream->IsWrite()) {
        // A zero or negative count writes no index data after the member.
        if (bytes <= 0)
            return eMetaOp_Succeed;
        // WriteData's result is compared with bytes, and a short write fails the operation.
        if (buffer->mpIndexData)
            return stream->WriteData(reinterpret_cast<const char*>(buffer->mpIndexData), int(bytes)) == bytes
                       ? eMetaOp_Succeed
                       : eMetaOp_Fail;
        // A count without its indices: zeros keep the stream readable.
        for (int64_t i = 0; i < buffer->mNumIndex; ++i) {
            uint16_t zero = 0;
            stream->serialize_uint16(zero);
        }
        return eMetaOp_Succeed;
    }
    // Reading frees the old data first, so a failed read never pairs stale indices with the newly
    // read count.
    MacHeap::Free(buffer->mpIndexData);
    buffer->mpIndexData = nullptr;
    // Refuses a negative count, or one whose bytes exceed what the stream has left; for example,
    // 1000 indices need 2000 bytes. On refusal the count is zeroed to match the null data.
    if (buffer->mNumIndex < 0 || bytes > stream->GetBytesLeft()) {
        buffer->mNumIndex = 0;
        stream->MarkBad("octree indices past the end of their data");
        return eMetaOp_Fail;
    }
    if (bytes == 0)
        return eMetaOp_Succeed;
    buffer->mpIndexData = static_cast<uint16_t*>(MacHeap::Alloc(int(bytes)));
    if (!buffer->mpIndexData) {
        buffer->mNumIndex = 0;
        stream->MarkBad("no memory for octree indices");
        return eMetaOp_Fail;
    }
    // A short read fails but leaves the allocated block and its count in place, and the destructor
    // frees them.
    if (stream->ReadData(reinterpret_cast<char*>(buffer->mpIndexData), int(bytes)) != bytes)
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

void Octree_Triangles::SWIndexBuffer::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Only mNumIndex is described, and the index data after it is streamed by the custom
    // operation.
    static MetaMemberDescription sNumIndex;
    static MetaOperationDescription sSerialize;
    ZQ_META_MEMBER(pDesc, sNumIndex, SWIndexBuffer, mNumIndex, 0);
    InstallSerialize(pDesc, sSerialize, &SWIndexBuffer::MetaOperation_Serialize);
}

// --- Octree_Triangles ---------------------------------------------------------------------------

Octree_Triangles::Octree_Triangles() : mpRoot(nullptr), mpIndexBuffers{}, mNumIndexBuffers(0) {}

Octree_Triangles::~Octree_Triangles()
{
    // Deleting the root frees the whole tree, because each node deletes its children.
    delete mpRoot;
    for (SWIndexBuffer*& buffer : mpIndexBuffers) {
        delete buffer;
        buffer = nullptr;
    }
}

void* Octree_Triangles::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void Octree_Triangles::operator delete(void* block) { MacHeap::Free(block); }

MetaOpResult Octree_Triangles::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                       const MetaMemberDescription* pContextDescription,
                                                       void* pUserData)
{
    Octree_Triangles* octree = static_cast<Octree_Triangles*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!octree || !stream)
        return eMetaOp_Fail;
    const bool reading = stream->IsRead();
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail)
        return eMetaOp_Fail;
    if (reading) {
        // The count has just been read by the default pass. Values outside 0 to 10 are refused and
        // zeroed before any buffer is touched.
        if (octree->mNumIndexBuffers < 0 || octree->mNumIndexBuffers > kMaxIndexBuffers) {
            octree->mNumIndexBuffers = 0;
            stream->MarkBad("an octree with more index buffers than it can hold");
            return eMetaOp_Fail;
        }
        // All ten slots are freed, not only the counted ones, so buffers from an earlier, longer
        // read do not survive.
        for (SWIndexBuffer*& buffer : octree->mpIndexBuffers) {
            delete buffer;
            buffer = nullptr;
        }
        // A fresh root replaces any old tree, and the node operation allocates the children as it
        // reads them.
        delete octree->mpRoot;
        octree->mpRoot = new OTNode();
        if (!octree->mpRoot) {
            stream->MarkBad("no memory for an octree node");
            return eMetaOp_Fail;
        }
    }
    const MetaClassDescription* nodeClass = MetaClassDescription_Typed<OTNode>::GetMetaClassDescription();
    OTNode emptyNode;
    // When writing an octree that has no root, a default node is written, which is a leaf, so a
    // root record is always present.
    OTNode* root = octree->mpRoot ? octree->mpRoot : &emptyNode;
    if (SerializeWith(root, nodeClass, &OTNode::MetaOperation_Serialize, stream) == eMetaOp_Fail)
        return eMetaOp_Fail;

    const MetaClassDescription* bufferClass = MetaClassDescription_Typed<SWIndexBuffer>::GetMetaClassDescription();
    // Keeps the loop within the array's ten slots; on reading, the count is already within 0 to
    // 10.
    const int count = std::min(octree->mNumIndexBuffers, int32_t(kMaxIndexBuffers));
    for (int i = 0; i < count; ++i) {
        SWIndexBuffer*& buffer = octree->mpIndexBuffers[i];
        // On reading, each counted slot gets a fresh buffer. On writing, a null slot writes an
        // empty buffer, whose count is zero.
        if (reading) {
            delete buffer;
            buffer = new SWIndexBuffer();
            if (!buffer) {
                stream->MarkBad("no memory for an octree index buffer");
                return eMetaOp_Fail;
            }
        }
        SWIndexBuffer emptyBuffer;
        SWIndexBuffer* target = buffer ? buffer : &emptyBuffer;
        if (SerializeWith(target, bufferClass, &SWIndexBuffer::MetaOperation_Serialize, stream) == eMetaOp_Fail)
            return eMetaOp_Fail;
    }
    // Even when every operation succeeded, a stream marked bad during reading fails the whole
    // octree.
    return reading && stream->IsBad() ? eMetaOp_Fail : eMetaOp_Succeed;
}

void Octree_Triangles::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sNumIndexBuffers;
    static MetaOperationDescription sSerialize;
    // mNumIndexBuffers is the only described member. The root and the buffers are streamed after
    // it by the custom operation.
    ZQ_META_MEMBER(pDesc, sNumIndexBuffers, Octree_Triangles, mNumIndexBuffers, 0);
    InstallSerialize(pDesc, sSerialize, &Octree_Triangles::MetaOperation_Serialize);
}
