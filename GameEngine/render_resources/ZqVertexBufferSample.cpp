/*
 * The counted vertex store: its array lies in a block from the store's allocator, padded so the
 * array can start on a pointer boundary. mpBlock keeps that block for Deallocate, and mVertexData
 * points at the aligned start. SetNumVerts replaces the array by making a new one, copying into
 * it, then freeing the old one. CopyInto, Combine's growth and reading all resize through it. The
 * three accumulate operations share Combine, which clips the source to this store's range.
 */
#include "render_resources/ZqVertexBufferSample.h"

#include "core/math/Vector.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

ZQ_DEFINE_CLASS_GPOOL(ZqVertexSampleDataBase);

// The count is copied out before `delete this`, since no member may be read afterwards; any result
// of 0 or below deletes the store.
int ZqVertexSampleDataBase::ModifyRefCount(int d)
{
    mReferenceCount += d;
    const int count = mReferenceCount;
    if (count <= 0)
        delete this;
    return count;
}

// Count 0 gives a null array with ok still true, which SetNumVerts uses to drop the array. With a
// slack of 7, 2 vertices ask for 24 + 7 = 31 bytes; the guard keeps count * 12 + 7 within int.
void* ZqVertexSampleDataBase::NewArray(int count, void*& block, bool& ok)
{
    ok = true;
    block = nullptr;
    if (count <= 0)
        return nullptr;
    constexpr int kSlack = int(alignof(void*)) - 1;
    if (count > (0x7FFFFFFF - kSlack) / kVertSize) {
        ok = false;
        return nullptr;
    }
    const int bytes = count * kVertSize + kSlack;
    block = mAllocator ? mAllocator->Allocate(bytes) : nullptr;
    // There is no retry when the allocator already is the heap; switching mAllocator makes
    // FreeArray and later arrays use the heap too.
    if (!block && mAllocator != &ZqHeapAllocator::Instance) {
        // Scratch full: the engine heap, which then gives the array back.
        block = ZqHeapAllocator::Instance.Allocate(bytes);
        if (block)
            mAllocator = &ZqHeapAllocator::Instance;
    }
    if (!block) {
        ok = false;
        return nullptr;
    }
    // The scratch buffers hand out memory at any byte.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + kSlack) & ~uintptr_t(kSlack);
    void* array = reinterpret_cast<void*>(at);
    std::memset(array, 0, size_t(count) * size_t(kVertSize));
    return array;
}

void ZqVertexSampleDataBase::FreeArray()
{
    if (mpBlock && mAllocator)
        mAllocator->Deallocate(mpBlock);
    mpBlock = nullptr;
    mVertexData = nullptr;
}

// The old array stays until the new one is filled, so a failure changes nothing. `before` is kept
// because NewArray may switch mAllocator to the heap while the old block still belongs to the
// scratch allocator. Shrinking 4 vertices to 2 copies 24 bytes.
bool ZqVertexSampleDataBase::SetNumVerts(int count)
{
    if (count < 0)
        count = 0;
    if (count == mNumVerts)
        return true;
    bool ok;
    IZqAllocator* const before = mAllocator;
    void* block;
    void* array = NewArray(count, block, ok);
    if (!ok)
        return false;
    const int keep = mNumVerts < count ? mNumVerts : count;
    if (keep > 0)
        std::memcpy(array, mVertexData, size_t(keep) * size_t(kVertSize));
    if (mpBlock && before)
        before->Deallocate(mpBlock);
    mpBlock = block;
    mVertexData = array;
    mNumVerts = count;
    mVertSize = kVertSize;
    return true;
}

bool ZqVertexSampleDataBase::CopyInto(ZqVertexSampleDataBase& copy) const
{
    if (!copy.SetNumVerts(mNumVerts))
        return false;
    if (mNumVerts > 0)
        std::memcpy(copy.mVertexData, mVertexData, size_t(mNumVerts) * size_t(kVertSize));
    return true;
}

