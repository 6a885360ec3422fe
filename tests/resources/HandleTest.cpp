// Handles and their cache records: counting, lazy loading, sticky failures, locks, unloading
// and saving back.

#include "support/HandleTestHelpers.h"

using namespace zqtest;

namespace {

class HandleTest : public CacheTest {};

TEST_F(HandleTest, NewRecordHoldsOnlyTheNameHash)
{
    // zlib.crc32(b"abc") == 0x352441c2: the top byte is the hash.
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc("abc", Class(), nullptr);
    EXPECT_EQ(-1, record->mFrameLastUsed);
    EXPECT_EQ(0, record->mHandleCount);
    EXPECT_EQ(0, record->mLockCount);
    EXPECT_EQ(0x35000000u, record->mFlags);
    EXPECT_EQ(0x35, HandleObjectInfo::ComputeHash("abc"));
    EXPECT_EQ(record.Get(), HandleObjectInfo::sHandleList.mpTail);

    // Nobody holds it: the next collection frees it once something was released.
    HandleBase hold(record);
    hold.Clear();
    EXPECT_GE(HandleObjectInfo::GarbageCollect(), 1);
}

TEST_F(HandleTest, MemorySizesAreKiBRoundedUpAndSaturate)
{
    const struct {
        unsigned bytes;
        unsigned kb;
    } cases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {67107840u, 65535}, {67107841u, 65535}, {0xFFFFFC00u, 65535}};
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc("sizes", Class(), nullptr);
    for (const auto& c : cases) {
        record->SetHeapUsage(c.bytes);
        record->SetVramUsage(c.bytes);
        EXPECT_EQ(c.kb, record->mHeapUsageKB) << c.bytes;
        EXPECT_EQ(c.kb, record->mVramUsageKB) << c.bytes;
    }
}

TEST_F(HandleTest, CopiesAndAssignmentsMoveHandleCounts)
{
    // AddObject registers the object with the cache, and the cache holds one handle of its own, so
    // each count below starts from 1.
    HandleObjectInfo* a = AddObject("a.tres");
    HandleObjectInfo* b = AddObject("b.tres");
    ASSERT_EQ(1, a->mHandleCount);  // the cache's own
    {
        Handle<TestResource> h1("a.tres");
        EXPECT_EQ(2, a->mHandleCount);
        Handle<TestResource> h2(h1);
        EXPECT_EQ(3, a->mHandleCount);
        const Handle<TestResource>& same = h2;
        h2 = same;  // self-assignment keeps record and counts
        EXPECT_EQ(a, h2.mpHandleObjectInfo);
        EXPECT_EQ(3, a->mHandleCount);
        // Assigning a temporary moves h2 from a to b: a drops to 2 (the cache and h1) and b rises
        // to 2 (the cache and h2), with the temporary's own count gone once it is destroyed.
        h2 = Handle<TestResource>("b.tres");
        EXPECT_EQ(2, a->mHandleCount);
        EXPECT_EQ(2, b->mHandleCount);
        // An untyped HandleBase copied from a typed handle counts on the record just like a typed
        // one.
        HandleBase base(h2);
        EXPECT_EQ(3, b->mHandleCount);
        base.Clear();
        EXPECT_TRUE(base.IsEmpty());
        EXPECT_EQ(2, b->mHandleCount);
        // Assigning an empty handle releases h1's count on a, leaving only the cache's.
        h1 = Handle<TestResource>();
        EXPECT_EQ(1, a->mHandleCount);
    }
    // Once the scope ends every local handle is destroyed, so both counts fall back to the cache's
    // 1.
    EXPECT_EQ(1, a->mHandleCount);
    EXPECT_EQ(1, b->mHandleCount);
}

