// Class descriptions: internal names, the registry and its lookups, derivation, members and
// operation handlers.

#include "meta/description/MetaClassDescription.h"
#include "core/memory/LinearHeap.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaNameHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test starts and ends with an empty registry. Descriptions made by hand live in the
// fixture so that they outlast the shutdown in TearDown.
class MetaRegistry : public ::testing::Test {
protected:
    // Shutdown runs on both sides of each test so that descriptions from other tests never show up
    // in the registry order checks.
    void SetUp() override { MetaClassDescription::Shutdown(); }
    void TearDown() override { MetaClassDescription::Shutdown(); }

    // Initialize puts the fixture slot at the head of the registry list, so the slots made last
    // come first in Order().
    MetaClassDescription* Make(int index, const char* name, const char* extension = nullptr)
    {
        MetaClassDescription* desc = &mDescs[index];
        desc->Initialize(name);
        desc->mExtension = extension;
        return desc;
    }

    // Walks the registry's singly linked list from its head, giving the current lookup order.
    static std::vector<const MetaClassDescription*> Order()
    {
        std::vector<const MetaClassDescription*> order;
        for (const MetaClassDescription* d = MetaClassDescription::spFirstMetaClassDescription; d;
             d = d->mpNextDescription)
            order.push_back(d);
        return order;
    }

    // The tests use slots 0 to 5. Slots are reused across tests because each test runs on a fresh
    // fixture.
    MetaClassDescription mDescs[8];
};

}  // namespace

// MakeInternalTypeName rewrites the name in place. It removes "class ", "struct ", every "std::"
// and all spaces, so "std::std::x" becomes "x".
TEST(MetaClassNaming, InternalNameDropsClassStructStdAndSpaces)
{
    struct Case {
        const char* readable;
        const char* internal;
    };
    const Case cases[] = {
        {"Map<String, float, std::less<String> >", "Map<String,float,less<String>>"},
        {"unsigned long", "unsignedlong"},
        {"unsignedlong", "unsignedlong"},
        {"class Foo", "Foo"},
        {"struct std::pair<class A, struct B>", "pair<A,B>"},
        {"Scene::AgentInfo", "Scene::AgentInfo"},
        {"std::std::x", "x"},
        {"", ""},
        // Passes run one after the other: "std::" removal can join a "class " that the first
        // pass did not see, and it stays.
        {"clastd::ss X", "classX"},
    };
    for (const Case& c : cases) {
        String name(c.readable);
        MetaClassDescription::MakeInternalTypeName(name);
        EXPECT_EQ(name, c.internal) << c.readable;
    }
}

// The builder uses ", " between arguments and writes " >" when a '>' comes right before. A single
// closing bracket stays plain, as in "<true>". ZqULong is spelled "unsigned long" here.
TEST(MetaClassNaming, BuilderWritesTheDemangledForm)
{
    MetaTypeNameBuilder b;
    b.Begin("Map");
    b.Arg<String>();
    b.Arg<float>();
    b.Arg<std::less<String>>();
    b.End();
    EXPECT_STREQ(b.GetText(), "Map<String, float, std::less<String> >");

    MetaTypeNameBuilder c;
    c.Begin("SArray");
    c.Arg<ZqULong>();
    c.ArgInt(3);
    c.End();
    c.Add(" ");
    c.Begin("DependencyLoader");
    c.ArgBool(true);
    c.End();
    EXPECT_STREQ(c.GetText(), "SArray<unsigned long, 3> DependencyLoader<true>");

    // Names longer than the builder's own buffer move to the heap whole.
    MetaTypeNameBuilder d;
    for (int i = 0; i < 40; ++i)
        d.Begin("Outer");
    d.Arg<int>();
    // Each End writes ">" after "int" and " >" after each later '>'. The total length is 40*6 + 3
    // + 1 + 39*2 = 322, well past the inline buffer.
    for (int i = 0; i < 40; ++i)
        d.End();
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected += "Outer<";
    expected += "int";
    for (int i = 0; i < 40; ++i)
        expected += (i == 0 ? ">" : " >");
    EXPECT_EQ(std::string(d.GetText()), expected);
    EXPECT_EQ(d.GetLength(), int(expected.size()));
}

