// The typed holders: building once, self reference, and the function table of each kind of type.

#include "core/containers/DCArray.h"
#include "core/memory/MacHeap.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/description/MetaClassDescription_Typed.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Walks the global chain from spFirstMetaClassDescription through mpNextDescription and counts the
// entries equal to desc. A result of 1 means the description was linked exactly once. A result of
// 2 would mean a second build linked it again.
int CountLinked(const MetaClassDescription* desc)
{
    int count = 0;
    for (const MetaClassDescription* d = MetaClassDescription::spFirstMetaClassDescription; d; d = d->mpNextDescription)
        count += d == desc;
    return count;
}

// Reaches its own description while being described, through a member and an operation.
struct SelfRef {
    int mDepth = 0;
    // Holds what the mSelf member resolves to while the builder is still running, so the test can
    // compare it with the finished description.
    static inline MetaClassDescription* sSeenWhileBuilding = nullptr;
    // Counts the builder's runs. Two requests for the description must leave this at 1.
    static inline int sBuilds = 0;
    // Adds mDepth and a member named mSelf whose type is SelfRef itself, at offset 0 and not
    // serialized. Resolving that member's class inside the build must return the description under
    // construction, not start a second build.
    static void InternalGetMetaClassDescription(MetaClassDescription* d)
    {
        ++sBuilds;
        // Static because the description's member chain points at these objects after the builder
        // returns.
        static MetaMemberDescription sDepth, sSelf;
        ZQ_META_MEMBER(d, sDepth, SelfRef, mDepth, 0);
        MetaAddMember<SelfRef>(d, &sSelf, "mSelf", 0, kMetaMember_NotSerialized);
        sSeenWhileBuilding = sSelf.GetMemberClassDescription();
    }
};

// Abstract, since Sides is pure virtual. Its description must report that it can neither be
// constructed nor copied, and its New must return null without allocating.
class Shape {
public:
    Shape() = default;
    virtual ~Shape() = default;
    // Square overrides this to return its own this, which differs from the Shape subobject's
    // address.
    virtual void* GetMetaClassObjPointer() { return this; }
    virtual MetaClassDescription* GetMetaClassDescription();
    virtual int Sides() const = 0;
};

// Polymorphic and placed first among Square's bases, so Tag's vtable pointer and its 40-byte mTag
// sit ahead of the Shape part.
struct Tag {
    virtual ~Tag() = default;
    virtual int Weight() const { return 1; }
    // Checked after New to show that the whole Square constructor ran, not only Shape's part.
    char mTag[40] = "tag";
};

// The Shape part is not at the start of the object: a polymorphic base comes first.
class Square : public Tag, public Shape {
public:
    void* GetMetaClassObjPointer() override { return this; }
    MetaClassDescription* GetMetaClassDescription() override;
    int Sides() const override { return 4; }
    // Its heap storage means a skipped Square destructor leaks, when the object is deleted or
    // destroyed through the Shape description.
    String mLabel = String("a label long enough to live on the heap, not in the string");
};

// Class-level operator new and delete, both routed to MacHeap and counted, so the test can see
// whether the description's New and Delete use them.
struct CountedAlloc {
    static inline int sNews = 0;
    static inline int sDeletes = 0;
    static void* operator new(size_t bytes)
    {
        ++sNews;
        return MacHeap::Alloc(int(bytes));
    }
    static void operator delete(void* block)
    {
        ++sDeletes;
        MacHeap::Free(block);
    }
    // The initializer shows that New ran the constructor: the test expects 7.
    int mValue = 7;
};

// Made, moved, never copied.
struct UniqueCell {
    UniqueCell() = default;
    // The deleted copy constructor makes CanCopyConstruct false, while CanConstruct stays true.
    UniqueCell(const UniqueCell&) = delete;
    UniqueCell(UniqueCell&&) = default;
    int mValue = 0;
};

// MetaDescribeEnumeration gives this wrapper two members: mVal at offset 0, marked as an enum int
// and typed int, then a base-class member for EnumBase at offset 0.
struct EnumColour : EnumBase {
    int mVal;
    static void InternalGetMetaClassDescription(MetaClassDescription* d)
    {
        static MetaMemberDescription sVal, sBase;
        static MetaEnumValue sRed, sGreen;
        MetaDescribeEnumeration<EnumColour>(d, &sVal, &sBase);
        // The values are added to mVal's list. The later test reads them back as green (2) then
        // red (1).
        sVal.AddEnumValue(&sRed, "red", 1);
        sVal.AddEnumValue(&sGreen, "green", 2);
    }
};

}  // namespace

