/*
 * Sets up TLSF over the owner's region, then routes blocks through it. Realloc and Free keep mUsed
 * equal to the TLSF overhead plus, for each live block, its size and GetBlockAccounting.
 * GetPercentUsed divides that count by the region size. Until Initialize succeeds, mTlsf is null,
 * so every call gives null or does nothing.
 */
#include "core/memory/Heap.h"

#include "core/debug/MemConsole.h"

bool Heap::Initialize(HeapType type, char* start, char* end)
{
    mHeapType = type;
    mpStart = start;
    mpEnd = end;
    mSize = 0;
    mUsed = 0;
    mTlsf = nullptr;
    // The region must fit in 32 bits because mSize and mUsed are uint32_t; a 5 GiB region is
    // refused.
    if (!start || end < start || uint64_t(end - start) > 0xFFFFFFFFull) {
        MemConsoleLine("Heap: region from %p to %p is not usable", static_cast<void*>(start), static_cast<void*>(end));
        return false;
    }
    mSize = uint32_t(end - start);
    mTlsf = tlsf_create(start, mSize);
    if (!mTlsf)
        return false;
    mUsed = uint32_t(tlsf_overhead());
    return true;
}

void* Heap::Realloc(void* block, int bytes)
{
    if (!mTlsf || bytes < 0)
        return nullptr;
    // The old charge is read before tlsf_realloc, which may move or free the block.
    const uint32_t oldCharge = block ? uint32_t(tlsf_block_size(block)) + GetBlockAccounting() : 0;
    void* result = tlsf_realloc(mTlsf, block, size_t(bytes));
    // A failed growth leaves the old block in place and still counted.
    if (!result && block && bytes != 0)
        return nullptr;
    const uint32_t newCharge = result ? uint32_t(tlsf_block_size(result)) + GetBlockAccounting() : 0;
    // A 48-byte block grown to 96 changes the charge from 48+h to 96+h, so mUsed rises by 48.
    mUsed = mUsed - oldCharge + newCharge;
    return result;
}

void Heap::Free(void* block)
{
    if (!block || !mTlsf)
        return;
    mUsed -= uint32_t(tlsf_block_size(block)) + GetBlockAccounting();
    tlsf_free(mTlsf, block);
}

bool Heap::InHeap(void* p) const
{
    const char* c = static_cast<const char*>(p);
    // mpEnd is one past the region's last byte.
    return mpStart && c >= mpStart && c <= mpEnd - 1;
}

float Heap::GetPercentUsed() const { return mSize ? float(mUsed) / float(mSize) : 0.0f; }
