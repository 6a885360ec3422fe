#pragma once
// Vertex samples: a shared, copy-on-write reference to a run of vertices (3 floats each) that
// vertex animation reads and mixes. The mesh keeps one sample of rest positions and one of rest
// normals; vertex tracks decode their keys into samples, and the mesh object mixes scratch
// samples into its own every frame.
//
// ZqVertexSampleDataBase is the store behind samples: a counted record from its own pool with
// the vertex array, which comes from the store's allocator. A sample of allocator A makes new
// stores with A (ZqHeapAllocator: the engine heap; ZqFastTempAllocator: the fast, then the
// temporary scratch buffer, given back by restoring their markers). The store remembers its
// allocator, so samples of different allocators can share a store and each gives it back the
// right way. When the scratch buffers are full, an array falls back to the engine heap instead of
// failing. A scratch store must not outlive the buffer markers under which it was made.
//
// Arithmetic (src has n vertices; start is a vertex offset into this sample): Accumulate adds,
// ScaledAccumulate adds w x src, BlendAccumulate moves towards src by w. Nothing happens for
// n < 1; from start 0 this sample first grows to n vertices when it has fewer; vertices that
// would land outside it are skipped. An empty sample that takes a whole src (start 0, w above
// 0.999999) in BlendAccumulate or ScaledAccumulate shares src's store instead of copying it.
// Writing through a sample whose store is shared first gives it a private copy.
//
// In object streams (keyframe tracks, constant and packed values of vertex animation) a sample is
// its store's vertex count (int32), the vertex size (int32, 12), then the vertices, three floats
// each. Reading refuses a negative count, another vertex size and more vertices than the stream
// holds, with a console line; a count of 0 leaves the sample without data.
//
// Main thread only; reference counts are not atomic.

#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "core/memory/ZqAllocator.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/stream/MetaStream.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The counted store of one sample.
class ZqVertexSampleDataBase {
public:
    static constexpr int kVertSize = 12;

    // An empty store (no vertices, no array) of the allocator; reference count 0.
    explicit ZqVertexSampleDataBase(IZqAllocator* allocator) : mAllocator(allocator) {}
    ~ZqVertexSampleDataBase() { FreeArray(); }
    ZqVertexSampleDataBase(const ZqVertexSampleDataBase&) = delete;
    ZqVertexSampleDataBase& operator=(const ZqVertexSampleDataBase&) = delete;

    ZQ_DECLARE_CLASS_GPOOL(ZqVertexSampleDataBase)

    // Adds d to the reference count and returns it; at 0 the store is deleted (its array back to
    // its allocator, the store back to the pool).
    int ModifyRefCount(int d);

    void* GetData(int index) { return static_cast<char*>(mVertexData) + size_t(index) * size_t(mVertSize); }
    const void* GetData(int index) const
    {
        return static_cast<const char*>(mVertexData) + size_t(index) * size_t(mVertSize);
    }
    float* GetFloats() { return static_cast<float*>(mVertexData); }
    const float* GetFloats() const { return static_cast<const float*>(mVertexData); }

    // A new zero-filled array of `count` vertices, the first min(old, count) copied into it; nothing
    // when the count is already `count`. False without memory (the store is left as it was).
    bool SetNumVerts(int count);
    // A new store of class S (reference count 0) with this one's vertices in an array of
    // `allocator`; null without memory.
    template <class S = ZqVertexSampleDataBase>
    S* Copy(IZqAllocator* allocator) const
    {
        S* copy = new S(allocator);
        if (!CopyInto(*copy)) {
            delete copy;
            return nullptr;
        }
        return copy;
    }

    // dest[start + i] += src[i]; += w src[i]; += (src[i] - dest[start + i]) w.
    void Accumulate(const ZqVertexSampleDataBase& src, int start);
    void ScaledAccumulate(const ZqVertexSampleDataBase& src, float weight, int start);
    void BlendAccumulate(const ZqVertexSampleDataBase& src, float weight, int start);
    // Scales every vertex to length 1 (shorter than 1e-20: left as it is).
    void Normalize();

    // The store in an object stream (above); on reading, the array comes from the store's
    // allocator. A failure marks the stream bad with a line.
    bool Serialize(MetaStream& stream);

    // Described with its members "mNumVerts" and "mVertSize" and this Serialize operation.
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData);

    IZqAllocator* mAllocator;
    int mReferenceCount = 0;
    int mNumVerts = 0;
    int mVertSize = kVertSize;
    void* mVertexData = nullptr;

private:
    void* mpBlock = nullptr;  // what the allocator gave: mVertexData lies aligned inside it

    bool CopyInto(ZqVertexSampleDataBase& copy) const;
    // An array of `count` zeroed vertices from the allocator (the engine heap when it has no
    // room, which then becomes the store's allocator), aligned as a pointer; the block it lies in
    // goes to `block`. Null without memory or for count 0.
    void* NewArray(int count, void*& block, bool& ok);
    void FreeArray();
    template <class Op>
    void Combine(const ZqVertexSampleDataBase& src, int start, Op op);
};