TEST_F(MetaRegistry, SpellingsOfOneNameShareTheHash)
{
    // The hash is taken from the internal name, so both spellings share it. mTypeName keeps the
    // spelling it was given, while the tool name and the symbol use the internal form.
    MetaClassDescription* spaced = Make(0, "unsigned long");
    MetaClassDescription* plain = Make(1, "unsignedlong");
    EXPECT_EQ(spaced->mNameHash, plain->mNameHash);
    EXPECT_EQ(spaced->mNameHash, Symbol("unsignedlong").mCrc64);
    EXPECT_STREQ(spaced->mTypeName, "unsigned long");
    EXPECT_EQ(spaced->GetToolDescriptionName(), "unsignedlong");
    Symbol symbol;
    spaced->GetDescriptionSymbol(symbol);
    EXPECT_EQ(symbol.mCrc64, spaced->mNameHash);
    EXPECT_TRUE(spaced->MatchesHash(plain->mNameHash));
    EXPECT_TRUE(spaced->IsInitialized());
}

TEST_F(MetaRegistry, LookupByHashMovesTheHitToTheFront)
{
    MetaClassDescription* a = Make(0, "Alpha");
    MetaClassDescription* b = Make(1, "Beta");
    MetaClassDescription* c = Make(2, "Gamma");
    EXPECT_EQ(Order(), (std::vector<const MetaClassDescription*>{c, b, a}));

    // Symbol("ALPHA") finds "Alpha", so the symbol hash matches names regardless of case. The hit
    // moves to the head, and the other entries keep their order.
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(Symbol("ALPHA")), a);
    EXPECT_EQ(Order(), (std::vector<const MetaClassDescription*>{a, c, b}));
    // The head found again stays where it is.
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(a->mNameHash), a);
    EXPECT_EQ(Order(), (std::vector<const MetaClassDescription*>{a, c, b}));
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(b->mNameHash), b);
    EXPECT_EQ(Order(), (std::vector<const MetaClassDescription*>{b, a, c}));

    // A miss returns null and leaves the order untouched.
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(Symbol("Delta")), nullptr);
    EXPECT_EQ(Order(), (std::vector<const MetaClassDescription*>{b, a, c}));

    // Initializing a linked description again does not link it twice.
    a->Initialize("Alpha");
    EXPECT_EQ(Order().size(), 3u);
}

TEST_F(MetaRegistry, LookupByExtensionIgnoresCaseAndFallsBackToSoundData)
{
    MetaClassDescription* none = Make(0, "NoExtension");
    MetaClassDescription* prop = Make(1, "PropertySet", "prop");
    MetaClassDescription* tex = Make(2, "ZqTexture", "d3dtx");
    (void)none;

    struct Case {
        const char* ext;
        const MetaClassDescription* expected;
    };
    const Case beforeSound[] = {
        {"prop", prop},     {"PROP", prop},   {"D3dTx", tex},     {"", nullptr},
        {nullptr, nullptr}, {"pro", nullptr}, {"props", nullptr}, {"wav", nullptr},  // no "SoundData" yet
    };
    // Extension matching ignores case but needs the full extension: a prefix, a longer string, an
    // empty string or null finds nothing. "wav" fails because no "SoundData" description exists
    // yet.
    for (const Case& c : beforeSound)
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention(c.ext), c.expected)
            << (c.ext ? c.ext : "(null)");
    // The last hit was "D3dTx", which moved tex to the head, and the misses after it moved
    // nothing.
    EXPECT_EQ(Order().front(), tex);

    // Once a description named "SoundData" exists, the listed sound extensions fall back to it.
    // Its own extension stays null.
    MetaClassDescription* sound = Make(3, "SoundData");
    const Case withSound[] = {
        {"wav", sound},
        {"vox", sound},
        {"aud", sound},
        {"mp3", sound},
        {"ogg", sound},
        {"aif", sound},
        {"wma", sound},
        {"wmv", sound},
        {"mid", sound},
        {"mod", sound},
        // The fallback list is matched with case.
        {"WAV", nullptr},
        {"Ogg", nullptr},
        {"flac", nullptr},
    };
    for (const Case& c : withSound)
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention(c.ext), c.expected) << c.ext;

    // The fallback lookup moves "SoundData" to the front too.
    Make(4, "Other");
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("mp3"), sound);
    EXPECT_EQ(Order().front(), sound);

    // A class that owns a sound extension is found for it in any case.
    MetaClassDescription* wave = Make(5, "WaveFile", "wav");
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("WAV"), wave);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention("wav"), wave);
}

