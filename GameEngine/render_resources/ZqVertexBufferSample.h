#pragma once
// Vertex samples: a shared, copy-on-write reference to a run of vertices (3 floats each) that
// vertex animation reads and mixes. The mesh keeps one sample of rest positions and one of rest
// normals; the mesh object's vertex animation mixes scratch samples into them every frame.
//
// A sample of allocator A makes its data with A (ZqHeapAllocator: the engine heap;
// ZqFastTempAllocator: the fast, then the temporary scratch buffer, released by their markers).
// The data remembers the allocator that made it, so samples of different allocators can share
// data and each copy gives it back the right way. When the scratch buffers are full, data falls
// back to the engine heap instead of failing.
//
// Mixing: Copy takes another sample's vertices; Accumulate adds another sample's vertices from a
// start vertex on; BlendAccumulate moves vertices towards another sample's by a weight. Vertices
// that would land outside this sample are skipped.
//
// In object streams (keyframe tracks, constant and packed values of vertex animation) a sample is
// its vertex count (int32), the vertex size (int32, 12), then the vertices, three floats each.
// Reading refuses a negative count, another vertex size and more vertices than the stream holds,
// with a console line; a count of 0 leaves the sample without data.
//
// Main thread only.

#include "core/memory/ZqAllocator.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/stream/MetaStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

struct ZqPositionSampleData {
    static constexpr int kVertSize = 12;
    static constexpr const char* kTypeName = "ZqPositionSampleData";
};
struct ZqNormalSampleData {
    static constexpr int kVertSize = 12;
    static constexpr const char* kTypeName = "ZqNormalSampleData";
};

// The counted vertices behind samples of every allocator: the record, then the vertices.
struct ZqVertexSampleBlock {
    int mRefCount;
    int mNumVerts;
    float* mpVerts;
    IZqAllocator* mpAllocator;
    void* mpBlock;  // what the allocator gave: the record sits aligned inside it
};

template <class T, class A = ZqHeapAllocator>
class ZqVertexBufferSample {
    template <class, class>
    friend class ZqVertexBufferSample;

public:
    ZqVertexBufferSample() = default;
    ZqVertexBufferSample(const ZqVertexBufferSample& other) : mpData(other.mpData)
    {
        if (mpData)
            ++mpData->mRefCount;
    }
    ZqVertexBufferSample& operator=(const ZqVertexBufferSample& other)
    {
        Share(other.mpData);
        return *this;
    }
    ~ZqVertexBufferSample() { Release(); }

    int GetNumVerts() const { return mpData ? mpData->mNumVerts : 0; }
    static constexpr int GetVertSize() { return T::kVertSize; }
    bool HasData() const { return mpData != nullptr; }
    bool IsShared() const { return mpData && mpData->mRefCount > 1; }
    // Whether both samples hold the same data.
    template <class B>
    bool SharesDataWith(const ZqVertexBufferSample<T, B>& other) const
    {
        return mpData && mpData == other.mpData;
    }

    // The first vertex, read-only; empty data is made when there is none (null only without memory).
    const float* GetData()
    {
        if (!mpData)
            SetNumVerts(0);
        return mpData ? mpData->mpVerts : nullptr;
    }
    // The first vertex, after copying data shared with another sample.
    float* GetWritableData()
    {
        if (!mpData)
            SetNumVerts(0);
        else if (mpData->mRefCount > 1)
            SetNumVerts(mpData->mNumVerts);
        return mpData ? mpData->mpVerts : nullptr;
    }
    // Sizes the writable data to `count` vertices, keeping what fits; new vertices are zero.
    // Without memory the sample keeps its old data.
    void SetNumVerts(int count)
    {
        if (count < 0)
            count = 0;
        Data* data = MakeData(count);
        if (!data)
            return;
        const int keep = mpData ? (mpData->mNumVerts < count ? mpData->mNumVerts : count) : 0;
        if (keep > 0)
            std::memcpy(data->mpVerts, mpData->mpVerts, size_t(keep) * T::kVertSize);
        Release();
        mpData = data;
    }
    // Copies bytes into the data from its start; at most the data's size.
    void SetData(const void* source, int bytes)
    {
        float* dest = GetWritableData();
        const int room = GetNumVerts() * T::kVertSize;
        if (dest && source && bytes > 0)
            std::memcpy(dest, source, size_t(bytes < room ? bytes : room));
    }

    // Becomes a private copy of the other's vertices (its count, its bytes).
    template <class B>
    void Copy(const ZqVertexBufferSample<T, B>& other)
    {
        const int count = other.GetNumVerts();
        Data* data = MakeData(count);
        if (!data)
            return;
        if (count > 0)
            std::memcpy(data->mpVerts, other.mpData->mpVerts, size_t(count) * T::kVertSize);
        Release();
        mpData = data;
    }