inline void PtrModifyRefCount(ZqVertexSampleDataBase* store, int d) { store->ModifyRefCount(d); }

ZQ_META_CLASS_NAME(ZqVertexSampleDataBase);

// The two kinds of store: operations, no fields.
class ZqPositionSampleData : public ZqVertexSampleDataBase {
public:
    static constexpr const char* kTypeName = "ZqPositionSampleData";
    using ZqVertexSampleDataBase::ZqVertexSampleDataBase;
};
class ZqNormalSampleData : public ZqVertexSampleDataBase {
public:
    static constexpr const char* kTypeName = "ZqNormalSampleData";
    using ZqVertexSampleDataBase::ZqVertexSampleDataBase;
    void Finalize() { Normalize(); }
};

template <class T, class A = ZqHeapAllocator>
class ZqVertexBufferSample {
    template <class, class>
    friend class ZqVertexBufferSample;

public:
    // The mixers recognise vertex samples by this, and blend them in scratch samples.
    static constexpr bool kVertexSample = true;
    typedef ZqVertexBufferSample<T, ZqFastTempAllocator> ScratchSample;

    ZqVertexBufferSample() = default;
    // A new empty store of the allocator (no vertices, no array).
    explicit ZqVertexBufferSample(IZqAllocator* allocator)
    {
        if (allocator)
            mpData = new T(allocator);
    }
    ZqVertexBufferSample(const ZqVertexBufferSample& other) : mpData(other.mpData) {}
    ZqVertexBufferSample& operator=(const ZqVertexBufferSample& other)
    {
        mpData = other.mpData;
        return *this;
    }

    int GetNumVerts() const { return mpData ? mpData->mNumVerts : 0; }
    static constexpr int GetVertSize() { return ZqVertexSampleDataBase::kVertSize; }
    bool HasData() const { return mpData.Get() != nullptr; }
    bool IsShared() const { return mpData && mpData->mReferenceCount > 1; }
    T* GetStore() const { return mpData.Get(); }
    // Whether both samples hold the same store.
    template <class B>
    bool SharesDataWith(const ZqVertexBufferSample<T, B>& other) const
    {
        return mpData && mpData.Get() == other.mpData.Get();
    }
    // Holds the other's store (of whatever allocator).
    template <class B>
    void Share(const ZqVertexBufferSample<T, B>& other)
    {
        mpData = other.mpData.Get();
    }
    void Swap(ZqVertexBufferSample& other)
    {
        T* mine = mpData.Get();
        if (mine)
            mine->ModifyRefCount(1);
        mpData = other.mpData.Get();
        other.mpData = mine;
        if (mine)
            mine->ModifyRefCount(-1);
    }
    void Clear() { mpData = nullptr; }

    // The first vertex, read-only; an empty store is made when there is none.
    const float* GetData()
    {
        if (!mpData)
            mpData = new T(&A::Instance);
        return mpData->GetFloats();
    }
    // The first vertex of the writable store: this sample's own, after copying one that is shared.
    float* GetWritableData()
    {
        T* store = GetWritableStore();
        return store ? store->GetFloats() : nullptr;
    }
    // Sizes the writable store to `count` vertices, keeping what fits; new vertices are zero.
    // Without memory the sample keeps its old vertices.
    void SetNumVerts(int count)
    {
        if (count < 0)
            count = 0;
        if (mpData && mpData->mReferenceCount > 1 && count != mpData->mNumVerts) {
            // A private store of the new size straight away rather than a copy to resize.
            Ptr<T> fresh(new T(&A::Instance));
            if (!fresh->SetNumVerts(count))
                return;
            const int keep = mpData->mNumVerts < count ? mpData->mNumVerts : count;
            CopyVerts(fresh->mVertexData, mpData->mVertexData, keep);
            mpData = fresh;
            return;
        }
        if (T* store = GetWritableStore())
            store->SetNumVerts(count);
    }
    // Copies bytes into the vertices from the first; at most the sample's size.
    void SetData(const void* source, int bytes)
    {
        T* store = GetWritableStore();
        if (!store || !source || bytes <= 0)
            return;
        const int room = store->mNumVerts * GetVertSize();
        CopyBytes(store->mVertexData, source, bytes < room ? bytes : room);
    }

