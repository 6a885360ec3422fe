/*
 * Exercises LinearHeap, a bump allocator that carves requests from pages in order and moves to a
 * fresh page when the current one cannot hold a request. FreeAll resets it to the first page, and
 * ReleaseAll or destruction returns every page. The tests trace placement and alignment within a
 * page, page growth for oversized requests, and the refusal of bad requests with an error line on
 * stderr. They also check that destructors of objects made through New run newest first. MacHeap's
 * byte count, read before and after, shows that page memory is returned in full.
 */
#include "core/memory/LinearHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// HeapTracked destructors append their id here, so a test can read the order in which the heap
// destroyed its objects.
std::vector<int> sgDestroyed;

struct HeapTracked {
    int mId;
    explicit HeapTracked(int id = -1) : mId(id) {}
    ~HeapTracked() { sgDestroyed.push_back(mId); }
};

struct Plain {
    int mValue = 42;
};

// Distance of p from the start of the current page's data; it only means something while p lies on
// that page.
ptrdiff_t OffsetInPage(LinearHeap& heap, void* p) { return static_cast<char*>(p) - heap.GetCurrentPage()->Data(); }

}  // namespace

TEST(LinearHeap, AlignsWithinThePageAndGrowsPages)
{
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    {
        LinearHeap heap(4096, 1, eStringAlloc);
        EXPECT_EQ(heap.GetHeapType(), 1);
        EXPECT_EQ(heap.GetAllocType(), eStringAlloc);
        void* a = heap.Alloc(20, 1);
        EXPECT_EQ(OffsetInPage(heap, a), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
        // Worked: the first block used offsets 0 to 19, so rounding 20 up to a multiple of 16
        // gives 32, and 32 plus 8 leaves mUsed at 40.
        void* b = heap.Alloc(8, 16);  // 20 used: placed at 32, leaves 40 used
        EXPECT_EQ(OffsetInPage(heap, b), 32);
        EXPECT_EQ(heap.GetCurrentPage()->mUsed, 40);
        void* c = heap.Alloc(3, 0);  // align 0 and 1 mean none
        EXPECT_EQ(OffsetInPage(heap, c), 40);
        void* d = heap.Alloc(8, 64);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 64, 0u);
        EXPECT_EQ(heap.GetPageCount(), 1);

        // A page that cannot hold the request is left behind, even for later small requests.
        LinearHeap::Page* first = heap.GetFirstPage();
        void* e = heap.Alloc(4000, 4);
        EXPECT_EQ(heap.GetPageCount(), 2);
        EXPECT_NE(heap.GetCurrentPage(), first);
        void* f = heap.Alloc(4, 4);
        // f follows e directly, so small requests go to the new page and never back to the roomier
        // first one.
        EXPECT_EQ(f, static_cast<char*>(e) + 4000);

        // Larger than a page: a page of exactly the request.
        heap.Alloc(10000, 16);
        EXPECT_EQ(heap.GetPageCount(), 3);
        EXPECT_EQ(heap.GetCurrentPage()->mCapacity, 10000);
        // The second page took the heap's page size, 4096, while the oversized request got a page
        // of exactly 10000 bytes.
        EXPECT_EQ(heap.GetTotalPageBytes(), 4096 + 4096 + 10000);
        // Over-aligned and larger than a page: room for the alignment too.
        void* g = heap.Alloc(9000, 256);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % 256, 0u);
        EXPECT_LE(static_cast<char*>(g) + 9000, heap.GetCurrentPage()->Data() + heap.GetCurrentPage()->mCapacity);

        heap.FreeAll();  // pages stay, the first page is current again
        // Four pages, because the 9000-byte request at alignment 256 made one more.
        EXPECT_EQ(heap.GetPageCount(), 4);
        EXPECT_EQ(heap.GetCurrentPage(), first);
        EXPECT_EQ(heap.Alloc(16, 16), first->Data());

        heap.ReleaseAll();
        EXPECT_EQ(heap.GetPageCount(), 0);
        EXPECT_EQ(heap.GetTotalPageBytes(), 0);
        EXPECT_EQ(heap.GetFirstPage(), nullptr);
        EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
        heap.Alloc(1, 1);  // the destructor releases what is left
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
}

TEST(LinearHeap, BadRequestsFailWithALine)
{
    LinearHeap heap(4096, 0, eGraphicsAlloc);
    struct Case {
        int size;
        int align;
    } const cases[] = {{-1, 4}, {16, 3}, {16, 48}, {0x7FFFFFF0, 16}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(heap.Alloc(c.size, c.align), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("LinearHeap:"), std::string::npos);
    }
    EXPECT_EQ(heap.GetPageCount(), 0);
    // No failed request created a page, and a zero-size request still returns a pointer.
    EXPECT_NE(heap.Alloc(0, 4), nullptr);
}

TEST(LinearHeap, WrappedObjectsDieNewestFirst)
{
    sgDestroyed.clear();
    LinearHeap heap(256, -2, eMiscAlloc);
    HeapTracked* a = heap.New<HeapTracked>(8, 1);
    HeapTracked* b = heap.New<HeapTracked>(16, 2);
    heap.New<HeapTracked>(4, 3);
    EXPECT_EQ(a->mId, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    // NewNoDestruct objects are not counted and never destroyed, which is why id -1 never shows up
    // in sgDestroyed.
    HeapTracked* kept = heap.NewNoDestruct<HeapTracked>();
    Plain* plain = heap.NewArrayNoDestruct<Plain>(100);  // crosses into a new page
    EXPECT_EQ(heap.GetObjectCount(), 3);
    ASSERT_NE(plain, nullptr);
    // Each array element is default-constructed, so both ends hold 42.
    EXPECT_EQ(plain[0].mValue, 42);
    EXPECT_EQ(plain[99].mValue, 42);
    EXPECT_EQ(heap.NewArrayNoDestruct<Plain>(-1), nullptr);

    heap.FreeAll();
    // FreeAll runs the registered destructors newest first before resetting.
    EXPECT_EQ(sgDestroyed, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(heap.GetObjectCount(), 0);
    heap.New<HeapTracked>(4, 4);
    heap.ReleaseAll();
    // ReleaseAll also destroys objects made after the last FreeAll.
    EXPECT_EQ(sgDestroyed, (std::vector<int>{3, 2, 1, 4}));
    (void)kept;
}