// The tests read back the names given here. mTypeName is "SelfRef", and the _AS form makes
// GetToolDescriptionName return "Palette::EnumColour".
ZQ_META_CLASS_NAME(SelfRef);
ZQ_META_CLASS_NAME(Shape);
ZQ_META_CLASS_NAME(Square);
ZQ_META_CLASS_NAME(CountedAlloc);
ZQ_META_CLASS_NAME(UniqueCell);
ZQ_META_CLASS_NAME_AS(EnumColour, "Palette::EnumColour");

// Each class returns its own typed description. A virtual call on a Square seen as a Shape
// therefore yields Square's description, which is what CastToConcreteObject is expected to report.
MetaClassDescription* Shape::GetMetaClassDescription()
{
    return MetaClassDescription_Typed<Shape>::GetMetaClassDescription();
}
MetaClassDescription* Square::GetMetaClassDescription()
{
    return MetaClassDescription_Typed<Square>::GetMetaClassDescription();
}

TEST(MetaTyped, BuiltOnceAndSelfReferenceGetsThePartlyBuiltDescription)
{
    MetaClassDescription* desc = MetaClassDescription_Typed<SelfRef>::GetMetaClassDescription();
    // A second request must return the same pointer rather than build again.
    EXPECT_EQ(MetaClassDescription_Typed<SelfRef>::GetMetaClassDescription(), desc);
    EXPECT_EQ(SelfRef::sBuilds, 1);
    EXPECT_EQ(CountLinked(desc), 1);
    // The member resolved during the build got the same pointer that the outer call finally
    // returned.
    EXPECT_EQ(SelfRef::sSeenWhileBuilding, desc);
    // Complete once the outer request returns.
    EXPECT_NE(desc->GetMemberDescription("mDepth"), nullptr);
    EXPECT_NE(desc->GetMemberDescription("mSelf"), nullptr);
    // mClassSize comes from sizeof, not from the sum of the members.
    EXPECT_EQ(desc->mClassSize, int32_t(sizeof(SelfRef)));
    EXPECT_STREQ(desc->mTypeName, "SelfRef");
}

TEST(MetaTyped, KindFlags)
{
    struct Case {
        const MetaClassDescription* desc;
        uint32_t flags;  // without the initialized flag
        int32_t size;
    };
    // The flags are compared as raw values. Note the sizes: ZqULong is described as 4 bytes and
    // unsigned long long as 8.
    const Case cases[] = {
        {MetaClassDescription_Typed<bool>::GetMetaClassDescription(), 0x6, 1},
        {MetaClassDescription_Typed<int>::GetMetaClassDescription(), 0x6, 4},
        {MetaClassDescription_Typed<ZqULong>::GetMetaClassDescription(), 0x6, 4},
        {MetaClassDescription_Typed<unsigned long long>::GetMetaClassDescription(), 0x6, 8},
        {MetaClassDescription_Typed<double>::GetMetaClassDescription(), 0x6, 8},
        {MetaClassDescription_Typed<String>::GetMetaClassDescription(), 0x4, int32_t(sizeof(String))},
        {MetaClassDescription_Typed<EnumBase>::GetMetaClassDescription(), 0x21, 1},
        {MetaClassDescription_Typed<EnumColour>::GetMetaClassDescription(), 0x8008, 4},
        {MetaClassDescription_Typed<CountedAlloc>::GetMetaClassDescription(), 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc->mTypeName);
        // Every built description carries kMetaClass_Initialized, so it is ORed into each
        // expectation.
        EXPECT_EQ(c.desc->mClassFlags, c.flags | kMetaClass_Initialized);
        EXPECT_EQ(c.desc->mClassSize, c.size);
    }
}

TEST(MetaTyped, EnumerationHasValueAndBaseMembersAtZero)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<EnumColour>::GetMetaClassDescription();
    EXPECT_EQ(desc->GetToolDescriptionName(), "Palette::EnumColour");
    const MetaMemberDescription* val = desc->mpFirstMember;
    ASSERT_NE(val, nullptr);
    EXPECT_STREQ(val->mMemberName, "mVal");
    EXPECT_EQ(val->mOffset, 0);
    // kMetaMember_ClassResolved is masked out so the check holds whether or not the member's class
    // has already been looked up.
    EXPECT_EQ(val->mMemberFlags & ~uint32_t(kMetaMember_ClassResolved), uint32_t(kMetaMember_EnumInt));
    // The enum-int value member is typed as plain int.
    EXPECT_EQ(val->GetMemberClassDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    const MetaEnumValue* value = val->GetEnumValues();
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->mpEnumName, "green");  // last declared first
    EXPECT_EQ(value->mEnumIntValue, 2);
    ASSERT_NE(value->mpNext, nullptr);
    EXPECT_STREQ(value->mpNext->mpEnumName, "red");
    EXPECT_EQ(value->mpNext->mpNext, nullptr);

    const MetaMemberDescription* base = val->mpNextMember;
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->mMemberName, "Baseclass_EnumBase");
    EXPECT_EQ(base->mOffset, 0);
    // The EnumBase member is flagged as a base class. IsDerivedFrom below is expected to follow
    // it.
    EXPECT_TRUE(base->mMemberFlags & kMetaMember_BaseClass);
    EXPECT_EQ(base->mpNextMember, nullptr);
    EXPECT_TRUE(desc->IsDerivedFrom(MetaClassDescription_Typed<EnumBase>::GetMetaClassDescription()));
}