TEST(MetaClassNaming, SubstituteClassNamesReplacesTheFirstOccurrenceOfEachRetiredName)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"D3DTexture", "ZqTexture"},
        {"Handle<D3DTexture>", "Handle<ZqTexture>"},
        {"Map<D3DTexture,D3DTexture>", "Map<ZqTexture,D3DTexture>"},
        {"Pair<D3DVertexBuffer,D3DIndexBuffer,D3DPixelShader>", "Pair<ZqVertexBuffer,ZqIndexBuffer,ZqPixelShader>"},
        {"KeyframedValue<ZqVertexBufferSample<ZqNormalSampleData>>",
         "KeyframedValue<ZqVertexBufferSample<ZqNormalSampleData,ZqHeapAllocator>>"},
        {"ZqVertexBufferSample<ZqPositionSampleData>", "ZqVertexBufferSample<ZqPositionSampleData,ZqHeapAllocator>"},
        {"d3dtexture", "d3dtexture"},
        {"", ""},
    };
    // Each retired name is replaced at its first occurrence only, so the second D3DTexture inside
    // Map stays. ZqVertexBufferSample also gains a ZqHeapAllocator argument, and a lowercase
    // spelling does not match.
    for (const Case& c : cases)
        EXPECT_EQ(MetaClassDescription::SubstituteClassNames(String(c.in)), c.out) << c.in;
}

namespace {

// A small hierarchy with a base that is not at offset 0.
struct TestRoot {
    int mRoot = 1;
    static void InternalGetMetaClassDescription(MetaClassDescription* d)
    {
        // The record is static because the description keeps a link to it after this function
        // returns.
        static MetaMemberDescription sRoot;
        ZQ_META_MEMBER(d, sRoot, TestRoot, mRoot, 0);
    }
};
struct TestPad {
    double mPad = 2;
    static void InternalGetMetaClassDescription(MetaClassDescription*) {}
};
// Putting TestPad's double first moves the TestRoot base away from offset 0.
struct TestMiddle : TestPad, TestRoot {
    int mMiddle = 3;
    static void InternalGetMetaClassDescription(MetaClassDescription* d)
    {
        static MetaMemberDescription sPad, sRoot, sMiddle;
        MetaAddBaseClass<TestMiddle, TestPad>(d, &sPad, "Baseclass_TestPad");
        MetaAddBaseClass<TestMiddle, TestRoot>(d, &sRoot, "Baseclass_TestRoot");
        ZQ_META_MEMBER(d, sMiddle, TestMiddle, mMiddle, 0);
    }
};
struct TestLeafPad {
    char mPad[24] = {};
    static void InternalGetMetaClassDescription(MetaClassDescription*) {}
};
// The 24-byte pad shifts TestMiddle, so reaching TestRoot from a TestLeaf adds two base offsets.
struct TestLeaf : TestLeafPad, TestMiddle {
    int mLeaf = 4;
    static void InternalGetMetaClassDescription(MetaClassDescription* d)
    {
        static MetaMemberDescription sPad, sMiddle, sLeaf;
        MetaAddBaseClass<TestLeaf, TestLeafPad>(d, &sPad, "Baseclass_TestLeafPad");
        MetaAddBaseClass<TestLeaf, TestMiddle>(d, &sMiddle, "Baseclass_TestMiddle");
        ZQ_META_MEMBER(d, sLeaf, TestLeaf, mLeaf, 0);
    }
};
struct TestUnrelated {
    static void InternalGetMetaClassDescription(MetaClassDescription*) {}
};

}  // namespace

