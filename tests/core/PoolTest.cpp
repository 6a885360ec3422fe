#include "core/memory/Pool.h"
#include "core/memory/GPool.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

Pool::FreeCell* Cell(void* p) { return static_cast<Pool::FreeCell*>(p); }

// A pooled class through the class-pool mechanism; LightGroup's figures: 128 cells, never grows.
struct LightGroup {
    ZQ_DECLARE_CLASS_GPOOL(LightGroup)
    char mData[76];
};

struct BigLightGroup : LightGroup {
    char mMore[64];
};

}  // namespace

ZQ_DEFINE_CLASS_GPOOL(LightGroup);

TEST(Pool, CellSizesHoldTheFreeLinks)
{
    EXPECT_EQ(Pool::kMinCellSize, 16);  // pointer + 32-bit marker, padded to pointer alignment
    const int cases[][2] = {{0, 16},  {8, 16},  {12, 16},   {16, 16},    {20, 24},
                            {28, 32}, {44, 48}, {176, 176}, {1024, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(Pool::CellSizeFor(c[0]), c[1]) << c[0];
}

TEST(Pool, FreeListInAddressOrderWithMarkers)
{
    Pool pool(24, -2);
    EXPECT_EQ(pool.GetBlock(), nullptr);
    ASSERT_TRUE(pool.Initialize(4));
    EXPECT_EQ(pool.GetNumPooledBytes(), 96);
    char* block = pool.GetBlock();
    void* a = pool.Alloc(24, "x");
    void* b = pool.Alloc(24, "x");
    EXPECT_EQ(a, block);
    EXPECT_EQ(b, block + 24);
    EXPECT_EQ(Cell(a)->mMarker, 0u);
    EXPECT_EQ(Cell(block + 48)->mMarker, Pool::kFreeMarker);
    EXPECT_EQ(pool.GetNumAllocatedBytes(), 48);
    pool.Free(a);
    EXPECT_EQ(Cell(a)->mMarker, Pool::kFreeMarker);
    EXPECT_EQ(Cell(a)->mpNext, Cell(block + 48));
    EXPECT_EQ(pool.Alloc(24, "x"), a);  // the last freed cell comes back first
    EXPECT_EQ(pool.GetFreeCount(), 2);

    EXPECT_TRUE(pool.InPool(block));
    EXPECT_TRUE(pool.InPool(block + 95));
    EXPECT_FALSE(pool.InPool(block + 96));  // just past the last cell
    EXPECT_FALSE(pool.InPool(block - 1));
    EXPECT_TRUE(pool.Initialize(8));  // has its block already
    EXPECT_EQ(pool.GetCellCount(), 4);
}

// A block larger than a page is put on the free list a page at a time as it is used: every cell is
// still handed out once, in address order, and freed cells come back before fresh ones.
TEST(Pool, LargeBlocksHandOutEveryCellInOrder)
{
    for (const int cellSize : {16, 24, 1000, 5000}) {
        Pool pool(cellSize, -2);
        const int count = 3 * 4096 / cellSize + 7;
        ASSERT_TRUE(pool.Initialize(count));
        char* block = pool.GetBlock();
        std::vector<void*> cells;
        for (int i = 0; i < count; ++i) {
            cells.push_back(pool.Alloc(cellSize, nullptr));
            EXPECT_EQ(cells.back(), block + i * cellSize) << cellSize << " cell " << i;
            if (i == 1) {  // a cell freed early comes back before the untouched ones
                pool.Free(cells[0]);
                EXPECT_EQ(pool.Alloc(cellSize, nullptr), cells[0]);
            }
        }
        EXPECT_EQ(pool.GetFreeCount(), 0);
        for (void* cell : cells)
            pool.Free(cell);
        EXPECT_EQ(pool.GetFreeCount(), count);
        std::set<void*> again;
        for (int i = 0; i < count; ++i)
            again.insert(pool.Alloc(cellSize, nullptr));
        EXPECT_EQ(again, std::set<void*>(cells.begin(), cells.end())) << cellSize;
    }
}

TEST(GPool, GrowsAtTheHeadAndTrimsOldFreeBlocks)
{
    GPool gpool(false, "Test", 40, 4, 3, -2);
    EXPECT_EQ(GPool::msGPoolList.mpTail, &gpool);
    std::vector<void*> cells;
    for (int i = 0; i < 4; ++i)
        cells.push_back(gpool.Alloc(40, "Test"));
    EXPECT_EQ(gpool.GetPools().mCount, 1);
    Pool* first = gpool.GetPools().mpHead;

    cells.push_back(gpool.Alloc(40, "Test"));  // full: a block of the grow count at the head
    ASSERT_EQ(gpool.GetPools().mCount, 2);
    Pool* second = gpool.GetPools().mpHead;
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetCellCount(), 3);
    EXPECT_TRUE(second->InPool(cells.back()));
    EXPECT_EQ(gpool.GetNumPooledBytes(), 7 * 40);
    EXPECT_EQ(gpool.GetNumAllocatedBytes(), 5 * 40);

    int foreign = 0;
    EXPECT_FALSE(gpool.Free(&foreign));  // not this pool's: refused, nothing changed
    GPool other(false, "Other", 40, 4, 3, -2);
    void* otherCell = other.Alloc(40, "Other");
    EXPECT_FALSE(gpool.Free(otherCell));  // a cell of another pool too
    EXPECT_TRUE(other.Free(otherCell));
    EXPECT_EQ(gpool.GetNumAllocatedBytes(), 5 * 40);

    gpool.Free(cells[4]);  // the newest block is entirely free, but it stays
    GPool::ManageMemory();
    EXPECT_EQ(gpool.GetPools().mCount, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(gpool.Free(cells[i]));
    gpool.Manage();  // the older, entirely free block goes
    EXPECT_EQ(gpool.GetPools().mCount, 1);
    EXPECT_EQ(gpool.GetPools().mpHead, second);
    EXPECT_EQ(gpool.GetNumPooledBytes(), 3 * 40);

    testing::internal::CaptureStderr();
    EXPECT_EQ(gpool.Alloc(41, "Test"), nullptr);  // larger than a cell
    EXPECT_NE(testing::internal::GetCapturedStderr().find("exceeds the cell size"), std::string::npos);
}

// A long chain of small blocks: every cell goes back to the block that holds it, whatever the
// order, and the cell a block hands out next comes from the newest block with room (the one a
// walk of the chain from its head would meet first).
TEST(GPool, LongChainsFindBlocksByAddress)
{
    GPool gpool(false, "Chain", 24, 5, 3, -2);
    std::vector<void*> cells;
    for (int i = 0; i < 5 + 3 * 199; ++i)  // every block full
        cells.push_back(gpool.Alloc(24, nullptr));
    ASSERT_EQ(gpool.GetPools().mCount, 200);
    auto owner = [&gpool](void* p) -> Pool* {
        for (Pool* pool : gpool.GetPools())
            if (pool->InPool(p))
                return pool;
        return nullptr;
    };
    // One cell freed in an old block and one in a newer block: the newer serves first.
    Pool* older = owner(cells[10]);
    Pool* newer = owner(cells[500]);
    ASSERT_NE(older, newer);
    EXPECT_TRUE(gpool.Free(cells[10]));
    EXPECT_TRUE(gpool.Free(cells[500]));
    EXPECT_EQ(older->GetFreeCount(), 1);
    EXPECT_EQ(newer->GetFreeCount(), 1);
    cells[500] = gpool.Alloc(24, nullptr);
    EXPECT_EQ(owner(cells[500]), newer);
    cells[10] = gpool.Alloc(24, nullptr);
    EXPECT_EQ(owner(cells[10]), older);

    // Pointers inside no block: past a block's last cell, and outside every block.
    Pool* head = gpool.GetPools().mpHead;
    int foreign = 0;
    for (void* p : {static_cast<void*>(head->GetBlock() + head->GetNumPooledBytes()), static_cast<void*>(&foreign)}) {
        if (!owner(p)) {
            EXPECT_FALSE(gpool.Free(p));
        }
    }

    // Freed in a scrambled order, each block's count follows, and trimming keeps the newest.
    uint32_t seed = 99;
    for (size_t i = cells.size(); i > 1; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(cells[i - 1], cells[(seed >> 8) % i]);
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        Pool* pool = owner(cells[i]);
        ASSERT_NE(pool, nullptr);
        const int freeBefore = pool->GetFreeCount();
        ASSERT_TRUE(gpool.Free(cells[i]));
        EXPECT_EQ(pool->GetFreeCount(), freeBefore + 1);
        EXPECT_EQ(gpool.GetNumAllocatedBytes(), int(cells.size() - i - 1) * 24);
        if (i == 300)
            gpool.Manage();  // blocks go while others still hold cells
    }
    gpool.Manage();
    EXPECT_EQ(gpool.GetPools().mCount, 1);
    for (int i = 0; i < 40; ++i)  // and the trimmed pool grows again
        EXPECT_NE(gpool.Alloc(24, nullptr), nullptr);
    EXPECT_EQ(gpool.GetNumAllocatedBytes(), 40 * 24);
}

// Blocks are numbered as they are made; when the numbers run out the chain is numbered afresh,
// in place or in a larger table, and still serves from the newest block with room first.
TEST(GPool, RenumberedChainsKeepTheirOrder)
{
    GPool gpool(false, "Renumber", 16, 1, 1, -2);  // blocks of one cell
    std::vector<void*> cells;
    for (int i = 0; i < 64; ++i)  // every number of the first table used
        cells.push_back(gpool.Alloc(16, nullptr));
    std::vector<void*> kept;
    for (int i = 0; i < 64; ++i) {
        if (i % 16 == 3 || i == 63) {
            kept.push_back(cells[size_t(i)]);
        } else {
            EXPECT_TRUE(gpool.Free(cells[size_t(i)]));
        }
    }
    gpool.Manage();
    ASSERT_EQ(gpool.GetPools().mCount, 5);
    void* fresh = gpool.Alloc(16, nullptr);  // a new block: the old four numbered afresh
    ASSERT_NE(fresh, nullptr);
    for (void* first : {kept[0], kept[3]}) {
        void* second = first == kept[0] ? kept[3] : kept[0];
        EXPECT_TRUE(gpool.Free(first));
        EXPECT_TRUE(gpool.Free(second));
        EXPECT_EQ(gpool.Alloc(16, nullptr), kept[3]);  // the newer block first, whatever the order
        EXPECT_EQ(gpool.Alloc(16, nullptr), kept[0]);
    }

    // Longer than the table holds: a larger one, the order kept.
    for (int i = 0; i < 100; ++i)
        kept.push_back(gpool.Alloc(16, nullptr));
    EXPECT_TRUE(gpool.Free(kept[1]));
    EXPECT_TRUE(gpool.Free(kept[90]));
    EXPECT_TRUE(gpool.Free(kept[40]));
    EXPECT_EQ(gpool.Alloc(16, nullptr), kept[90]);
    EXPECT_EQ(gpool.Alloc(16, nullptr), kept[40]);
    EXPECT_EQ(gpool.Alloc(16, nullptr), kept[1]);
    kept.push_back(fresh);
    for (void* cell : kept)
        EXPECT_TRUE(gpool.Free(cell));
    EXPECT_EQ(gpool.GetNumAllocatedBytes(), 0);
    gpool.Manage();
    EXPECT_EQ(gpool.GetPools().mCount, 1);
}

TEST(GPool, PoolThatDoesNotGrowFallsBackToTheHeap)
{
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    {
        GPool gpool(false, "LUAFunction", 28, 2, 0, -2);
        EXPECT_EQ(gpool.GetCellSize(), 32);
        void* a = gpool.Alloc(28, nullptr);
        void* b = gpool.Alloc(28, nullptr);
        const int64_t full = MacHeap::GetNumAllocatedBytes64();
        void* c = gpool.Alloc(28, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(gpool.GetPools().mCount, 1);
        EXPECT_FALSE(gpool.GetPools().mpHead->InPool(c));
        EXPECT_EQ(MacHeap::GetNumAllocatedBytes64() - full, int64_t(MacHeap::DataSize(c)));
        EXPECT_TRUE(gpool.Free(c));  // back to the engine heap
        EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), full);
        EXPECT_TRUE(gpool.Free(a));
        EXPECT_TRUE(gpool.Free(b));
        EXPECT_TRUE(gpool.Free(nullptr));
        EXPECT_EQ(gpool.GetNumAllocatedBytes(), 0);
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);  // the destructor freed block and record
}

TEST(GPool, EmptyInitialPoolGrowsOnFirstUse)
{
    GPool gpool(false, "Lazy", 16, 0, 8, -2);
    EXPECT_EQ(gpool.GetNumPooledBytes(), 0);
    void* p = gpool.Alloc(16, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gpool.GetNumPooledBytes(), 8 * 16);
    gpool.Free(p);
    gpool.Manage();  // the empty first record is not the head any more
    EXPECT_EQ(gpool.GetPools().mCount, 1);
}

TEST(GPool, SizeClassesInAscendingOrder)
{
    // Block8 .. Block1024 in table order; cells on 64-bit hold at least the 16-byte free links.
    const int cellSizes[] = {16, 16, 16, 24, 40, 56, 96, 192, 512, 1024};
    const int initialCounts[] = {1024, 5120, 5120, 2048, 16384, 4096, 512, 256, 128, 64};
    std::vector<GPool*> globals;
    for (GPool* p = GPool::msGlobalGPoolList.mpHead; p; p = static_cast<ListNode<GPool, 1>*>(p)->mpNext)
        globals.push_back(p);
    ASSERT_EQ(globals.size(), 10u);
    for (size_t i = 0; i < globals.size(); ++i) {
        EXPECT_EQ(globals[i]->GetCellSize(), cellSizes[i]) << i;
        EXPECT_EQ(globals[i]->GetInitialCount(), initialCounts[i]) << i;
        EXPECT_EQ(globals[i]->GetHeapType(), -2);
    }
    struct Case {
        int size;
        int index;  // into the global list; -1 for none
    } const cases[] = {{0, 0},  {8, 0},  {16, 0}, {17, 3}, {20, 3},   {28, 4},
                       {44, 5}, {60, 6}, {72, 6}, {97, 7}, {1024, 9}, {1025, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GPool::GetGlobalGPoolForSize(c.size), c.index < 0 ? nullptr : globals[size_t(c.index)]) << c.size;
    EXPECT_EQ(GPoolForSize<20>::Get(), globals[3]);
    EXPECT_EQ(GPoolForSize<1025>::Get(), nullptr);

    void* p = GPoolForSize<36>::Get()->Alloc(36, "Block40");
    EXPECT_TRUE(GPoolForSize<36>::Get()->Free(p));

    // Equal sizes keep their order of insertion.
    GPool late(true, "Late", 16, 1, 1, -2);
    EXPECT_EQ(GPool::GetGlobalGPoolForSize(16), globals[0]);
    GPool* afterBlock16 = static_cast<ListNode<GPool, 1>*>(globals[2])->mpNext;
    EXPECT_EQ(afterBlock16, &late);
}

TEST(GPool, ClassPoolFromTheTable)
{
    static_assert(kClassPoolTable[FindClassPoolIndex("LightGroup")].mInitialCount == 128);
    static_assert(kClassPoolTable[FindClassPoolIndex("LightGroup")].mGrowCount == 0);
    static_assert(FindClassPoolIndex("Light") == -1 && FindClassPoolIndex("LightGroupX") == -1);
    static_assert(kClassPoolTable[FindClassPoolIndex("PropertySet::KeyInfo")].mInitialCount == 20480);

    // 76 bytes of object: cells rounded to keep the free links aligned.
    EXPECT_EQ(LightGroup::smMyGPool.GetCellSize(), 80);
    EXPECT_EQ(LightGroup::smMyGPool.GetNumPooledBytes(), 128 * 80);
    std::vector<LightGroup*> groups;
    for (int i = 0; i < 130; ++i)
        groups.push_back(new LightGroup);
    EXPECT_TRUE(LightGroup::smMyGPool.GetPools().mpHead->InPool(groups[127]));
    EXPECT_FALSE(LightGroup::smMyGPool.GetPools().mpHead->InPool(groups[128]));  // from the engine heap
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    LightGroup* big = new BigLightGroup;  // larger than a cell: the engine heap
    EXPECT_GT(MacHeap::GetNumAllocatedBytes64(), before);
    delete static_cast<BigLightGroup*>(big);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
    for (LightGroup* g : groups)
        delete g;
    EXPECT_EQ(LightGroup::smMyGPool.GetNumAllocatedBytes(), 0);
}