    // Adds each vertex of the other onto the vertex at start + its index.
    template <class B>
    void Accumulate(const ZqVertexBufferSample<T, B>& other, int start)
    {
        int first, count;
        if (!Overlap(other, start, first, count))
            return;
        const float* source = other.mpData->mpVerts + size_t(first) * 3;
        float* dest = GetWritableData() + size_t(start + first) * 3;
        for (int i = 0; i < count * 3; ++i)
            dest[i] = dest[i] + source[i];
    }

    // Moves each vertex at start + index towards the other's vertex by the weight. A sample with
    // no data that takes a whole other sample (start 0, weight above 0.999999) shares its data.
    template <class B>
    void BlendAccumulate(const ZqVertexBufferSample<T, B>& other, float weight, int start)
    {
        if (!mpData && start == 0 && weight > 0.999999f) {
            Share(other.mpData);
            return;
        }
        int first, count;
        if (!Overlap(other, start, first, count))
            return;
        const float* source = other.mpData->mpVerts + size_t(first) * 3;
        float* dest = GetWritableData() + size_t(start + first) * 3;
        for (int i = 0; i < count * 3; ++i)
            dest[i] = dest[i] + (source[i] - dest[i]) * weight;
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription sSerialize;
        sSerialize.mId = eMetaOpSerialize;
        sSerialize.mpOpFn = &MetaOperation_Serialize;
        pDesc->InstallSpecializedMetaOperation(&sSerialize);
    }

    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
    {
        ZqVertexBufferSample* sample = static_cast<ZqVertexBufferSample*>(pObj);
        MetaStream* stream = static_cast<MetaStream*>(pUserData);
        if (!sample || !stream)
            return eMetaOp_Fail;
        int32_t count = sample->GetNumVerts();
        int32_t size = T::kVertSize;
        stream->serialize_int32(count);
        stream->serialize_int32(size);
        if (stream->IsWrite()) {
            if (count > 0)
                stream->serialize_bytes(reinterpret_cast<char*>(sample->mpData->mpVerts), count * T::kVertSize);
            return eMetaOp_Succeed;
        }
        sample->Release();
        if (stream->IsBad())
            return eMetaOp_Fail;
        if (count < 0) {
            stream->MarkBad("a negative count of vertices");
            return eMetaOp_Fail;
        }
        if (size != T::kVertSize) {
            char what[64];
            std::snprintf(what, sizeof(what), "vertices of %d bytes", int(size));
            stream->MarkBad(what);
            return eMetaOp_Fail;
        }
        if (count == 0)
            return eMetaOp_Succeed;
        if (!stream->CheckElementCount(count, T::kVertSize))
            return eMetaOp_Fail;
        Data* data = MakeData(count);
        if (!data) {
            stream->MarkBad("no memory for vertices");
            return eMetaOp_Fail;
        }
        sample->mpData = data;
        stream->serialize_bytes(reinterpret_cast<char*>(data->mpVerts), count * T::kVertSize);
        return stream->IsBad() ? eMetaOp_Fail : eMetaOp_Succeed;
    }

private:
    typedef ZqVertexSampleBlock Data;

    // A block of A (the engine heap when A has no room) holding the record and `count` zeroed
    // vertices; null without memory.
    static Data* MakeData(int count)
    {
        if (count > (0x7FFFFFFF - int(sizeof(Data)) - 16) / T::kVertSize)
            return nullptr;
        const int bytes = int(sizeof(Data)) + int(alignof(Data)) - 1 + count * T::kVertSize;
        IZqAllocator* allocator = &A::Instance;
        void* block = allocator->Allocate(bytes);
        if (!block && allocator != &ZqHeapAllocator::Instance) {
            allocator = &ZqHeapAllocator::Instance;
            block = allocator->Allocate(bytes);
        }
        if (!block)
            return nullptr;
        const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + alignof(Data) - 1) & ~uintptr_t(alignof(Data) - 1);
        Data* data = reinterpret_cast<Data*>(at);
        data->mRefCount = 1;
        data->mNumVerts = count;
        data->mpVerts = reinterpret_cast<float*>(data + 1);
        data->mpAllocator = allocator;
        data->mpBlock = block;
        if (count > 0)
            std::memset(data->mpVerts, 0, size_t(count) * T::kVertSize);
        return data;
    }

    // The other's vertices [first, first + count) that land inside this sample from `start` on.
    template <class B>
    bool Overlap(const ZqVertexBufferSample<T, B>& other, int start, int& first, int& count) const
    {
        const int64_t own = GetNumVerts();
        const int64_t from = start < 0 ? -int64_t(start) : 0;
        int64_t to = other.GetNumVerts();
        if (int64_t(start) + to > own)
            to = own - int64_t(start);
        if (to <= from)
            return false;
        first = int(from);
        count = int(to - from);
        return true;
    }

    void Share(Data* data)
    {
        if (data)
            ++data->mRefCount;
        Release();
        mpData = data;
    }
    void Release()
    {
        if (mpData && --mpData->mRefCount == 0)
            mpData->mpAllocator->Deallocate(mpData->mpBlock);
        mpData = nullptr;
    }

    Data* mpData = nullptr;
};

// Only the samples are described; their data and allocator classes are named inside them.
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
