// Cache memory management under injected heap and video memory figures: which records are
// candidates, the order they go in (by engine frame, then size), and the timed passes.

#include "support/HandleTestHelpers.h"

using namespace zqtest;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

class ObjCacheMemoryTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        mBaseFrame = HandleObjectInfo::smCurrentFrame;
    }

    // A registered object last used at mBaseFrame + frame.
    HandleObjectInfo* AddUsed(const char* name, int frame, int64_t heapBytes, int64_t vramBytes = 0)
    {
        HandleObjectInfo* record = AddObject(name, frame, heapBytes);
        static_cast<TestResource*>(record->mpHandleObject)->SetVramFootprint(vramBytes);
        record->SetHeapUsage(unsigned(heapBytes));
        record->SetVramUsage(unsigned(vramBytes));
        record->mFrameLastUsed = mBaseFrame + frame;
        return record;
    }

    void SetFrame(int frame) { HandleObjectInfo::smCurrentFrame = mBaseFrame + frame; }

    // Names of the first n records of the global list.
    static std::vector<std::string> Head(int n)
    {
        std::vector<std::string> names;
        for (HandleObjectInfo* r = HandleObjectInfo::sHandleList.mpHead; r && int(names.size()) < n; r = r->mpNext)
            names.push_back(r->mObjectName.c_str());
        return names;
    }

    int mBaseFrame = 0;
};

TEST_F(ObjCacheMemoryTest, CandidatesGoLeastRecentlyUsedThenLargestFirst)
{
    mServices.mTotalVram = 256 * kMiB;
    AddUsed("a.tres", 5, 10 * 1024);
    AddUsed("b.tres", 9, 1 * 1024);
    AddUsed("c.tres", 5, 30 * 1024);
    AddUsed("recent.tres", 19, 50 * 1024);   // used in the previous frame
    AddUsed("current.tres", 20, 50 * 1024);  // used in this frame
    AddUsed("noheap.tres", 1, 0, 64 * 1024);
    SetFrame(20);

    EXPECT_EQ(3, HandleObjectInfo::SortUnloadableList(nullptr, false));
    EXPECT_EQ((std::vector<std::string>{"c.tres", "a.tres", "b.tres"}), Head(3));
    EXPECT_EQ(5, HandleObjectInfo::SortUnloadableList(nullptr, true)) << "recent ones included";
    EXPECT_EQ(0, HandleObjectInfo::SortUnloadableList(OtherClass(), true));

    // Without video memory of its own a record without heap size is a candidate, sized by
    // heap and video memory together.
    mServices.mTotalVram = 0;
    EXPECT_EQ(4, HandleObjectInfo::SortUnloadableList(nullptr, false));
    EXPECT_EQ((std::vector<std::string>{"noheap.tres", "c.tres", "a.tres", "b.tres"}), Head(4));

    EXPECT_EQ(1, HandleObjectInfo::SortUnloadableRenderList(false));
    EXPECT_EQ("noheap.tres", Head(1)[0]);
}

TEST_F(ObjCacheMemoryTest, ReclaimingMoreThanIsUsedUnloadsEveryCandidate)
{
    AddUsed("old1.tres", 1, 2 * kMiB);  // only the cache holds it: flushed, then freed
    HandleObjectInfo* old2 = AddUsed("old2.tres", 2, 2 * kMiB);
    HandleObjectInfo* recent = AddUsed("recent.tres", 10, 2 * kMiB);
    Handle<TestResource> held(old2);
    SetFrame(10);
    Handle<TestResource> holdA, holdB;

    EXPECT_FALSE(ObjCacheMgr::ReclaimMemory(100 * kMiB, -1, nullptr, false)) << "the target 0 is not gone below";
    EXPECT_EQ(nullptr, old2->mpHandleObject);
    EXPECT_NE(nullptr, recent->mpHandleObject);
    EXPECT_FALSE(mpCache->ExistObject("old1.tres"));
    EXPECT_TRUE(mpCache->ExistObject("old2.tres"));
    EXPECT_EQ(2 * kMiB, TestResource::sLiveBytes);
    EXPECT_EQ(1, mLines.CountOf("Reclaimed 4194304 bytes from heap -1 (104857600 bytes requested) : "));
    EXPECT_EQ(1, mLines.CountOf("Failed to reclaim requested memory!"));

    // Asking for what can be had stops as soon as the target is reached.
    HandleObjectInfo* a = AddUsed("x1.tres", 1, 1 * kMiB);
    HandleObjectInfo* b = AddUsed("x2.tres", 2, 1 * kMiB);
    holdA = Ptr<HandleObjectInfo>(a);
    holdB = Ptr<HandleObjectInfo>(b);
    SetFrame(20);
    EXPECT_TRUE(ObjCacheMgr::FlushToTarget(3 * kMiB + 1, -1, nullptr));  // 4 MiB in use
    EXPECT_EQ(nullptr, a->mpHandleObject);
    EXPECT_NE(nullptr, b->mpHandleObject);
    EXPECT_TRUE(ObjCacheMgr::FlushToTarget(100 * kMiB, -1, nullptr)) << "already below";
    EXPECT_TRUE(ObjCacheMgr::FlushToTarget(-1, -1, nullptr)) << "a target below zero counts as reached";
}

