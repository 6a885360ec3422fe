#pragma once
// Test helpers shared by the handle, object cache and loading screen tests: two described
// resource classes that count what happens to them, services with injected heap, video memory
// and script figures, a fake clock, and a fixture that sets all of it up, with an in-memory file
// system and a recorded console, around a fresh object cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/debug/ConsoleBase.h"
#include "core/debug/TimeStamp.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryFileSysTest.h"

// The two described resource classes stay at global scope, outside zqtest: a class description
// hashes their type names into the streams the tests write and read.

// A resource ("tres"): an int and a text are streamed. Its handlers count locks, unlocks,
// cache registrations and dependency loads; its footprints are what the fake heap and video
// memory count for it.
class TestResource {
public:
    TestResource() { ++sLive; }
    TestResource(const TestResource& other) : mValue(other.mValue), mText(other.mText) { ++sLive; }
    ~TestResource()
    {
        --sLive;
        sLiveBytes -= mFootprint;
        sLiveVram -= mVramFootprint;
    }
    TestResource& operator=(const TestResource&) = default;

    void SetFootprint(int64_t bytes)
    {
        sLiveBytes += bytes - mFootprint;
        mFootprint = bytes;
    }

    void SetVramFootprint(int64_t bytes)
    {
        sLiveVram += bytes - mVramFootprint;
        mVramFootprint = bytes;
    }

    int mValue = 0;
    String mText;
    int64_t mFootprint = 0;  // these two are not described
    int64_t mVramFootprint = 0;

    static inline int sLive = 0;
    static inline int64_t sLiveBytes = 0;
    static inline int64_t sLiveVram = 0;
    static inline int sLocks = 0;
    static inline int sUnlocks = 0;
    static inline int sAddToCache = 0;
    static inline int sDependents = 0;
    static void ResetCounts() { sLocks = sUnlocks = sAddToCache = sDependents = 0; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription members[2];
        static MetaOperationDescription ops[4];
        pDesc->mExtension = "tres";
        ZQ_META_MEMBER(pDesc, members[0], TestResource, mValue, 0);
        ZQ_META_MEMBER(pDesc, members[1], TestResource, mText, 0);
        InstallMetaOperation(pDesc, ops[0], eMetaOpResourceLock, &Count<&sLocks>);
        InstallMetaOperation(pDesc, ops[1], eMetaOpResourceUnlock, &Count<&sUnlocks>);
        InstallMetaOperation(pDesc, ops[2], eMetaOpAddToCache, &Count<&sAddToCache>);
        InstallMetaOperation(pDesc, ops[3], eMetaOpLoadDependantResources, &Count<&sDependents>);
    }

private:
    template <int* Counter>
    static MetaOpResult Count(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
    {
        ++*Counter;
        return eMetaOp_Succeed;
    }
};
ZQ_META_CLASS_NAME(TestResource);

// A second resource class ("tother"), for class mismatches.
class TestOtherResource {
public:
    int mValue = 0;
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription members[1];
        pDesc->mExtension = "tother";
        ZQ_META_MEMBER(pDesc, members[0], TestOtherResource, mValue, 0);
    }
};
ZQ_META_CLASS_NAME(TestOtherResource);

namespace zqtest {

// Heap and video memory in use are a base plus the footprints of the live test resources; the
// rest is set by the test.
class FakeServices : public CacheHeapServices, public CacheRenderServices, public CacheScriptServices {
public:
    int64_t GetHeapSize() override { return mHeapSize; }
    int64_t GetHeapInUse(HeapType) override { return mBaseInUse + TestResource::sLiveBytes; }
    bool IsRenderDeviceInitialized() override { return mbDeviceUp; }
    int64_t GetTotalVram() override { return mTotalVram; }
    int64_t GetEstimatedVramUsage() override { return mVramInUse + TestResource::sLiveVram; }
    void RunLoadingCallback(const String& text) override
    {
        mRuns.push_back(std::string(text.c_str()));
        if (mOnRun)
            mOnRun();
    }
    void ScriptGarbageCollect() override
    {
        ++mScriptCollections;
        if (mOnCollect)
            mOnCollect();
    }

    int64_t mHeapSize = int64_t(1) << 40;  // plenty: no pass runs unless a test says so
    int64_t mBaseInUse = 0;
    bool mbDeviceUp = false;
    int64_t mTotalVram = 0;
    int64_t mVramInUse = 0;
    std::vector<std::string> mRuns;
    int mScriptCollections = 0;
    void (*mOnRun)() = nullptr;
    void (*mOnCollect)() = nullptr;
};

// Nanosecond clock that only moves when told to; it never goes behind a time already handed
// out, so stamps taken earlier in the run stay in the past.
class FakeClock {
public:
    FakeClock()
    {
        sNow = std::max(sNow, ZqAbsoluteTime()) + 1000000000ull;
        mSaved = ZqSetClockSources({&Now, nullptr});
    }
    ~FakeClock() { ZqSetClockSources(mSaved); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    static void Advance(double seconds) { sNow += uint64_t(seconds * 1e9); }

private:
    static uint64_t Now() { return sNow; }
    static inline uint64_t sNow = 0;
    ZqClockSources mSaved;
};

// Console, a file system whose one directory "data/" lives in memory, the intrinsic handlers,
// fake services and a fresh object cache.
class CacheTest : public MemoryFileSysTest {
protected:
    void SetUp() override
    {
        MemoryFileSysTest::SetUp();
        Meta::InitializeIntrinsics();
        MetaClassDescription_Typed<TestResource>::GetMetaClassDescription();
        MetaClassDescription_Typed<TestOtherResource>::GetMetaClassDescription();

        mpCache = new ObjCacheMgr();
        TestResource::ResetCounts();
        mLines.mLines.clear();
    }

    void TearDown() override
    {
        delete mpCache;
        EXPECT_EQ(0, TestResource::sLive) << "the cache left test objects behind";
        MemoryFileSysTest::TearDown();
    }

    // Writes a resource file "data/<name>" through an object stream.
    void WriteResource(const char* name, int value, const char* text = "")
    {
        TestResource resource;
        resource.mValue = value;
        resource.mText = text;
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String("data/") + name, eMetaStream_Write, 0));
        ASSERT_EQ(eMetaOp_Succeed, PerformMetaOperation(&resource, Class(), nullptr, eMetaOpSerialize,
                                                        Meta::MetaOperation_Serialize, &stream));
        ASSERT_TRUE(stream.Close());
        ASSERT_EQ(1u, mpData->mFiles.count(name));
    }

    // Registers a new test object (made as the cache deletes it: through its class) under a
    // name and gives it a heap footprint.
    HandleObjectInfo* AddObject(const char* name, int value = 0, int64_t footprint = 0)
    {
        TestResource* object = static_cast<TestResource*>(Class()->New());
        object->mValue = value;
        object->SetFootprint(footprint);
        return mpCache->AddCachedObject<TestResource>(name, object).Get();
    }

    static const MetaClassDescription* Class()
    {
        return MetaClassDescription_Typed<TestResource>::GetMetaClassDescription();
    }
    static const MetaClassDescription* OtherClass()
    {
        return MetaClassDescription_Typed<TestOtherResource>::GetMetaClassDescription();
    }
    static HandleObjectInfo* NotFoundRecord() { return HandleBase::kNotFound.mpHandleObjectInfo; }

    FakeServices mServices;
    CacheFakeScope<FakeServices> mServicesScope{&mServices};
    ObjCacheMgr* mpCache = nullptr;
};

}  // namespace zqtest
