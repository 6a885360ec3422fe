/*
 * Hands out raw blocks from a chain of pages taken from MacHeap, and never frees a block on its
 * own. Alloc bumps through the first page in the chain with enough room, or else pushes a new page
 * to the front. Contains tells whether a pointer lies in any page's data. ReleaseAll returns every
 * page at once, which invalidates every block handed out.
 */
#include "meta/MetaNameHeap.h"

#include "core/MacHeap.h"

#include <cstddef>

namespace {

// This header sits at the start of each MacHeap block, and the page's data follows it directly.
struct NamePage {
    NamePage* mpNext;
    int mCapacity;
    int mUsed;
    char* Data() { return reinterpret_cast<char*>(this + 1); }
};

const int kNamePageSize = 4096;
NamePage* sgFirstNamePage = nullptr;

}  // namespace

void* MetaNameHeap::Alloc(int size)
{
    if (size < 0)
        return nullptr;
    // The search is first-fit in chain order, so the newest pages are tried first.
    for (NamePage* page = sgFirstNamePage; page; page = page->mpNext) {
        if (page->mCapacity - page->mUsed >= size) {
            char* block = page->Data() + page->mUsed;
            page->mUsed += size;
            return block;
        }
    }
    // A 10000-byte request gets a page of its own that is full at once, while a 100-byte request
    // gets a 4096-byte page.
    const int capacity = size > kNamePageSize ? size : kNamePageSize;
    NamePage* page = static_cast<NamePage*>(MacHeap::Alloc(int(sizeof(NamePage)) + capacity));
    if (!page)
        return nullptr;
    page->mpNext = sgFirstNamePage;
    page->mCapacity = capacity;
    page->mUsed = size;
    sgFirstNamePage = page;
    return page->Data();
}

bool MetaNameHeap::Contains(const void* p)
{
    for (NamePage* page = sgFirstNamePage; page; page = page->mpNext) {
        const char* data = page->Data();
        if (p >= data && p < data + page->mCapacity)
            return true;
    }
    return false;
}

void MetaNameHeap::ReleaseAll()
{
    for (NamePage* page = sgFirstNamePage; page;) {
        NamePage* next = page->mpNext;
        MacHeap::Free(page);
        page = next;
    }
    sgFirstNamePage = nullptr;
}
