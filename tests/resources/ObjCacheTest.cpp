// The object cache: lookup and registration, flushing, bulk unloading, renaming, walking and
// the per-frame freeing of records nobody holds.

#include "support/HandleTestHelpers.h"

#include "core/text/StringMask.h"

using namespace zqtest;

namespace {

class ObjCacheTest : public CacheTest {};

std::string Name(const Ptr<HandleObjectInfo>& record)
{
    return record ? std::string(record->mObjectName.c_str()) : "<null>";
}

TEST_F(ObjCacheTest, NamesAreLowerCasedAndClassesComeFromExtensions)
{
    const int before = mpCache->GetNumCachedObjects();
    Ptr<HandleObjectInfo> record = mpCache->RetrieveObject("Foo.TRES", nullptr);
    ASSERT_NE(NotFoundRecord(), record.Get());
    EXPECT_EQ("foo.tres", Name(record));
    EXPECT_EQ(Class(), record->mpClassDescription);
    EXPECT_EQ(record.Get(), mpCache->FindCachedObject("foo.tres").Get());
    EXPECT_TRUE(mpCache->ExistObject("FOO.tres"));
    EXPECT_EQ(before + 1, mpCache->GetNumCachedObjects());

    EXPECT_EQ(record.Get(), mpCache->RetrieveObject("foo.tres", nullptr).Get());
    EXPECT_EQ(record.Get(), mpCache->RetrieveObject("foo.tres", Class()).Get());
    EXPECT_EQ(NotFoundRecord(), mpCache->RetrieveObject("foo.tres", OtherClass()).Get());

    // Nothing registered for these.
    EXPECT_EQ(NotFoundRecord(), mpCache->RetrieveObject("", Class()).Get());
    EXPECT_EQ(NotFoundRecord(), mpCache->RetrieveObject("thing.unknownext", nullptr).Get());
    EXPECT_EQ(NotFoundRecord(), mpCache->RetrieveObject("noextension", nullptr).Get());
    EXPECT_EQ(NotFoundRecord(), mpCache->FindCachedObject("bar.tres").Get());
    EXPECT_EQ(before + 1, mpCache->GetNumCachedObjects());
    EXPECT_EQ(0, mLines.CountOf("")) << "failed lookups are silent";
}

TEST_F(ObjCacheTest, RegistrationWithAndWithoutAnObject)
{
    HandleObjectInfo* withObject = AddObject("With.tres", 1);
    EXPECT_EQ("with.tres", std::string(withObject->mObjectName.c_str()));
    EXPECT_EQ(HandleObjectInfo::eInCache | HandleObjectInfo::eLoaded, withObject->mFlags & 0xFFFFFF);
    EXPECT_EQ(1, withObject->mHandleCount);
    EXPECT_EQ(1, TestResource::sAddToCache);

    Ptr<HandleObjectInfo> without = mpCache->AddCachedObject("without.tres", nullptr, Class());
    EXPECT_EQ(HandleObjectInfo::eInCache | HandleObjectInfo::eLoadPending, without->mFlags & 0xFFFFFF);
    EXPECT_EQ(1, without->mHandleCount);

    // A name registered already keeps its one record; the second object stays the caller's.
    const int count = mpCache->GetNumCachedObjects();
    TestResource duplicate;
    EXPECT_EQ(NotFoundRecord(), mpCache->AddCachedObject<TestResource>("WITH.tres", &duplicate).Get());
    EXPECT_EQ(count, mpCache->GetNumCachedObjects());
    EXPECT_EQ(withObject, mpCache->FindCachedObject("with.tres").Get());
    EXPECT_EQ(NotFoundRecord(), mpCache->AddCachedObject(Ptr<HandleObjectInfo>(NotFoundRecord())).Get());
    EXPECT_EQ(count, mpCache->GetNumCachedObjects());
}

TEST_F(ObjCacheTest, UnloadingFlushesWhatOnlyTheCacheHolds)
{
    HandleObjectInfo* alone = AddObject("alone.tres");
    HandleObjectInfo* held = AddObject("held.tres");
    HandleObjectInfo* other = mpCache->AddCachedObject("other.tother", OtherClass()->New(), OtherClass()).Get();
    Handle<TestResource> holder(held);

    EXPECT_EQ(2, mpCache->UnloadAllOfType(Class()));
    EXPECT_FALSE(mpCache->ExistObject("alone.tres")) << "flushed";
    EXPECT_EQ(nullptr, alone->mpHandleObject);
    EXPECT_TRUE(mpCache->ExistObject("held.tres")) << "only unloaded";
    EXPECT_EQ(nullptr, held->mpHandleObject);
    EXPECT_TRUE(held->TestFlag(HandleObjectInfo::eUnloaded));
    EXPECT_NE(nullptr, other->mpHandleObject) << "another class";
    EXPECT_EQ(1, mLines.CountOf("UnloadAllOfType : Unloaded 2 objects"));

    EXPECT_EQ(1, mpCache->UnloadAllUnloadable());
    EXPECT_EQ(nullptr, other->mpHandleObject);

    // The flushed record is freed by the frame's upkeep.
    const int records = HandleObjectInfo::sHandleList.mCount;
    mpCache->UpdateCache();
    EXPECT_EQ(records - 2, HandleObjectInfo::sHandleList.mCount);
}

TEST_F(ObjCacheTest, PinnedLockedAndDrawnRecordsAreNotUnloaded)
{
    HandleObjectInfo* pinned = AddObject("pinned.tres");
    pinned->LockAsNotUnloadable(true);
    HandleObjectInfo* drawn = AddObject("drawn.tres");
    drawn->mFrameLastLocked = HandleObjectInfo::smCurrentLockFrame;
    HandleObjectInfo* locked = AddObject("locked.tres");
    locked->ModifyLockCount(1);

    EXPECT_EQ(0, mpCache->UnloadAllUnloadable());
    EXPECT_NE(nullptr, pinned->mpHandleObject);
    EXPECT_NE(nullptr, drawn->mpHandleObject);
    EXPECT_NE(nullptr, locked->mpHandleObject);

    ++HandleObjectInfo::smCurrentLockFrame;  // the next frame is drawn
    EXPECT_EQ(1, mpCache->UnloadAllUnloadable());
    mpCache->UnlockAll();
    EXPECT_FALSE(pinned->TestFlag(HandleObjectInfo::eNotUnloadable));
    locked->ModifyLockCount(-1);
}

TEST_F(ObjCacheTest, FlushingARecordAHandleHolds)
{
    WriteResource("cup.tres", 8);
    Handle<TestResource> cup("cup.tres");
    ASSERT_NE(nullptr, cup.ObjectPointer());
    HandleObjectInfo* record = cup.mpHandleObjectInfo;
    const int count = mpCache->GetNumCachedObjects();

    EXPECT_TRUE(mpCache->FlushCachedObject(record));
    EXPECT_FALSE(mpCache->ExistObject("cup.tres"));
    EXPECT_EQ(count - 1, mpCache->GetNumCachedObjects());
    EXPECT_EQ(1, record->mHandleCount);
    EXPECT_EQ(1, mLines.CountOf("FlushCachedObject: Flushing \"cup.tres\""));
    // Unloaded on the way out; the handle still reaches its resource.
    ASSERT_NE(nullptr, cup.ObjectPointer());
    EXPECT_EQ(8, cup->mValue);
    EXPECT_TRUE(cup.Loaded());

    // A second flush must not give back a count the cache no longer holds.
    EXPECT_TRUE(mpCache->FlushCachedObject(record));
    EXPECT_EQ(1, record->mHandleCount);
    EXPECT_EQ(count - 1, mpCache->GetNumCachedObjects());

    // Flushing through the handle empties it; the record goes at the next collection.
    Handle<TestResource> again("cup.tres");
    HandleObjectInfo* fresh = again.mpHandleObjectInfo;
    EXPECT_NE(record, fresh);
    mpCache->FlushCachedObject(again);
    EXPECT_TRUE(again.IsEmpty());
    EXPECT_EQ(0, fresh->mHandleCount);
}

// An object that cannot be unloaded (locked, pinned) keeps its record in the cache, or the
// record would be freed one day with the object still in it; an object left with a record
// that does leave (a reset load status) goes with it.
TEST_F(ObjCacheTest, FlushingNeverStrandsAnObject)
{
    const int live = TestResource::sLive;
    struct Case {
        const char* name;
        void (*hold)(HandleObjectInfo*);
        void (*release)(HandleObjectInfo*);
        bool kept;
    } cases[] = {
        {"locked.tres", [](HandleObjectInfo* r) { r->ModifyLockCount(1); },
         [](HandleObjectInfo* r) { r->ModifyLockCount(-1); }, true},
        {"pinned.tres", [](HandleObjectInfo* r) { r->LockAsNotUnloadable(true); },
         [](HandleObjectInfo* r) { r->LockAsNotUnloadable(false); }, true},
        {"reset.tres", [](HandleObjectInfo* r) { r->ResetLoadStatus(); }, [](HandleObjectInfo*) {}, false},
    };
    for (const Case& c : cases) {
        WriteResource(c.name, 3);
        {
            Handle<TestResource> handle(c.name);
            ASSERT_NE(nullptr, handle.ObjectPointer()) << c.name;
            HandleObjectInfo* record = handle.mpHandleObjectInfo;
            c.hold(record);
            EXPECT_TRUE(mpCache->FlushCachedObject(record));
            EXPECT_EQ(c.kept, mpCache->ExistObject(c.name)) << c.name;
            EXPECT_EQ(c.kept, record->mpHandleObject != nullptr) << c.name;
            c.release(record);
        }
        HandleObjectInfo::GarbageCollect();
        mpCache->FlushAll();
        EXPECT_EQ(live, TestResource::sLive) << c.name;
        EXPECT_FALSE(mpCache->ExistObject(c.name)) << c.name;
    }
}

TEST_F(ObjCacheTest, RenamingMovesTheRecord)
{
    HandleObjectInfo* record = AddObject("A.scene.tres");
    Handle<TestResource> holder(record);
    const int count = mpCache->GetNumCachedObjects();
    mpCache->RenameCachedObject("a.SCENE.tres", "b.scene.tres");
    EXPECT_FALSE(mpCache->ExistObject("a.scene.tres"));
    EXPECT_TRUE(mpCache->ExistObject("B.SCENE.TRES"));
    EXPECT_EQ(record, mpCache->FindCachedObject("b.scene.tres").Get());
    EXPECT_EQ(HandleObjectInfo::ComputeHash("b.scene.tres"), record->GetNameHash());
    EXPECT_EQ(2, record->mHandleCount);
    EXPECT_EQ(count, mpCache->GetNumCachedObjects());

    mpCache->RenameCachedObject("unknown.tres", "c.tres");
    EXPECT_FALSE(mpCache->ExistObject("c.tres"));
}

TEST_F(ObjCacheTest, WalkVisitsSetsInOrder)
{
    // The walk goes by set index (the name's hash byte), then by name within a set.
    // zlib.crc32(b"lamp.tres") == 0xbd03432b pins one of the indexes.
    const char* names[] = {"lamp.tres", "abc.tres", "zebra.tres", "m.tres"};
    std::vector<std::pair<int, std::string>> expected;
    for (const char* name : names) {
        AddObject(name);
        expected.emplace_back(HandleObjectInfo::ComputeHash(name), name);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(0xBD, HandleObjectInfo::ComputeHash("lamp.tres"));

    std::vector<std::string> walked;
    for (Ptr<HandleObjectInfo> r = mpCache->GetFirstObject(); r.Get() != NotFoundRecord(); r = mpCache->GetNextObject())
        walked.push_back(Name(r));
    ASSERT_EQ(expected.size(), walked.size());
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(expected[i].second, walked[i]);
    EXPECT_EQ(NotFoundRecord(), mpCache->GetNextObject().Get());

    Set<String> all, masked;
    mpCache->GetCachedObjects(all, nullptr);
    EXPECT_EQ(4u, all.size());
    StringMask mask("*a*.tres");
    mpCache->GetCachedObjects(masked, &mask);
    EXPECT_EQ(3u, masked.size());

    HandleObjectInfo* zebra = mpCache->FindCachedObject("zebra.tres").Get();
    EXPECT_EQ(zebra, mpCache->FindLoadedCachedObject(zebra->mpHandleObject).Get());
    int unrelated = 0;
    EXPECT_EQ(NotFoundRecord(), mpCache->FindLoadedCachedObject(&unrelated).Get());
}

TEST_F(ObjCacheTest, FlushAllEmptiesWhatCanLeave)
{
    AddObject("loose.tres");
    HandleObjectInfo* pinned = AddObject("pinned.tres");
    pinned->LockAsNotUnloadable(true);
    Handle<TestResource> pending("pending.tres");  // registered, never loaded, held
    // Pending again with its object still there: unloadable by its flags, yet Unload refuses
    // it, so an unloading pass that counts refusals must not repeat forever.
    HandleObjectInfo* reverted = AddObject("reverted.tres");
    Handle<TestResource> holdReverted(reverted);
    reverted->ResetLoadStatus();

    mpCache->FlushAll();
    EXPECT_FALSE(mpCache->ExistObject("loose.tres"));
    EXPECT_TRUE(mpCache->ExistObject("pinned.tres"));
    EXPECT_TRUE(mpCache->ExistObject("pending.tres")) << "a handle still holds it";
    EXPECT_TRUE(mpCache->ExistObject("reverted.tres"));

    pending.Clear();
    mpCache->FlushAll();
    EXPECT_FALSE(mpCache->ExistObject("pending.tres")) << "only the cache held it";

    // A load (here a failing one) replaces the stale object.
    EXPECT_FALSE(reverted->Load(String()));
    EXPECT_EQ(nullptr, reverted->mpHandleObject);
}

}  // namespace