// These give each test type the name its description carries, as the check for "TestLeaf" in the
// shutdown test shows.
ZQ_META_CLASS_NAME(TestRoot);
ZQ_META_CLASS_NAME(TestPad);
ZQ_META_CLASS_NAME(TestMiddle);
ZQ_META_CLASS_NAME(TestLeafPad);
ZQ_META_CLASS_NAME(TestLeaf);
ZQ_META_CLASS_NAME(TestUnrelated);

TEST_F(MetaRegistry, DerivationFollowsBaseClassMembers)
{
    MetaClassDescription* root = MetaClassDescription_Typed<TestRoot>::GetMetaClassDescription();
    MetaClassDescription* middle = MetaClassDescription_Typed<TestMiddle>::GetMetaClassDescription();
    MetaClassDescription* leaf = MetaClassDescription_Typed<TestLeaf>::GetMetaClassDescription();
    MetaClassDescription* unrelated = MetaClassDescription_Typed<TestUnrelated>::GetMetaClassDescription();

    // IsDerivedFrom follows the base-class members through more than one level. A class counts as
    // derived from itself, and null or an unrelated class gives false.
    EXPECT_TRUE(leaf->IsDerivedFrom(leaf));
    EXPECT_TRUE(leaf->IsDerivedFrom(middle));
    EXPECT_TRUE(leaf->IsDerivedFrom(root));  // a base of a base
    EXPECT_FALSE(leaf->IsDerivedFrom(nullptr));
    EXPECT_FALSE(leaf->IsDerivedFrom(unrelated));
    EXPECT_FALSE(root->IsDerivedFrom(leaf));

    TestLeaf object;
    // CastToBase adds the offset of each base-class member along the path. It returns the object
    // itself for its own class and null when there is no path.
    void* asRoot = leaf->CastToBase(&object, root);
    // Two levels of bases: both member offsets add up to what the compiler does.
    EXPECT_EQ(asRoot, static_cast<TestRoot*>(&object));
    EXPECT_NE(asRoot, static_cast<void*>(&object));
    EXPECT_EQ(static_cast<TestRoot*>(asRoot)->mRoot, 1);
    EXPECT_EQ(leaf->CastToBase(&object, middle), static_cast<TestMiddle*>(&object));
    EXPECT_EQ(leaf->CastToBase(&object, leaf), &object);
    EXPECT_EQ(leaf->CastToBase(&object, unrelated), nullptr);
    EXPECT_EQ(leaf->CastToBase(&object, nullptr), nullptr);
}

TEST_F(MetaRegistry, MemberLookupIsExact)
{
    MetaClassDescription* middle = MetaClassDescription_Typed<TestMiddle>::GetMetaClassDescription();
    // The first lookup builds the description, so this call also checks the member that
    // InternalGetMetaClassDescription added.
    MetaMemberDescription* member = middle->GetMemberDescription(String("mMiddle"));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->mpHostClass, middle);
    TestMiddle object;
    EXPECT_EQ(member->mOffset, reinterpret_cast<char*>(&object.mMiddle) - reinterpret_cast<char*>(&object));
    EXPECT_EQ(member->GetMemberClassDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    // Once GetMemberClassDescription has run, the member carries kMetaMember_ClassResolved.
    EXPECT_TRUE(member->mMemberFlags & kMetaMember_ClassResolved);

    // A name must match exactly, in case and in length. A String with an embedded NUL and trailing
    // bytes does not match "mMiddle".
    for (const char* miss : {"mmiddle", "mMiddl", "mMiddle ", "MMIDDLE", ""})
        EXPECT_EQ(middle->GetMemberDescription(String(miss)), nullptr) << miss;
    EXPECT_EQ(middle->GetMemberDescription(String("mMiddle\0x", 9)), nullptr);
    // Base classes are stored as members under the names given to MetaAddBaseClass.
    EXPECT_NE(middle->GetMemberDescription(String("Baseclass_TestRoot")), nullptr);
}

