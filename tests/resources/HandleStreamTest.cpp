// Handles seen by the reflection system: their class descriptions, their stream form (the
// resource name as one string, empty for none) and their meta operations.

#include "support/HandleTestHelpers.h"

#include "core/CoreValueTypesMeta.h"

using namespace zqtest;

namespace {

// Fetches the reflection description registered for handle type H, so tests compare and pass
// descriptions by pointer instead of by name.
template <class H>
const MetaClassDescription* DescOf()
{
    return MetaClassDescription_Typed<H>::GetMetaClassDescription();
}

// Sends meta operation id to the handle through the generic dispatcher, using H's own description
// with no member or extra context; argument carries the operation's data, such as a MetaStream, a
// String or an info struct that the operation fills in.
template <class H>
MetaOpResult RunOp(H& handle, int id, void* argument)
{
    return PerformMetaOperation(&handle, DescOf<H>(), nullptr, id, nullptr, argument);
}

// Each test starts from the cache fixture with "lamp.tres" written holding the value 12; the tests
// below find that file in any letter case and check 12 through the loaded object.
class HandleStreamTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        WriteResource("lamp.tres", 12);
    }

    // The strings of a stream body, read with the stream's own primitives: an unsigned 32-bit
    // byte count, then the bytes.
    std::vector<std::string> ReadStrings(const char* name, int count)
    {
        std::vector<std::string> texts;
        MetaStream stream;
        EXPECT_TRUE(stream.Open(name, eMetaStream_Read, 0));
        for (int i = 0; i < count; ++i) {
            uint32_t length = 0;
            stream.serialize_uint32(length);
            // A zero length gives an empty string and reads no bytes, which is the form an empty
            // handle is expected to produce.
            std::string text(length, '\0');
            stream.serialize_bytes(text.data(), int(length));
            texts.push_back(text);
        }
        // No bytes left proves the stream held exactly count strings, so each serialized handle
        // wrote one string and nothing else.
        EXPECT_EQ(0, stream.GetBytesLeft());
        EXPECT_FALSE(stream.IsBad());
        stream.Close();
        return texts;
    }

    void WriteStrings(const char* name, std::vector<std::string> texts)
    {
        MetaStream stream;
        // Written under data/ but later opened by the bare name, the same pattern
        // WrittenAsTheResourceName uses with handles.bin.
        ASSERT_TRUE(stream.Open(String("data/") + name, eMetaStream_Write, 0));
        for (std::string& text : texts) {
            String s(text.c_str());
            // Each text goes through the stream's String primitive, the form ReadBackFromTheName
            // then reads into handles.
            stream.serialize_String(s);
        }
        ASSERT_TRUE(stream.Close());
    }
};