TEST_F(HandleTest, EqualityAndOrdering)
{
    TestResource shared;
    // The names differ, so x and y are separate records; EqualTo still reports equal because both
    // hold the same object.
    Handle<TestResource> x(&shared, "x", false);
    Handle<TestResource> y(&shared, "y", false);
    EXPECT_TRUE(x.EqualTo(y)) << "different records holding the same object";

    Handle<TestResource> pending1("p.tres");
    // The lookup ignores case, so both names reach one record; with no object loaded, equality
    // falls back to comparing records.
    Handle<TestResource> pending2("P.TRES");
    Handle<TestResource> other("q.tres");
    EXPECT_TRUE(pending1.EqualTo(pending2)) << "same record, no object";
    EXPECT_FALSE(pending1.EqualTo(other));

    Handle<TestResource> empty1, empty2;
    EXPECT_TRUE(empty1.EqualTo(empty2));
    EXPECT_FALSE(empty1.EqualTo(x));
    EXPECT_FALSE(x.EqualTo(empty1));

    // Both handles hold the same object, so the result depends only on the names.
    auto less = [](const char* a, const char* b) {
        TestResource o;
        return Handle<TestResource>(&o, a, false) < Handle<TestResource>(&o, b, false);
    };
    EXPECT_TRUE(less("abc", "abd"));
    EXPECT_TRUE(less("ab", "abc"));
    // "B" sorts before "a", so ordering compares names case-sensitively byte by byte, unlike
    // lookup; "ab" before "abc" shows a prefix sorts first.
    EXPECT_TRUE(less("B", "a"));
    EXPECT_FALSE(less("abc", "abc"));
    // An empty handle sorts before any handle with a record.
    EXPECT_TRUE(empty1 < x);
}

TEST_F(HandleTest, ObjectLoadsOnFirstUseAndStampsTheFrame)
{
    WriteResource("lamp.tres", 42, "brass");
    // The lookup ignores case, and GetObjectName reports the file's own spelling, "lamp.tres".
    Handle<TestResource> lamp("Lamp.TRES");
    HandleObjectInfo* record = lamp.mpHandleObjectInfo;
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("lamp.tres", std::string(lamp.GetObjectName().c_str()));
    EXPECT_TRUE(record->TestFlag(HandleObjectInfo::eLoadPending));
    EXPECT_EQ(0, TestResource::sLive) << "nothing is read when a handle is made";
    EXPECT_FALSE(lamp.Loaded());
    // HasObject answers from the cache knowing the file exists, without reading it.
    EXPECT_TRUE(lamp.HasObject()) << "the file exists";

    // Moving the frame on makes the stamp written by the load distinguishable from the frame at
    // creation.
    HandleObjectInfo::smCurrentFrame += 3;
    ASSERT_NE(nullptr, lamp.ObjectPointer());
    EXPECT_EQ(42, lamp->mValue);
    EXPECT_EQ("brass", std::string(lamp->mText.c_str()));
    EXPECT_TRUE(lamp.Loaded());
    EXPECT_EQ(HandleObjectInfo::smCurrentFrame, record->mFrameLastUsed);
    // The mask drops the top byte, which holds the name hash, so only status bits are compared;
    // eLoadPending is gone after a successful load.
    EXPECT_EQ(HandleObjectInfo::eInCache | HandleObjectInfo::eLoaded | HandleObjectInfo::eExists,
              record->mFlags & 0xFFFFFF);
    EXPECT_GT(record->mHeapUsageKB, 0) << "the stream's size";
    EXPECT_EQ(1, TestResource::sAddToCache);
    EXPECT_EQ(1, mLines.CountOf("Loaded: lamp.tres"));

    // A second handle with the same name reuses the record and its object, so only one
    // TestResource is alive.
    Handle<TestResource> again("lamp.tres");
    EXPECT_EQ(lamp.ObjectPointer(), again.ObjectPointer());
    EXPECT_EQ(1, TestResource::sLive);
}

