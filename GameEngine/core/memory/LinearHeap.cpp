/*
 * Alloc bumps mUsed in the first page with room, searching from mpCurrentPage onward. When no page
 * fits, it appends a new engine-heap page sized to the request plus padding, or to the default
 * page size if that is larger. FreeAll zeroes every page's mUsed and rewinds to the first page, so
 * pages are reused in order. ReleaseAll hands the pages back. Both destroy the New objects first,
 * because their wrappers live inside the pages.
 */
#include "core/memory/LinearHeap.h"

#include "core/debug/MemConsole.h"

#include <cstdint>

// Alignment the engine heap gives every block, and so every page's data.
static constexpr int kHeapAlign = int(alignof(std::max_align_t));

// Offset in the page at which a block of align fits after the used bytes.
static int64_t AlignedOffset(LinearHeap::Page* page, int align)
{
    // The absolute address is aligned, not the offset: data at 0x1010 with 5 used and align 16
    // gives 0x1015, rounded up to 0x1020, so the offset is 16.
    const uintptr_t data = reinterpret_cast<uintptr_t>(page->Data());
    uintptr_t at = data + uintptr_t(page->mUsed);
    if (align > 1)
        at = (at + uintptr_t(align) - 1) & ~(uintptr_t(align) - 1);
    return int64_t(at - data);
}

void* LinearHeap::Alloc(int size, int align)
{
    if (size < 0 || (align > 1 && (align & (align - 1)))) {
        MemConsoleLine("LinearHeap: bad request of %d bytes aligned to %d", size, align);
        return nullptr;
    }
    // Pages that do not fit are left behind until FreeAll.
    Page* last = nullptr;
    for (Page* page = mpCurrentPage; page; page = page->mpNext) {
        // The current page moves past pages that are too full, so later calls never look back at
        // them.
        mpCurrentPage = page;
        const int64_t offset = AlignedOffset(page, align);
        if (int64_t(page->mCapacity) >= offset + size) {
            page->mUsed = int(offset + size);
            return page->Data() + offset;
        }
        last = page;
    }

    // Page data is only kHeapAlign-aligned, so a larger alignment may need up to align -
    // kHeapAlign extra bytes: align 64 with kHeapAlign 16 gives 48.
    const int64_t pad = align > kHeapAlign ? align - kHeapAlign : 0;
    int64_t capacity = int64_t(size) + pad;
    if (capacity < mDefaultPageSize)
        capacity = mDefaultPageSize;
    // Capacity and header together must fit the int fields and the long request.
    if (capacity + kPageDataOffset > 0x7FFFFFFF) {
        MemConsoleLine("LinearHeap: request of %d bytes is too large", size);
        return nullptr;
    }
    Page* page = static_cast<Page*>(MacHeap::Alloc(mHeapType, long(capacity + kPageDataOffset)));
    if (!page)
        return nullptr;
    page->mCapacity = int(capacity);
    page->mUsed = 0;
    page->mpNext = nullptr;
    // Last is null only when the loop saw no page, so the tail is found by walking from the first
    // page.
    if (!last) {
        last = mpFirstPage;
        while (last && last->mpNext)
            last = last->mpNext;
    }
    if (last)
        last->mpNext = page;
    else
        mpFirstPage = page;
    ++mPageCount;
    mTotalPageBytes += int(capacity);
    mpCurrentPage = page;

    const int64_t offset = AlignedOffset(page, align);
    page->mUsed = int(offset + size);
    return page->Data() + offset;
}

void LinearHeap::DestroyObjects()
{
    ObjWrapperBase* wrapper = mpObjList;
    while (wrapper) {
        ObjWrapperBase* next = wrapper->mpNext;
        // ObjWrapperBase's destructor is virtual, so this runs T's destructor, newest object
        // first.
        wrapper->~ObjWrapperBase();  // the memory stays in its page
        wrapper = next;
    }
    mpObjList = nullptr;
    mObjCount = 0;
}

void LinearHeap::FreeAll()
{
    DestroyObjects();
    for (Page* page = mpFirstPage; page; page = page->mpNext)
        page->mUsed = 0;
    mpCurrentPage = mpFirstPage;
}

void LinearHeap::ReleaseAll()
{
    DestroyObjects();
    Page* page = mpFirstPage;
    while (page) {
        Page* next = page->mpNext;
        MacHeap::Free(page);
        page = next;
    }
    mpFirstPage = nullptr;
    mpCurrentPage = nullptr;
    mPageCount = 0;
    mTotalPageBytes = 0;
}
