#pragma once
// Vertex samples: a shared, copy-on-write reference to a run of vertices (3 floats each) that
// vertex animation reads and mixes. The mesh keeps one sample of rest positions and one of rest
// normals. This holds the counted data and the calls the mesh needs (SetNumVerts, SetData,
// GetData, GetWritableData); mixing comes with the animation code.

#include "core/MacHeap.h"

#include <cstdint>
#include <cstring>

struct ZqPositionSampleData {
    static constexpr int kVertSize = 12;
};
struct ZqNormalSampleData {
    static constexpr int kVertSize = 12;
};
struct ZqHeapAllocator {
    static void* Alloc(int bytes) { return MacHeap::Alloc(bytes); }
    static void Free(void* block) { MacHeap::Free(block); }
};

template <class T, class A>
class ZqVertexBufferSample {
public:
    ZqVertexBufferSample() = default;
    ZqVertexBufferSample(const ZqVertexBufferSample& other) : mpData(other.mpData)
    {
        if (mpData)
            ++mpData->mRefCount;
    }
    ZqVertexBufferSample& operator=(const ZqVertexBufferSample& other)
    {
        if (other.mpData)
            ++other.mpData->mRefCount;
        Release();
        mpData = other.mpData;
        return *this;
    }
    ~ZqVertexBufferSample() { Release(); }

    int GetNumVerts() const { return mpData ? mpData->mNumVerts : 0; }
    static constexpr int GetVertSize() { return T::kVertSize; }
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
    void SetNumVerts(int count)
    {
        if (count < 0)
            count = 0;
        Data* data = static_cast<Data*>(A::Alloc(int(sizeof(Data))));
        if (!data)
            return;
        data->mRefCount = 1;
        data->mNumVerts = count;
        data->mpVerts = count > 0 ? static_cast<float*>(A::Alloc(count * T::kVertSize)) : nullptr;
        if (count > 0 && !data->mpVerts) {
            A::Free(data);
            return;
        }
        if (count > 0) {
            std::memset(data->mpVerts, 0, size_t(count) * T::kVertSize);
            const int keep = mpData ? (mpData->mNumVerts < count ? mpData->mNumVerts : count) : 0;
            if (keep > 0)
                std::memcpy(data->mpVerts, mpData->mpVerts, size_t(keep) * T::kVertSize);
        }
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
    bool IsShared() const { return mpData && mpData->mRefCount > 1; }

private:
    struct Data {
        int mRefCount;
        int mNumVerts;
        float* mpVerts;
    };
    void Release()
    {
        if (mpData && --mpData->mRefCount == 0) {
            A::Free(mpData->mpVerts);
            A::Free(mpData);
        }
        mpData = nullptr;
    }
    Data* mpData = nullptr;
};
