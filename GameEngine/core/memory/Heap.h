#pragma once
// A region heap: TLSF over a region its owner made, with a count of the bytes
// in use. The region belongs to its owner; the heap never frees it.

#include "core/memory/MacHeap.h"
#include "core/memory/TLSF.h"

#include <cstdint>

class Heap {
public:
    Heap() {}
    ~Heap() {}

    // False when the region cannot hold a TLSF structure (the heap then gives no blocks).
    bool Initialize(HeapType type, char* start, char* end);
    // Null block: allocates; 0 bytes: frees and returns null; failure: null, old block kept.
    void* Realloc(void* block, int bytes);
    void Free(void* block);
    bool InHeap(void* p) const;
    float GetPercentUsed() const;

    // Bytes counted per live block on top of its size.
    static uint32_t GetBlockAccounting() { return uint32_t(tlsf_block_header_size()); }

    HeapType GetHeapType() const { return mHeapType; }
    uint32_t GetSize() const { return mSize; }
    uint32_t GetUsed() const { return mUsed; }
    tlsf_t GetTlsf() const { return mTlsf; }

private:
    HeapType mHeapType = 0;
    tlsf_t mTlsf = nullptr;
    uint32_t mSize = 0;
    uint32_t mUsed = 0;
    char* mpStart = nullptr;
    char* mpEnd = nullptr;
};