    // Becomes a private copy of the other's vertices (its count, its bytes).
    template <class B>
    void Copy(const ZqVertexBufferSample<T, B>& other)
    {
        const int count = other.GetNumVerts();
        if (SharesDataWith(other) && !IsShared())
            return;
        SetNumVerts(count);
        T* store = GetWritableStore();
        if (store && store->mNumVerts == count && count > 0)
            CopyVerts(store->mVertexData, other.mpData->mVertexData, count);
    }
    // Copies the other's vertices into this sample's own vertices without resizing them when it
    // already has some (vertices it lacks are dropped, those it has beyond the other's are zero);
    // else as Copy.
    template <class B>
    void CopyKeepingCount(const ZqVertexBufferSample<T, B>& other)
    {
        const int own = GetNumVerts();
        if (own == 0) {
            Copy(other);
            return;
        }
        const int count = other.GetNumVerts();
        const int keep = count < own ? count : own;
        T* store = GetWritableStore();
        if (!store)
            return;
        if (keep > 0 && store != other.mpData.Get())
            CopyVerts(store->mVertexData, other.mpData->mVertexData, keep);
        ZeroVerts(store->GetData(keep), own - keep);
    }

    template <class B>
    void Accumulate(const ZqVertexBufferSample<T, B>& src, int start)
    {
        if (src.GetNumVerts() < 1)
            return;
        if (T* store = GetWritableStore())
            store->Accumulate(*src.mpData, start);
    }
    template <class B>
    void ScaledAccumulate(const ZqVertexBufferSample<T, B>& src, float weight, int start)
    {
        if (TakeWhole(src, weight, start))
            return;
        if (src.GetNumVerts() < 1)
            return;
        if (T* store = GetWritableStore())
            store->ScaledAccumulate(*src.mpData, weight, start);
    }
    template <class B>
    void BlendAccumulate(const ZqVertexBufferSample<T, B>& src, float weight, int start)
    {
        if (TakeWhole(src, weight, start))
            return;
        if (src.GetNumVerts() < 1)
            return;
        if (T* store = GetWritableStore())
            store->BlendAccumulate(*src.mpData, weight, start);
    }
    // Normals: every vertex scaled to length 1.
    void Finalize() requires std::is_same_v<T, ZqNormalSampleData>
    {
        if (T* store = GetWritableStore())
            store->Finalize();
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription sSerialize;
        sSerialize.mId = eMetaOpSerialize;
        sSerialize.mpOpFn = &MetaOperation_Serialize;
        pDesc->InstallSpecializedMetaOperation(&sSerialize);
    }

    // The store's form; a sample without a store is written as one of no vertices, and reading
    // no vertices leaves the sample without a store.
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
    {
        ZqVertexBufferSample* sample = static_cast<ZqVertexBufferSample*>(pObj);
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        if (!sample || !stream)
            return eMetaOp_Fail;
        if (stream->IsWrite()) {
            if (sample->mpData)
                return sample->mpData->Serialize(*stream) ? eMetaOp_Succeed : eMetaOp_Fail;
            T empty(&A::Instance);
            return empty.Serialize(*stream) ? eMetaOp_Succeed : eMetaOp_Fail;
        }
        sample->mpData = nullptr;
        Ptr<T> store(new T(&A::Instance));
        if (!store->Serialize(*stream))
            return eMetaOp_Fail;
        if (store->mNumVerts > 0)
            sample->mpData = store;
        return eMetaOp_Succeed;
    }

private:
    // This sample's store when it has one of its own; else a new one (a copy of the shared store
    // with A, or an empty store of A), which the sample then holds. Null without memory.
    T* GetWritableStore()
    {
        if (mpData && mpData->mReferenceCount < 2)
            return mpData.Get();
        T* store = mpData ? mpData->template Copy<T>(&A::Instance) : new T(&A::Instance);
        if (!store)
            return nullptr;
        mpData = store;
        return store;
    }
    template <class B>
    bool TakeWhole(const ZqVertexBufferSample<T, B>& src, float weight, int start)
    {
        if (start != 0 || !(weight > 0.999999f) || mpData)
            return false;
        Share(src);
        return true;
    }
    static void CopyVerts(void* dest, const void* src, int count)
    {
        if (count > 0)
            CopyBytes(dest, src, count * GetVertSize());
    }
    static void CopyBytes(void* dest, const void* src, int bytes);
    static void ZeroVerts(void* dest, int count);

    Ptr<T> mpData;
};

template <class T, class A>
void ZqVertexBufferSample<T, A>::CopyBytes(void* dest, const void* src, int bytes)
{
    if (bytes > 0 && dest != src)
        __builtin_memmove(dest, src, size_t(bytes));
}

template <class T, class A>
void ZqVertexBufferSample<T, A>::ZeroVerts(void* dest, int count)
{
    if (count > 0)
        __builtin_memset(dest, 0, size_t(count) * size_t(GetVertSize()));
}

// Only the samples are described; their store and allocator classes are named inside them.
template <class T, class A>
struct MetaClassName<ZqVertexBufferSample<T, A>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("ZqVertexBufferSample");
        builder.ArgText(T::kTypeName);
        builder.ArgText(std::is_same_v<A, ZqHeapAllocator> ? "ZqHeapAllocator" : "ZqFastTempAllocator");
        builder.End();
    }
};