TEST_F(ObjCacheMemoryTest, HeapPassFreesLeastRecentlyUsedUntilSixteenMiBAreFree)
{
    FakeClock clock;
    HandleObjectInfo* records[30];
    std::vector<Handle<TestResource>> holds;  // so unloaded records stay to be looked at
    for (int i = 0; i < 30; ++i) {
        records[i] = AddUsed((std::string("r") + std::to_string(i) + ".tres").c_str(), i, kMiB);
        holds.emplace_back(records[i]);
    }
    SetFrame(40);
    // A nested call (a load run by the script collection) must come straight back.
    mServices.mOnCollect = [] { ObjCacheMgr::ManageMemory(); };

    ObjCacheMgr::ManageMemory();  // starts the timers if nothing did before
    FakeClock::Advance(11.0);
    mServices.mHeapSize = 36 * kMiB;  // 6 MiB free
    ASSERT_EQ(6 * kMiB, ObjCacheMgr::GetHeapFree(-1));
    ObjCacheMgr::ManageMemory();

    EXPECT_EQ(1, mServices.mScriptCollections);
    EXPECT_EQ(1, mLines.CountOf("ManageMemory: Freeing memory on frame "));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(i < 16, records[i]->mpHandleObject == nullptr) << i;
    EXPECT_EQ(22 * kMiB, ObjCacheMgr::GetHeapFree(-1));

    // Within 10 s of a pass nothing more happens, however low the heap.
    mServices.mHeapSize = 15 * kMiB;
    FakeClock::Advance(5.0);
    ObjCacheMgr::ManageMemory();
    EXPECT_EQ(1, mServices.mScriptCollections);
    EXPECT_NE(nullptr, records[16]->mpHandleObject);
}

TEST_F(ObjCacheMemoryTest, HeapPassStopsWhenAnAttemptFreesNothing)
{
    FakeClock clock;
    HandleObjectInfo* locked = AddUsed("locked.tres", 0, 20 * kMiB);
    locked->ModifyLockCount(1);
    SetFrame(10);

    ObjCacheMgr::ManageMemory();
    FakeClock::Advance(11.0);
    mServices.mHeapSize = 24 * kMiB;
    ObjCacheMgr::ManageMemory();
    EXPECT_EQ(1, mLines.CountOf("Failed in attempt to reclaim memory."));
    EXPECT_EQ(1, mLines.CountOf("Reclaimed 0 bytes from heap -1"));
    EXPECT_NE(nullptr, locked->mpHandleObject);
    locked->ModifyLockCount(-1);
}

TEST_F(ObjCacheMemoryTest, VramPassUnloadsHoldersOfVideoMemory)
{
    FakeClock clock;
    mServices.mTotalVram = 64 * kMiB;
    HandleObjectInfo* v[4];
    std::vector<Handle<TestResource>> holds;
    for (int i = 0; i < 4; ++i) {
        v[i] = AddUsed((std::string("v") + std::to_string(i) + ".tres").c_str(), i, kMiB, 15 * kMiB);
        holds.emplace_back(v[i]);
    }
    HandleObjectInfo* heapOnly = AddUsed("heaponly.tres", 0, 8 * kMiB);
    SetFrame(10);

    ObjCacheMgr::ManageMemory();
    FakeClock::Advance(11.0);
    ObjCacheMgr::ManageMemory();  // 4 MiB of video memory free
    EXPECT_EQ(1, mLines.CountOf("ManageMemory: Freeing vram on frame "));
    EXPECT_EQ(nullptr, v[0]->mpHandleObject);
    EXPECT_EQ(nullptr, v[1]->mpHandleObject);
    EXPECT_EQ(nullptr, v[2]->mpHandleObject);
    EXPECT_NE(nullptr, v[3]->mpHandleObject) << "15 MiB in use is below the target of 28";
    EXPECT_NE(nullptr, heapOnly->mpHandleObject);
    EXPECT_EQ(0, mServices.mScriptCollections) << "the heap was never short";
}

TEST_F(ObjCacheMemoryTest, LargeBudgetsDoNotReadAsAnExhaustedHeap)
{
    mServices.mHeapSize = 6 * 1024 * kMiB;
    EXPECT_EQ(INT32_MAX, ObjCacheMgr::GetHeapFree(-1));
    mServices.mHeapSize = 2560 * kMiB;
    mServices.mBaseInUse = 1024 * kMiB;
    EXPECT_EQ(1536 * kMiB, ObjCacheMgr::GetHeapFree(-1));
    // Estimated video memory counts as heap only without video memory of its own.
    mServices.mVramInUse = 100 * kMiB;
    EXPECT_EQ(1124 * kMiB, ObjCacheMgr::GetHeapInUse(-1));
    mServices.mTotalVram = 512 * kMiB;
    EXPECT_EQ(1024 * kMiB, ObjCacheMgr::GetHeapInUse(-1));
    EXPECT_EQ(100 * kMiB, ObjCacheMgr::GetVramInUse());
}

}  // namespace