// Only Handle<T> carries the handle flag, and it has exactly one member, its HandleBase base
// class; the lock form and HandleBase are intrinsic without it.
TEST_F(HandleStreamTest, DescriptionsOfTheHandleClasses)
{
    const MetaClassDescription* handle = DescOf<Handle<TestResource>>();
    EXPECT_EQ("Handle<TestResource>", std::string(handle->GetToolDescriptionName().c_str()));
    // Masking with both flags checks that both are set, without requiring any other flag to be
    // clear.
    EXPECT_EQ(kMetaClass_Intrinsic | kMetaClass_Handle,
              handle->mClassFlags & (kMetaClass_Intrinsic | kMetaClass_Handle));
    ASSERT_NE(nullptr, handle->mpFirstMember);
    EXPECT_STREQ("Baseclass_HandleBase", handle->mpFirstMember->mMemberName);
    EXPECT_TRUE(handle->mpFirstMember->mMemberFlags & kMetaMember_BaseClass);
    EXPECT_EQ(DescOf<HandleBase>(), handle->mpFirstMember->GetMemberClassDescription());
    EXPECT_EQ(nullptr, handle->mpFirstMember->mpNextMember);

    const MetaClassDescription* lock = DescOf<HandleLock<TestResource>>();
    EXPECT_EQ("HandleLock<TestResource>", std::string(lock->GetToolDescriptionName().c_str()));
    EXPECT_TRUE(lock->mClassFlags & kMetaClass_Intrinsic);
    EXPECT_FALSE(lock->mClassFlags & kMetaClass_Handle);
    EXPECT_EQ(nullptr, lock->mpFirstMember);
    EXPECT_FALSE(DescOf<HandleBase>()->mClassFlags & kMetaClass_Handle);

    std::vector<std::string> members;
    // The member walk follows mpNextMember, so the expected vector checks the order of the four
    // fields as well as their names.
    for (const MetaMemberDescription* m = DescOf<HandleObjectInfo>()->mpFirstMember; m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ((std::vector<std::string>{"mObjectName", "mFlags", "mHandleCount", "mLockCount"}), members);
}

// Seven handle forms go into one stream in a fixed order, and the same order is read back as seven
// strings.
TEST_F(HandleStreamTest, WrittenAsTheResourceName)
{
    TestResource made;
    Handle<TestResource> fromMemory(&made, "made.tres", false);
    HandleBase fromMemoryBase(fromMemory);
    HandleLock<TestResource> fromMemoryLock;
    fromMemoryLock = fromMemory;
    // The handle is opened as "Lamp.tres", but the stream later holds "lamp.tres", the name of the
    // cached record.
    Handle<TestResource> cached("Lamp.tres");
    HandleBase cachedBase(cached);
    HandleLock<TestResource> cachedLock("lamp.tres");
    Handle<TestResource> empty;

    MetaStream stream;
    ASSERT_TRUE(stream.Open("data/handles.bin", eMetaStream_Write, 0));
    EXPECT_EQ(eMetaOp_Succeed, RunOp(fromMemory, eMetaOpSerialize, &stream));
    EXPECT_EQ(eMetaOp_Succeed, RunOp(fromMemoryBase, eMetaOpSerialize, &stream));
    EXPECT_EQ(eMetaOp_Succeed, RunOp(fromMemoryLock, eMetaOpSerialize, &stream));
    EXPECT_EQ(eMetaOp_Succeed, RunOp(cached, eMetaOpSerialize, &stream));
    EXPECT_EQ(eMetaOp_Succeed, RunOp(cachedBase, eMetaOpSerialize, &stream));
    EXPECT_EQ(eMetaOp_Succeed, RunOp(cachedLock, eMetaOpSerialize, &stream));
    EXPECT_EQ(eMetaOp_Succeed, RunOp(empty, eMetaOpSerialize, &stream));
    ASSERT_TRUE(stream.Close());

    // Only the typed handle names a record made from memory; the others have no file to name.
    EXPECT_EQ((std::vector<std::string>{"made.tres", "", "", "lamp.tres", "lamp.tres", "lamp.tres", ""}),
              ReadStrings("handles.bin", 7));
}

// Six strings feed six handles in order; empty strings leave a handle as it was, and the other
// strings are looked up again in the cache.
TEST_F(HandleStreamTest, ReadBackFromTheName)
{
    // "LAMP.tres" must reach the same record as "lamp.tres", and "box.tother" is read by the
    // untyped handle, whose class comes from the extension.
    WriteStrings("names.bin", {"LAMP.tres", "", "lamp.tres", "", "lamp.tres", "box.tother"});
    Handle<TestResource> typed;
    Handle<TestResource> keeps("other.tres");
    HandleBase base;
    HandleBase baseKeeps(keeps);
    HandleLock<TestResource> lock("other.tres");
    HandleBase untyped;

    MetaStream stream;
    ASSERT_TRUE(stream.Open("names.bin", eMetaStream_Read, 0));
    RunOp(typed, eMetaOpSerialize, &stream);
    RunOp(keeps, eMetaOpSerialize, &stream);
    RunOp(base, eMetaOpSerialize, &stream);
    RunOp(baseKeeps, eMetaOpSerialize, &stream);
    RunOp(lock, eMetaOpSerialize, &stream);
    RunOp(untyped, eMetaOpSerialize, &stream);
    stream.Close();

    HandleObjectInfo* lamp = mpCache->FindCachedObject("lamp.tres").Get();
    HandleObjectInfo* other = mpCache->FindCachedObject("other.tres").Get();
    EXPECT_EQ(lamp, typed.mpHandleObjectInfo);
    EXPECT_EQ(other, keeps.mpHandleObjectInfo) << "the empty string leaves the handle as it was";
    EXPECT_EQ(lamp, base.mpHandleObjectInfo);
    EXPECT_EQ(other, baseKeeps.mpHandleObjectInfo);
    EXPECT_EQ(12, typed->mValue);

    // The lock moved with the handle: one lock, on the new record.
    EXPECT_EQ(lamp, lock.mpHandleObjectInfo);
    // A count of one on lamp and zero on other shows that reading moved the existing lock; it did
    // not add a second lock.
    EXPECT_EQ(1, lamp->mLockCount);
    EXPECT_EQ(0, other->mLockCount);

    // Read through the untyped handle, the class follows the extension.
    ASSERT_NE(nullptr, untyped.mpHandleObjectInfo);
    EXPECT_EQ(OtherClass(), untyped.GetHandleMetaClassDescription());
}

TEST_F(HandleStreamTest, FromStringAndToString)
{
    Handle<TestResource> h("lamp.tres");
    // The leading space matters: " (empty)" empties a typed handle, while "(empty)" below is
    // looked up as an ordinary name.
    String text(" (empty)");
    EXPECT_EQ(eMetaOp_Succeed, RunOp(h, eMetaOpFromString, &text));
    EXPECT_TRUE(h.IsEmpty());

    text = "(empty)";  // no extension, no class: not found
    RunOp(h, eMetaOpFromString, &text);
    // A failed lookup leaves the handle on NotFoundRecord(); the handle does not become empty.
    EXPECT_EQ(NotFoundRecord(), h.mpHandleObjectInfo);

    // The text's extension decides the class, even for a typed handle.
    text = "box.tother";
    RunOp(h, eMetaOpFromString, &text);
    EXPECT_EQ(OtherClass(), h.GetHandleMetaClassDescription());

    HandleLock<TestResource> lock;
    text = "lamp.tres";
    RunOp(lock, eMetaOpFromString, &text);
    HandleObjectInfo* lamp = lock.mpHandleObjectInfo;
    ASSERT_NE(nullptr, lamp);
    EXPECT_EQ(1, lamp->mLockCount);
    text = " (empty)";  // a name like any other for the lock form
    RunOp(lock, eMetaOpFromString, &text);
    EXPECT_EQ(" (empty)", std::string(lock.GetObjectName().c_str()));
    EXPECT_EQ(0, lamp->mLockCount);

    String out;
    EXPECT_EQ(eMetaOp_Succeed, RunOp(lock, eMetaOpToString, &out));
    EXPECT_EQ(" (empty)", std::string(out.c_str()));
    // The record's own ToString still gives "lamp.tres", even though the lock that held it now
    // names something else.
    PerformMetaOperation(lamp, DescOf<HandleObjectInfo>(), nullptr, eMetaOpToString, nullptr, &out);
    EXPECT_EQ("lamp.tres", std::string(out.c_str()));

    PerformMetaOperation(lamp, DescOf<HandleObjectInfo>(), nullptr, eMetaOpGetObjectName, nullptr, &out);
    // GetObjectName puts "Cached Object: " before the record's name; on an empty handle it
    // overwrites out with an empty string instead of leaving the old text.
    EXPECT_EQ("Cached Object: lamp.tres", std::string(out.c_str()));
    Handle<TestResource> empty;
    out = "stale";
    EXPECT_EQ(eMetaOp_Succeed, RunOp(empty, eMetaOpGetObjectName, &out));
    EXPECT_TRUE(out.empty());
}

// Converting between handle classes looks the source's name up again under the target class; it
// does not copy the record pointer.
TEST_F(HandleStreamTest, ConversionsLookTheNameUpAgain)
{
    Handle<TestResource> lamp("lamp.tres");
    Handle<TestOtherResource> box("box.tother");
    // A handle of another class on a record registered with class TestResource.
    Handle<TestOtherResource> sameName(Ptr<HandleObjectInfo>(lamp.mpHandleObjectInfo));

    // sameName shares lamp's record, so lamp's name is found again under TestResource; box's name
    // under that class ends on NotFoundRecord(); lamp converts to its own record.
    const struct {
        const void* from;
        const MetaClassDescription* fromClass;
        HandleObjectInfo* expected;
    } cases[] = {
        {&sameName, DescOf<Handle<TestOtherResource>>(), lamp.mpHandleObjectInfo},
        {&box, DescOf<Handle<TestOtherResource>>(), NotFoundRecord()},
        {&lamp, DescOf<Handle<TestResource>>(), lamp.mpHandleObjectInfo},
    };
    for (const auto& c : cases) {
        Handle<TestResource> to;
        Meta::ConvertFromInfo info{c.from, c.fromClass};
        EXPECT_EQ(eMetaOp_Succeed, RunOp(to, eMetaOpConvertFrom, &info));
        EXPECT_EQ(c.expected, to.mpHandleObjectInfo);
    }

    // A String source converts by name, with case ignored: "LAMP.TRES" reaches lamp's record.
    String name("LAMP.TRES");
    Handle<TestResource> fromText;
    Meta::ConvertFromInfo textInfo{&name, DescOf<String>()};
    RunOp(fromText, eMetaOpConvertFrom, &textInfo);
    EXPECT_EQ(lamp.mpHandleObjectInfo, fromText.mpHandleObjectInfo);

    // The untyped handle takes the source's record as it is.
    HandleBase base;
    // Unlike the typed handle, HandleBase has no class to look up under, so it takes box's record
    // as it is.
    Meta::ConvertFromInfo boxInfo{&box, DescOf<Handle<TestOtherResource>>()};
    RunOp(base, eMetaOpConvertFrom, &boxInfo);
    EXPECT_EQ(box.mpHandleObjectInfo, base.mpHandleObjectInfo);

    // The lock form takes exactly its own handle class, moving the lock.
    HandleLock<TestResource> lock("other.tres");
    HandleObjectInfo* other = lock.mpHandleObjectInfo;
    Meta::ConvertFromInfo lampInfo{&lamp, DescOf<Handle<TestResource>>()};
    RunOp(lock, eMetaOpConvertFrom, &lampInfo);
    EXPECT_EQ(lamp.mpHandleObjectInfo, lock.mpHandleObjectInfo);
    EXPECT_EQ(1, lamp.mpHandleObjectInfo->mLockCount);
    EXPECT_EQ(0, other->mLockCount);

    // Converting from a type that is neither a handle nor a String fails and leaves the target
    // empty.
    int number = 3;
    Meta::ConvertFromInfo numberInfo{&number, DescOf<int>()};
    Handle<TestResource> fromNumber;
    EXPECT_EQ(eMetaOp_Fail, RunOp(fromNumber, eMetaOpConvertFrom, &numberInfo));
    EXPECT_TRUE(fromNumber.IsEmpty());
}

TEST_F(HandleStreamTest, EquivalenceAndObjectState)
{
    Handle<TestResource> a("lamp.tres");
    Handle<TestResource> b("LAMP.tres");
    Handle<TestResource> empty;
    // "lamp.tres" and "LAMP.tres" resolve to one record, so the two handles are equal; the preset
    // true in different is overwritten with false, so the operation sets mbEqual both ways.
    Meta::EquivalenceInfo same{false, &b};
    RunOp(a, eMetaOpEquivalence, &same);
    EXPECT_TRUE(same.mbEqual);
    Meta::EquivalenceInfo different{true, &empty};
    RunOp(a, eMetaOpEquivalence, &different);
    EXPECT_FALSE(different.mbEqual);

    // zlib.crc32(b"a", 0x12345678) == 0xb67b731b.
    TestResource object;
    Handle<TestResource> named(&object, "a", false);
    // The state starts from a seed: an empty handle leaves it unchanged, while the named handle
    // folds its name "a" into it to give the value stated above.
    Meta::ObjectStateInfo state{0x12345678u, false};
    EXPECT_EQ(eMetaOp_Succeed, RunOp(empty, eMetaOpObjectState, &state));
    EXPECT_EQ(0x12345678u, state.mState);
    RunOp(named, eMetaOpObjectState, &state);
    EXPECT_EQ(0xB67B731Bu, state.mState);
}

// Loading dependents loads the object, calls its dependents hook once, and locks and unlocks once,
// so the record's lock count is back to zero afterwards.
TEST_F(HandleStreamTest, LoadDependentResourcesLoadsAndReleasesItsLock)
{
    Handle<TestResource> lamp("lamp.tres");
    EXPECT_EQ(eMetaOp_Succeed, RunOp(lamp, eMetaOpLoadDependantResources, nullptr));
    EXPECT_NE(nullptr, lamp.mpHandleObjectInfo->mpHandleObject);
    EXPECT_EQ(1, TestResource::sDependents);
    EXPECT_EQ(1, TestResource::sLocks);
    EXPECT_EQ(1, TestResource::sUnlocks);
    EXPECT_EQ(0, lamp.mpHandleObjectInfo->mLockCount);

    Handle<TestResource> missing("missing.tres");
    Handle<TestResource> empty;
    // A missing file and an empty handle both fail before reaching the hook, so the dependents
    // count stays at one.
    EXPECT_EQ(eMetaOp_Fail, RunOp(missing, eMetaOpLoadDependantResources, nullptr));
    EXPECT_EQ(eMetaOp_Fail, RunOp(empty, eMetaOpLoadDependantResources, nullptr));
    EXPECT_EQ(1, TestResource::sDependents);
}

TEST_F(HandleStreamTest, ScriptReferencesCountAsHandles)
{
    // A single Handle leaves the count at 2. ScriptLock raises it to 3, Clear drops the handle's
    // own reference to 2, and ScriptUnlock brings it to 1, so the record stays in the cache.
    Handle<TestResource> lamp("lamp.tres");
    HandleObjectInfo* record = lamp.mpHandleObjectInfo;
    EXPECT_EQ(2, record->mHandleCount);
    PerformMetaOperation(record, DescOf<HandleObjectInfo>(), nullptr, eMetaOpScriptLock, nullptr, nullptr);
    EXPECT_EQ(3, record->mHandleCount);
    lamp.Clear();
    PerformMetaOperation(record, DescOf<HandleObjectInfo>(), nullptr, eMetaOpScriptUnlock, nullptr, nullptr);
    EXPECT_EQ(1, record->mHandleCount);
    EXPECT_TRUE(mpCache->ExistObject("lamp.tres"));
}

}  // namespace