// What the description says a class can do, from its table: an abstract class can neither be made
// nor copied, a move-only one only made.
TEST(MetaTyped, TheTableSaysWhatCanBeMadeAndCopied)
{
    const struct {
        const MetaClassDescription* mpDesc;
        bool mbMade;
        bool mbCopied;
    } kCases[] = {
        {MetaClassDescription_Typed<int>::GetMetaClassDescription(), true, true},
        {MetaClassDescription_Typed<String>::GetMetaClassDescription(), true, true},
        {MetaClassDescription_Typed<Square>::GetMetaClassDescription(), true, true},
        {MetaClassDescription_Typed<Shape>::GetMetaClassDescription(), false, false},
        {MetaClassDescription_Typed<UniqueCell>::GetMetaClassDescription(), true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mpDesc->mTypeName);
        // Square passes both checks although its Shape base fails both: each description answers
        // for its own class only.
        EXPECT_EQ(c.mpDesc->CanConstruct(), c.mbMade);
        EXPECT_EQ(c.mpDesc->CanCopyConstruct(), c.mbCopied);
    }
}

TEST(MetaTyped, NumbersAreMadeZeroAndNullsAreIgnored)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<unsigned long long>::GetMetaClassDescription();
    ASSERT_NE(desc->mpFunctionTable, nullptr);
    // A plain number's table leaves the cast entry null. The abstract class test expects Shape's
    // entry to be set.
    EXPECT_EQ(desc->mpFunctionTable->mpCastToConcreteObject, nullptr);
    // New zero-fills the number rather than leaving it indeterminate.
    auto* value = static_cast<unsigned long long*>(desc->New());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 0u);
    *value = 0x0123456789ABCDEFull;
    unsigned long long copy = 5;
    // CopyConstruct overwrites the 5 with the source's bits.
    desc->CopyConstruct(&copy, value);
    EXPECT_EQ(copy, 0x0123456789ABCDEFull);
    // Construct on a live value resets it to 0.
    desc->Construct(&copy);
    EXPECT_EQ(copy, 0u);
    desc->Delete(value);

    // Null places and sources are ignored by every kind.
    const MetaClassDescription* kinds[] = {desc, MetaClassDescription_Typed<String>::GetMetaClassDescription(),
                                           MetaClassDescription_Typed<Square>::GetMetaClassDescription(),
                                           MetaClassDescription_Typed<Shape>::GetMetaClassDescription(),
                                           MetaClassDescription_Typed<EnumColour>::GetMetaClassDescription()};
    for (const MetaClassDescription* kind : kinds) {
        // Sized and aligned for Square, the largest kind here, and zeroed so that any write by the
        // null calls below would show in the byte check.
        alignas(16) unsigned char place[sizeof(Square)] = {};
        kind->Delete(nullptr);
        kind->Destroy(nullptr);
        kind->Construct(nullptr);
        kind->CopyConstruct(nullptr, place);
        kind->CopyConstruct(place, nullptr);
        void* none = nullptr;
        const MetaClassDescription* noneDesc = kind;
        // A null object must come back null, with the description pointer left as it was.
        kind->CastToConcreteObject(none, noneDesc);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(noneDesc, kind);
        for (unsigned char byte : place)
            ASSERT_EQ(byte, 0);
    }

    // A description without a table does nothing.
    MetaClassDescription bare;
    EXPECT_EQ(bare.New(), nullptr);
    int x = 3;
    bare.Construct(&x);
    bare.Delete(&x);
    EXPECT_EQ(x, 3);
}

TEST(MetaTyped, StringsAreConstructedCopiedAndDestroyed)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<String>::GetMetaClassDescription();
    String* made = static_cast<String*>(desc->New());
    ASSERT_NE(made, nullptr);
    // The string starts empty. The long text then forces storage outside the small buffer, so the
    // copy must allocate its own.
    EXPECT_TRUE(made->empty());
    *made = "a text long enough to need storage of its own, beyond the small buffer";

    alignas(String) unsigned char place[sizeof(String)];
    // Constructs a copy in raw storage. Destroy then runs only the destructor and leaves the stack
    // bytes in place, while Delete also frees made.
    desc->CopyConstruct(place, made);
    String* copy = reinterpret_cast<String*>(place);
    EXPECT_EQ(*copy, *made);
    desc->Destroy(copy);  // ASan reports the copy's storage if this leaks
    desc->Delete(made);
}