TEST_F(HandleTest, FailedLoadIsNotRetriedUntilReset)
{
    Handle<TestResource> missing("missing.tres");
    EXPECT_EQ(nullptr, missing.ObjectPointer());
    // The second call does not retry the load: the single "Failed to load" line confirms one
    // attempt, and an explicit Load also returns false without logging again.
    EXPECT_EQ(nullptr, missing.ObjectPointer());
    EXPECT_FALSE(missing.mpHandleObjectInfo->Load(String()));
    EXPECT_TRUE(missing.LoadFailed());
    EXPECT_FALSE(missing.HasObject());
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(1, mLines.CountOf("Failed to load: missing.tres"));

    // The file turns up: still failed until the status is reset.
    WriteResource("missing.tres", 7);
    EXPECT_EQ(nullptr, missing.ObjectPointer());
    // ResetLoadStatus clears the sticky failure, so the next ObjectPointer reads the file that now
    // exists.
    missing.mpHandleObjectInfo->ResetLoadStatus();
    ASSERT_NE(nullptr, missing.ObjectPointer());
    EXPECT_EQ(7, missing->mValue);
    EXPECT_EQ(1, mLines.CountOf("Failed to load: missing.tres"));
}

TEST_F(HandleTest, CorruptFilesFailWithAConsoleLineAndLeaveOtherRecordsAlone)
{
    WriteResource("good.tres", 5);
    Handle<TestResource> good("good.tres");
    ASSERT_NE(nullptr, good.ObjectPointer());

    // A valid stream with its last 3 bytes cut off gives a third kind of bad file.
    std::string truncated = mpData->mFiles["good.tres"];
    truncated.resize(truncated.size() - 3);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage.tres", std::string("not a stream at all, just text")},
        {"short.tres", std::string("ERTM")},
        {"truncated.tres", truncated},
    };
    for (const auto& c : cases) {
        mpData->mFiles[c.name] = c.bytes;
        // sLive counts live TestResource objects; an unchanged count shows a partly read object
        // was destroyed rather than kept.
        const int before = TestResource::sLive;
        Handle<TestResource> bad(c.name);
        EXPECT_EQ(nullptr, bad.ObjectPointer()) << c.name;
        EXPECT_TRUE(bad.LoadFailed()) << c.name;
        EXPECT_EQ(1, mLines.CountOf(std::string("Failed to load: ") + c.name)) << c.name;
        EXPECT_EQ(before, TestResource::sLive) << c.name << ": a half-read object was kept";
    }
    EXPECT_EQ(5, good->mValue);
    // The truncated bytes were a copy, so the good file is still whole.
    EXPECT_EQ(mpData->mFiles["good.tres"].size(), truncated.size() + 3);
}

TEST_F(HandleTest, LocksKeepObjectsLoadedAndRunLockOperationsAtTransitions)
{
    WriteResource("chair.tres", 1);
    // The lock count rises at once, but the object's lock operation waits until a load installs
    // the object.
    HandleLock<TestResource> lock("chair.tres");
    HandleObjectInfo* record = lock.mpHandleObjectInfo;
    EXPECT_EQ(1, record->mLockCount);
    EXPECT_EQ(0, TestResource::sLocks) << "no object yet: the lock waits for one";

    ASSERT_NE(nullptr, lock.ObjectPointer());
    EXPECT_EQ(1, TestResource::sLocks) << "applied when the load installed the object";
    // While the lock count is above zero, neither a direct Unload nor the cache-wide pass removes
    // the object.
    EXPECT_FALSE(record->Unload());
    EXPECT_NE(nullptr, record->mpHandleObject);
    EXPECT_EQ(0, mpCache->UnloadAllUnloadable());
    EXPECT_NE(nullptr, record->mpHandleObject);

    // Copying a lock raises the count to 2, but the lock operation runs only on the 0 to 1
    // transition, so sLocks stays 1.
    HandleLock<TestResource> second(lock);
    EXPECT_EQ(2, record->mLockCount);
    EXPECT_EQ(1, TestResource::sLocks);

    // Re-pointing at the same record drops and raises the count: no net change.
    Handle<TestResource> plain(lock);
    second = plain;
    EXPECT_EQ(2, record->mLockCount);
    EXPECT_EQ(4, record->mHandleCount);  // the cache, lock, second and plain
    second.Clear();
    // Clearing both locks takes the count from 2 to 0; the unlock operation runs once, at the 1 to
    // 0 transition, and 2 handles remain: the cache's and plain.
    lock.Clear();
    EXPECT_EQ(0, record->mLockCount);
    EXPECT_EQ(1, TestResource::sUnlocks);
    EXPECT_EQ(2, record->mHandleCount);

    // With no locks Unload succeeds; the record stays, marked unloaded and load-pending, so the
    // next use reloads the file.
    EXPECT_TRUE(record->Unload());
    EXPECT_EQ(nullptr, record->mpHandleObject);
    EXPECT_TRUE(plain.HasObject()) << "unloaded, but known to exist";
    EXPECT_TRUE(record->TestFlag(HandleObjectInfo::eUnloaded | HandleObjectInfo::eLoadPending));
    ASSERT_NE(nullptr, plain.ObjectPointer()) << "reloaded on use";
    EXPECT_EQ(1, plain->mValue);
}

