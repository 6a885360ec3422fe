#include "meta/description/MetaNameHeap.h"

#include "core/memory/LinearHeap.h"

LinearHeap& MetaNameHeap::Get()
{
    // Made on first use: descriptions may be built during other units' static initialisation.
    static LinearHeap sgNameHeap(4096, 1, eStringAlloc);
    return sgNameHeap;
}

void* MetaNameHeap::Alloc(int size) { return Get().Alloc(size, 1); }

bool MetaNameHeap::Contains(const void* p)
{
    for (LinearHeap::Page* page = Get().GetFirstPage(); page; page = page->mpNext) {
        const char* data = page->Data();
        if (p >= data && p < data + page->mCapacity)
            return true;
    }
    return false;
}

void MetaNameHeap::ReleaseAll() { Get().ReleaseAll(); }