namespace {

// The two handlers leave different marks and return different results, so a test can tell which
// one ran.
MetaOpResult HandlerA(void*, const MetaClassDescription*, const MetaMemberDescription*, void* user)
{
    *static_cast<int*>(user) = 'A';
    return eMetaOp_Succeed;
}
MetaOpResult HandlerB(void*, const MetaClassDescription*, const MetaMemberDescription*, void* user)
{
    *static_cast<int*>(user) = 'B';
    return eMetaOp_Fail;
}

}  // namespace

TEST_F(MetaRegistry, FirstInstalledHandlerStaysAndHitsMoveToFront)
{
    MetaClassDescription* desc = Make(0, "Handled");
    // The records are static because the description links them through mpNext and keeps them
    // beyond the install calls.
    static MetaOperationDescription serializeA{eMetaOpSerialize, &HandlerA, nullptr};
    static MetaOperationDescription serializeB{eMetaOpSerialize, &HandlerB, nullptr};
    static MetaOperationDescription toString{eMetaOpToString, &HandlerB, nullptr};

    desc->InstallSpecializedMetaOperation(&serializeA);
    desc->InstallSpecializedMetaOperation(&toString);
    // A later record for an id that is already installed is dropped. A record that is already
    // linked is not linked again.
    desc->InstallSpecializedMetaOperation(&serializeB);  // same id: ignored
    desc->InstallSpecializedMetaOperation(&toString);    // same record: not linked twice
    EXPECT_EQ(desc->mpOperations, &toString);
    EXPECT_EQ(toString.mpNext, &serializeA);
    EXPECT_EQ(serializeA.mpNext, nullptr);

    // A successful lookup moves the matching record to the head of the operation list.
    EXPECT_EQ(desc->GetOperationSpecialization(eMetaOpSerialize), &HandlerA);
    EXPECT_EQ(desc->mpOperations, &serializeA);
    EXPECT_EQ(desc->GetOperationSpecialization(eMetaOpLoad), nullptr);

    int seen = 0;
    // A class's own handler takes precedence over the default. The default runs only for ids that
    // have no specialization, and with neither the result is eMetaOp_Invalid and nothing runs.
    EXPECT_EQ(PerformMetaOperation(nullptr, desc, nullptr, eMetaOpSerialize, &HandlerB, &seen), eMetaOp_Succeed);
    EXPECT_EQ(seen, 'A');
    EXPECT_EQ(PerformMetaOperation(nullptr, desc, nullptr, eMetaOpLoad, &HandlerB, &seen), eMetaOp_Fail);
    EXPECT_EQ(seen, 'B');
    seen = 0;
    EXPECT_EQ(PerformMetaOperation(nullptr, desc, nullptr, eMetaOpLoad, nullptr, &seen), eMetaOp_Invalid);
    EXPECT_EQ(seen, 0);
}