TEST_F(HandleTest, ObjectsRegisteredFromMemoryCountAsLoaded)
{
    TestResource object;
    object.mValue = 3;
    Handle<TestResource> h(&object, "made.tres", false);
    HandleObjectInfo* record = h.mpHandleObjectInfo;
    // A record made from an in-memory object carries only the name hash in its flags, with no
    // status bits, yet Loaded() is true because it holds an object.
    EXPECT_EQ(uint32_t(HandleObjectInfo::ComputeHash("made.tres")) << 24, record->mFlags);
    EXPECT_TRUE(h.Loaded());
    EXPECT_EQ(&object, h.ObjectPointer());
    EXPECT_FALSE(mpCache->ExistObject("made.tres"));
    EXPECT_EQ(0, mpCache->UnloadAllUnloadable()) << "not in the cache: never unloaded";
}

TEST_F(HandleTest, QuickSaveWritesBackTheExistingFile)
{
    WriteResource("note.tres", 1, "old");
    Handle<TestResource> note("note.tres");
    // The object loads on first use through operator->, without ObjectPointer being called.
    note->mValue = 99;
    note->mText = "new";
    EXPECT_TRUE(note.QuickSave());

    // Revert re-reads the file, so matching values show QuickSave wrote the changes to the file
    // and not just to memory.
    note.mpHandleObjectInfo->Revert(String());
    ASSERT_NE(nullptr, note.ObjectPointer());
    EXPECT_EQ(99, note->mValue);
    EXPECT_EQ("new", std::string(note->mText.c_str()));

    // A record whose file does not exist is not saved, and no file is made.
    TestResource loose;
    Handle<TestResource> elsewhere(&loose, "nowhere.tres", false);
    EXPECT_FALSE(elsewhere.QuickSave());
    EXPECT_EQ(1, mLines.CountOf("QuickSave: No file named \"nowhere.tres\" could be found!"));
    EXPECT_EQ(0u, mpData->mFiles.count("nowhere.tres"));
    // An empty handle has no record to save and answers false.
    EXPECT_FALSE(Handle<TestResource>().QuickSave());
}

TEST_F(HandleTest, QuickSaveOfAFailedRecordLeavesItsFileAlone)
{
    mpData->mFiles["broken.tres"] = "garbage";
    Handle<TestResource> broken("broken.tres");
    // The load fails on the garbage bytes, so QuickSave returns false and writes nothing over the
    // file.
    EXPECT_FALSE(broken.QuickSave());
    EXPECT_EQ("garbage", mpData->mFiles["broken.tres"]) << "an empty stream replaced the file";
}

TEST_F(HandleTest, NotFoundRecordAnswersNullAndFailed)
{
    // Registered under another class.
    Handle<TestOtherResource> other("chest.tother");
    // A name registered under another class resolves to the shared not-found record rather than to
    // no record, so the handle is not empty yet answers null and failed without attempting a load,
    // hence no log line.
    Handle<TestResource> nothing("chest.tother");
    ASSERT_EQ(NotFoundRecord(), nothing.mpHandleObjectInfo);
    EXPECT_FALSE(nothing.IsEmpty());
    EXPECT_EQ(nullptr, nothing.ObjectPointer());
    EXPECT_TRUE(nothing.LoadFailed());
    EXPECT_FALSE(nothing.HasObject());
    EXPECT_FALSE(nothing.Loaded());
    EXPECT_EQ(0, mLines.CountOf("Failed to load"));
}

}  // namespace