TEST(MetaTyped, AbstractClassesMakeNothing)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<Shape>::GetMetaClassDescription();
    // Records MacHeap's byte count so the test can show that New on an abstract class allocates
    // nothing.
    const int64_t before = MacHeap::GetNumAllocatedBytes();
    EXPECT_EQ(desc->New(), nullptr);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), before);
    alignas(16) unsigned char place[sizeof(Square)] = {};
    Square source;
    desc->Construct(place);
    // Neither call may write into the zeroed bytes, even with a valid Square as the source.
    desc->CopyConstruct(place, static_cast<Shape*>(&source));
    for (unsigned char byte : place)
        ASSERT_EQ(byte, 0);
    // Unlike int, the abstract class keeps a cast entry, so objects seen through it can be
    // resolved.
    ASSERT_NE(desc->mpFunctionTable->mpCastToConcreteObject, nullptr);
}

TEST(MetaTyped, PolymorphicObjectsResolveToTheMostDerivedClass)
{
    const MetaClassDescription* shapeDesc = MetaClassDescription_Typed<Shape>::GetMetaClassDescription();
    const MetaClassDescription* squareDesc = MetaClassDescription_Typed<Square>::GetMetaClassDescription();
    Square* square = static_cast<Square*>(squareDesc->New());
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->Sides(), 4);
    EXPECT_STREQ(square->mTag, "tag");

    void* object = static_cast<Shape*>(square);
    // Because Tag comes first, the Shape pointer is offset from the Square pointer.
    ASSERT_NE(object, static_cast<void*>(square));
    const MetaClassDescription* desc = shapeDesc;
    // Moves object back to the start of the full Square and replaces desc with Square's
    // description.
    shapeDesc->CastToConcreteObject(object, desc);
    EXPECT_EQ(object, static_cast<void*>(square));
    EXPECT_EQ(desc, squareDesc);

    // The base-class offset of a polymorphic base that is not first.
    EXPECT_EQ((MetaBaseClassOffset<Square, Shape>()),
              reinterpret_cast<char*>(static_cast<Shape*>(square)) - reinterpret_cast<char*>(square));

    // Deleting through the base description frees the whole block (ASan checks the address)
    // and runs the most-derived destructor (ASan reports the label's storage otherwise).
    shapeDesc->Delete(static_cast<Shape*>(square));

    // Construct in place builds a full Square, vtable included, so Sides works. Destroy through
    // Shape must run Square's destructor without freeing the stack buffer.
    alignas(Square) unsigned char place[sizeof(Square)];
    squareDesc->Construct(place);
    Square* inPlace = reinterpret_cast<Square*>(place);
    EXPECT_EQ(inPlace->Sides(), 4);
    shapeDesc->Destroy(static_cast<Shape*>(inPlace));
}

TEST(MetaTyped, ClassAllocatorsServeNewAndDelete)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<CountedAlloc>::GetMetaClassDescription();
    // The counters are static and kept across tests, so only the change is checked.
    const int news = CountedAlloc::sNews;
    const int deletes = CountedAlloc::sDeletes;
    CountedAlloc* object = static_cast<CountedAlloc*>(desc->New());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->mValue, 7);
    EXPECT_EQ(CountedAlloc::sNews, news + 1);
    desc->Delete(object);
    EXPECT_EQ(CountedAlloc::sDeletes, deletes + 1);
}

TEST(MetaTyped, EnumerationWrappersAreHandedOutAsTheyCome)
{
    const MetaClassDescription* desc = MetaClassDescription_Typed<EnumColour>::GetMetaClassDescription();
    EnumColour* colour = static_cast<EnumColour*>(desc->New());
    ASSERT_NE(colour, nullptr);
    colour->mVal = 2;
    // An enumeration wrapper is not value-initialized here, so mVal keeps 2, unlike the number,
    // which Construct resets to 0.
    desc->Construct(colour);  // leaves the value alone
    EXPECT_EQ(colour->mVal, 2);
    EnumColour copy;
    desc->CopyConstruct(&copy, colour);
    EXPECT_EQ(copy.mVal, 2);
    desc->Delete(colour);
}

TEST(MetaTyped, ContainersKnowTheirElementClass)
{
    DCArray<int> numbers;
    DCArray<ZqULong> longs;
    // Tag has no description, so the array's element class is null.
    DCArray<Tag> undescribed;
    EXPECT_EQ(numbers.GetContainerDataClassDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    // ZqULong's description has the tool name "unsignedlong".
    EXPECT_EQ(longs.GetContainerDataClassDescription()->GetToolDescriptionName(), "unsignedlong");
    EXPECT_EQ(undescribed.GetContainerDataClassDescription(), nullptr);
}