TEST_F(MetaRegistry, ShutdownEmptiesTheRegistryAndDescriptionsRebuild)
{
    MetaClassDescription* leaf = MetaClassDescription_Typed<TestLeaf>::GetMetaClassDescription();
    const uint64_t hash = leaf->mNameHash;
    // Resolving the member class before shutdown means the rebuild below has to resolve it again
    // from scratch.
    leaf->GetMemberDescription("mLeaf")->GetMemberClassDescription();
    EXPECT_TRUE(MetaNameHeap::Contains(leaf->mTypeName));

    // A description made on the engine heap goes back there with a name of its own; one named
    // by Initialize leaves its name to the name heap.
    auto makeHeapDescription = [](const char* name, bool ownName) {
        // The flag marks memory from MacHeap that Shutdown must release. With ownName, the type
        // name also comes from MacHeap instead of the name heap.
        auto* desc = new (MacHeap::Alloc(int(sizeof(MetaClassDescription)))) MetaClassDescription();
        desc->Initialize(name);
        desc->mClassFlags |= kMetaClass_HeapAllocated;
        if (ownName) {
            char* text = static_cast<char*>(MacHeap::Alloc(int(strlen(name)) + 1));
            strcpy(text, name);
            desc->mTypeName = text;
        }
    };
    makeHeapDescription("HeapOwned", true);
    makeHeapDescription("HeapNamed", false);
    // A name longer than a page gets a page of its own.
    const std::string longName(5000, 'x');
    Make(0, longName.c_str());
    EXPECT_GE(MetaNameHeap::Get().GetPageCount(), 2);

    MetaClassDescription::Shutdown();  // ASan reports anything freed wrongly or left behind
    EXPECT_EQ(MetaNameHeap::Get().GetPageCount(), 0);
    EXPECT_EQ(MetaClassDescription::spFirstMetaClassDescription, nullptr);
    EXPECT_FALSE(leaf->IsInitialized());
    EXPECT_EQ(leaf->mpFirstMember, nullptr);
    EXPECT_EQ(leaf->mTypeName, nullptr);

    // The typed description keeps its address across shutdown and rebuilds with the same hash,
    // name, members and bases when it is next requested.
    EXPECT_EQ(MetaClassDescription_Typed<TestLeaf>::GetMetaClassDescription(), leaf);
    EXPECT_EQ(leaf->mNameHash, hash);
    EXPECT_STREQ(leaf->mTypeName, "TestLeaf");
    const MetaMemberDescription* member = leaf->GetMemberDescription("mLeaf");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->GetMemberClassDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    EXPECT_TRUE(leaf->IsDerivedFrom(MetaClassDescription_Typed<TestRoot>::GetMetaClassDescription()));
}

TEST_F(MetaRegistry, DestroyReleasesHeapValuesAndZeroesStaticOnes)
{
    MetaClassDescription* desc = Make(0, "WithEnum");
    static MetaMemberDescription member;
    static MetaEnumValue staticValue;
    MetaAddMember<int>(desc, &member, "mVal", 0, 0);
    // AddEnumValue puts each value at the front, so the heap value added after it ends up first.
    member.AddEnumValue(&staticValue, "always", 1);
    MetaEnumValue* heapValue = static_cast<MetaEnumValue*>(MacHeap::Alloc(int(sizeof(MetaEnumValue))));
    char* heapName = static_cast<char*>(MacHeap::Alloc(8));
    strcpy(heapName, "talking");
    new (heapValue) MetaEnumValue();
    member.AddEnumValue(heapValue, heapName, 2);
    heapValue->mFlags = MetaEnumValue::kHeapAllocated;
    // Newest first.
    ASSERT_EQ(member.GetEnumValues(), heapValue);
    EXPECT_EQ(heapValue->mpNext, &staticValue);

    MetaMemberDescription* heapMember =
        new (MacHeap::Alloc(int(sizeof(MetaMemberDescription)))) MetaMemberDescription();
    // kMetaMember_HeapAllocated tells Destroy to release this member's memory.
    MetaAddMember<float>(desc, heapMember, "mHeap", 4, kMetaMember_HeapAllocated);

    // After Destroy, the description has no members, and the static records are left with null
    // names and links instead of being freed.
    desc->Destroy();  // ASan reports a leak or a bad free if the heap records are mishandled
    EXPECT_EQ(desc->mpFirstMember, nullptr);
    EXPECT_EQ(member.mMemberName, nullptr);
    EXPECT_EQ(staticValue.mpEnumName, nullptr);
    EXPECT_EQ(staticValue.mpNext, nullptr);
}