// Example: a src of 5 vertices into a store of 4 at start 2 gives from 0 and to 2, so src 0-1 land
// on 2-3. At start -3 it gives from 3 and to 5, so src 3-4 land on 0-1. The store grows only from
// start 0, and the 64-bit sums keep start + n from overflowing.
template <class Op>
void ZqVertexSampleDataBase::Combine(const ZqVertexSampleDataBase& src, int start, Op op)
{
    const int n = src.mNumVerts;
    if (n < 1)
        return;
    if (start == 0 && mNumVerts < n && !SetNumVerts(n))
        return;
    // Only the vertices that land inside this store.
    const int64_t from = start < 0 ? -int64_t(start) : 0;
    int64_t to = n;
    if (int64_t(start) + to > mNumVerts)
        to = int64_t(mNumVerts) - start;
    if (to <= from)
        return;
    const float* s = src.GetFloats() + from * 3;
    float* d = GetFloats() + (int64_t(start) + from) * 3;
    for (int64_t i = 0; i < (to - from) * 3; ++i)
        op(d[i], s[i]);
}

void ZqVertexSampleDataBase::Accumulate(const ZqVertexSampleDataBase& src, int start)
{
    Combine(src, start, [](float& d, float s) { d = d + s; });
}

void ZqVertexSampleDataBase::ScaledAccumulate(const ZqVertexSampleDataBase& src, float weight, int start)
{
    Combine(src, start, [weight](float& d, float s) { d = d + weight * s; });
}

void ZqVertexSampleDataBase::BlendAccumulate(const ZqVertexSampleDataBase& src, float weight, int start)
{
    Combine(src, start, [weight](float& d, float s) { d = d + (s - d) * weight; });
}

void ZqVertexSampleDataBase::Normalize()
{
    float* v = GetFloats();
    for (int i = 0; i < mNumVerts; ++i) {
        Vector3 n(v[i * 3], v[i * 3 + 1], v[i * 3 + 2]);
        n.Normalize();
        v[i * 3] = n.x;
        v[i * 3 + 1] = n.y;
        v[i * 3 + 2] = n.z;
    }
}

// On writing, the count and size come from the fields; on reading, the values read replace them.
// Both are checked and CheckElementCount runs before SetNumVerts allocates anything.
bool ZqVertexSampleDataBase::Serialize(MetaStream& stream)
{
    int32_t count = mNumVerts;
    int32_t size = mVertSize;
    stream.serialize_int32(count);
    stream.serialize_int32(size);
    if (stream.IsWrite()) {
        if (count > 0)
            stream.serialize_bytes(static_cast<char*>(mVertexData), count * kVertSize);
        return !stream.IsBad();
    }
    if (stream.IsBad())
        return false;
    if (count < 0) {
        stream.MarkBad("a negative count of vertices");
        return false;
    }
    if (size != kVertSize) {
        char what[64];
        std::snprintf(what, sizeof(what), "vertices of %d bytes", int(size));
        stream.MarkBad(what);
        return false;
    }
    if (count > 0 && !stream.CheckElementCount(count, kVertSize))
        return false;
    if (!SetNumVerts(count)) {
        stream.MarkBad("no memory for vertices");
        return false;
    }
    if (count > 0)
        stream.serialize_bytes(static_cast<char*>(mVertexData), count * kVertSize);
    return !stream.IsBad();
}

void ZqVertexSampleDataBase::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sNumVerts, sVertSize;
    ZQ_META_MEMBER(pDesc, sNumVerts, ZqVertexSampleDataBase, mNumVerts, 0);
    ZQ_META_MEMBER(pDesc, sVertSize, ZqVertexSampleDataBase, mVertSize, 0);
    static MetaOperationDescription sSerialize;
    sSerialize.mId = eMetaOpSerialize;
    sSerialize.mpOpFn = &MetaOperation_Serialize;
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

// pUserData carries the MetaStream; a null object or a null stream fails.
MetaOpResult ZqVertexSampleDataBase::MetaOperation_Serialize(void* pObj, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void* pUserData)
{
    ZqVertexSampleDataBase* store = static_cast<ZqVertexSampleDataBase*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    return store && stream && store->Serialize(*stream) ? eMetaOp_Succeed : eMetaOp_Fail;
}
