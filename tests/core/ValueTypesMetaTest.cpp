// Class descriptions and meta operations of the core value types.

#include "core/CoreValueTypesMeta.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/SerializedVersionInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Fetches T's description from its typed template; the row table compares these pointers directly
// against member classes, so repeated calls for one T must give the same description.
template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

template <class T>
MetaOpResult Perform(T& value, int id, void* pUserData)
{
    // No member description and no context are passed; the user data pointer is the operation's
    // in/out block: a String for the text operations, an info struct for equivalence and
    // conversion.
    return PerformMetaOperation(&value, Desc<T>(), nullptr, id, nullptr, pUserData);
}

template <class T>
String ToText(T value)
{
    // Seeded with a marker, so a handler that succeeds without writing leaves visible text; the
    // Transform test relies on this.
    String text("untouched");
    EXPECT_EQ(Perform(value, eMetaOpToString, &text), eMetaOp_Succeed);
    return text;
}

template <class T>
T FromText(const char* text, T value = T())
{
    String source(text);
    EXPECT_EQ(Perform(value, eMetaOpFromString, &source), eMetaOp_Succeed);
    return value;
}

template <class T>
bool Equivalent(T a, T b)
{
    // mbEqual starts false and the other value is b's address; the handler reports its answer
    // through info.
    Meta::EquivalenceInfo info = {false, &b};
    EXPECT_EQ(Perform(a, eMetaOpEquivalence, &info), eMetaOp_Succeed);
    return info.mbEqual;
}

template <class To, class From>
MetaOpResult Convert(To& to, From from)
{
    // The info carries the source's address and its description, and the target's handler chooses
    // its rule by that description.
    Meta::ConvertFromInfo info = {&from, Desc<From>()};
    return Perform(to, eMetaOpConvertFrom, &info);
}

struct MemberRow {
    const char* name;
    MetaClassDescription* memberClass;
};

struct ClassRow {
    MetaClassDescription* desc;
    int size;
    uint32_t flags;  // without the initialized bit
    std::vector<MemberRow> members;
    // Expected CRC of the compiled serialized version info, worked out as the comment above the
    // test describes.
    uint32_t versionCrc;
};

}  // namespace

// Version CRCs worked out with Python's zlib.crc32 (the same CRC-32): the 4-byte blocking word
// (zeros for class flag 0x2, else 0xFF bytes), then per member its name and its class's CRC as 4
// little-endian bytes; a float (and an unsigned long long) has 0x2144DF1C, a memberless blocked
// class 0xFFFFFFFF. For example Vector3: crc32(b"\0"*4) over "x",1C DF 44 21,"y",...,"z",...;
// BoundingBox: crc32(b"\xff"*4 + b"mMin" + pack("<I", 0xB1586DAB) + b"mMax" + pack("<I", 0xB1586DAB)).
TEST(ValueTypesMeta, DescriptionsListMembersFlagsAndVersion)
{
    // Shared by every float member in the rows below.
    MetaClassDescription* f = Desc<float>();
    const ClassRow rows[] = {
        {Desc<Symbol>(), 8, 0x400002, {{"mCrc64", Desc<unsigned long long>()}}, 0x8472F3D3},
        {Desc<DebugString>(), int(sizeof(DebugString)), 0, {}, 0xFFFFFFFF},
        {Desc<Vector2>(), 8, 0x6, {{"x", f}, {"y", f}}, 0x6DFC6C4C},
        {Desc<Vector3>(), 12, 0x6, {{"x", f}, {"y", f}, {"z", f}}, 0xB1586DAB},
        {Desc<Quaternion>(), 16, 0x6, {{"x", f}, {"y", f}, {"z", f}, {"w", f}}, 0x987CAA1F},
        {Desc<Color>(), 16, 0x6, {{"r", f}, {"g", f}, {"b", f}, {"a", f}}, 0xBDA12E25},
        {Desc<Transform>(), 28, 0, {{"mRot", Desc<Quaternion>()}, {"mTrans", Desc<Vector3>()}}, 0x4538B540},
        {Desc<Polar>(), 12, 0, {{"mR", f}, {"mTheta", f}, {"mPhi", f}}, 0x0EB43CF0},
        {Desc<Flags>(), 4, 0x2, {{"mFlags", Desc<int>()}}, 0x1D4ADBA7},
        {Desc<BoundingBox>(), 24, 0, {{"mMin", Desc<Vector3>()}, {"mMax", Desc<Vector3>()}}, 0x383E028F},
        {Desc<Sphere>(), 16, 0, {{"mCenter", Desc<Vector3>()}, {"mRadius", f}}, 0x3FB74DCB},
    };
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.desc->mTypeName);
        EXPECT_EQ(row.desc->mClassSize, row.size);
        // The initialized bit is masked off, so each row lists only the remaining class flags.
        EXPECT_EQ(row.desc->mClassFlags & ~uint32_t(kMetaClass_Initialized), row.flags);
        size_t i = 0;
        for (const MetaMemberDescription* m = row.desc->mpFirstMember; m; m = m->mpNextMember, ++i) {
            // Stops the row before it indexes past the expected members when the chain is longer
            // than the row.
            ASSERT_LT(i, row.members.size());
            EXPECT_STREQ(m->mMemberName, row.members[i].name);
            EXPECT_EQ(m->GetMemberClassDescription(), row.members[i].memberClass);
            // Apart from the resolved-class bit, no member flag may be set.
            EXPECT_EQ(m->mMemberFlags & ~uint32_t(kMetaMember_ClassResolved), 0u);
        }
        // Catches a member chain that is shorter than the row.
        EXPECT_EQ(i, row.members.size());
        EXPECT_EQ(SerializedVersionInfo::RetrieveCompiledVersionInfo(row.desc)->mVersionCrc, row.versionCrc);
    }
}

TEST(ValueTypesMeta, TypedConstructionGivesNeutralValues)
{
    // New allocates and constructs through the description; the object is then released through
    // the same description's Delete.
    Quaternion* q = static_cast<Quaternion*>(Desc<Quaternion>()->New());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(*q, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    Desc<Quaternion>()->Delete(q);

    Flags* flags = static_cast<Flags*>(Desc<Flags>()->New());
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->mFlags, 0);
    Desc<Flags>()->Delete(flags);

    Symbol symbol("walk");
    // Constructs in place over a Symbol that already holds "walk"; the result must be the empty
    // symbol.
    Desc<Symbol>()->Construct(&symbol);
    EXPECT_TRUE(symbol.IsEmpty());
}

TEST(ValueTypesMeta, SymbolText)
{
    // Symbol has no text form: any value writes empty text.
    EXPECT_EQ(ToText(Symbol("anything")), "");
    // Reading text gives a symbol equal to its lower-case spelling.
    EXPECT_EQ(FromText<Symbol>("Walk Radius"), Symbol("walk radius"));
    EXPECT_EQ(FromText<Symbol>("", Symbol("x")), Symbol::EmptySymbol);

    // Without a text the symbol becomes empty; without a value nothing happens.
    Symbol symbol("x");
    // A null text block still succeeds and clears the symbol.
    EXPECT_EQ(Perform(symbol, eMetaOpFromString, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(symbol, Symbol::EmptySymbol);
    String text("y");
    // A null object with a real text succeeds and writes nothing.
    EXPECT_EQ(PerformMetaOperation(nullptr, Desc<Symbol>(), nullptr, eMetaOpFromString, nullptr, &text),
              eMetaOp_Succeed);
    // A null output block for ToString also succeeds.
    EXPECT_EQ(Perform(symbol, eMetaOpToString, nullptr), eMetaOp_Succeed);
}

TEST(ValueTypesMeta, VectorQuaternionColorToString)
{
    // Six decimals per member, joined by commas without spaces; the sign of negative zero is kept.
    EXPECT_EQ(ToText(Vector3(1.0f, 0.5f, -2.0f)), "1.000000,0.500000,-2.000000");
    EXPECT_EQ(ToText(Quaternion(0.25f, -0.0f, 3.0f, 1.0f)), "0.250000,-0.000000,3.000000,1.000000");
    EXPECT_EQ(ToText(Color(0.1f, 0.2f, 0.3f, 0.4f)), "0.100000,0.200000,0.300000,0.400000");
    const float big = std::numeric_limits<float>::max();
    // The widest float text (FLT_MAX written out in full) fits four times over.
    const String max("340282346638528859811704183484516925440.000000");
    // FLT_MAX is 39 digits plus ".000000", 46 characters; four of them, two minus signs and three
    // commas make 189 characters.
    EXPECT_EQ(ToText(Color(big, -big, big, -big)), max + ",-" + max + "," + max + ",-" + max);
}

TEST(ValueTypesMeta, VectorFromStringReadsMembersUpToEachComma)
{
    struct Row {
        const char* text;
        Vector3 expected;
    };
    // Each member reads up to its comma. Missing fields repeat the last value ("5" fills all
    // three, "1,2" gives z = 2). Unreadable or empty fields give 0, leading spaces are skipped and
    // junk after a number is ignored. The starting 9s never survive.
    const Row rows[] = {
        {"1,2,3", {1, 2, 3}},
        {"5", {5, 5, 5}},
        {"1,2", {1, 2, 2}},
        {"x", {0, 0, 0}},
        {"  -1.5e1, 2.25 ,7junk,9", {-15, 2.25f, 7}},
        {",4,", {0, 4, 0}},
        {"", {0, 0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FromText<Vector3>(row.text, Vector3(9, 9, 9)), row.expected) << row.text;

    EXPECT_EQ(FromText<Quaternion>("1,2,3,4"), Quaternion(1, 2, 3, 4));
    // The third and fourth fields are missing, so z and w repeat 0.25.
    EXPECT_EQ(FromText<Quaternion>("0.5,0.25"), Quaternion(0.5f, 0.25f, 0.25f, 0.25f));
    EXPECT_EQ(FromText<Color>("1,0,0,1"), Color::Red);
    // Read in double precision, then narrowed: 0.1 becomes the float nearest to it.
    EXPECT_EQ(FromText<Color>("0.1").r, 0.1f);
}

TEST(ValueTypesMeta, TransformTextLeavesBothSidesAlone)
{
    const Transform t(Quaternion(0, 0, 0, 1), Vector3(1, 2, 3));
    // No text handler acts for Transform: ToString leaves the marker and FromString leaves the
    // value as given.
    EXPECT_EQ(ToText(t), "untouched");
    EXPECT_EQ(FromText<Transform>("1,2,3,4,5,6,7", t), t);
}

TEST(ValueTypesMeta, FlagsAddToPanelDoesNothing)
{
    Flags flags(0x21);
    // AddToPanel reports success and leaves the flag word as it was.
    EXPECT_EQ(Perform(flags, eMetaOpAddToPanel, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(flags.mFlags, 0x21);
}

TEST(ValueTypesMeta, Equivalence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Vectors compare squared distances: 0.00005^2 = 2.5e-9 < 1e-8, 0.0002^2 = 4e-8 is not;
    // 0.0009^2 = 8.1e-7 < 1e-6 for Vector2, while 0.0011^2 = 1.21e-6 is not.
    EXPECT_TRUE(Equivalent(Vector3(0, 0, 0), Vector3(0.00005f, 0, 0)));
    EXPECT_FALSE(Equivalent(Vector3(0, 0, 0), Vector3(0.0002f, 0, 0)));
    // NaN members never compare equal, so NaN vectors are not equivalent.
    EXPECT_FALSE(Equivalent(Vector3(nan, 0, 0), Vector3(nan, 0, 0)));
    EXPECT_TRUE(Equivalent(Vector2(0, 0), Vector2(0.0009f, 0)));
    // The difference is 0.0005; squared, 2.5e-7 is under Vector2's 1e-6.
    EXPECT_TRUE(Equivalent(Vector2(3, 4), Vector2(3, 4.0005f)));
    EXPECT_FALSE(Equivalent(Vector2(0, 0), Vector2(0, 0.0011f)));

    EXPECT_TRUE(Equivalent(Quaternion(1, 2, 3, 4), Quaternion(1, 2, 3, 4)));
    // Quaternions show no tolerance: a change of about 1e-6 in w already fails.
    EXPECT_FALSE(Equivalent(Quaternion(1, 2, 3, 4), Quaternion(1, 2, 3, 4.000001f)));
    EXPECT_FALSE(Equivalent(Quaternion(nan, 0, 0, 1), Quaternion(nan, 0, 0, 1)));
    // 0 and -0 are equal values, so the colours match.
    EXPECT_TRUE(Equivalent(Color(0.0f, 1, 1, 1), Color(-0.0f, 1, 1, 1)));
    EXPECT_FALSE(Equivalent(Color(1, 1, 1, 1), Color(1, 1, 1, 0.5f)));

    EXPECT_FALSE(Equivalent(Polar(1, 0, 0), Polar(1, 0.5f, 0)));
    // Polar allows each member a small slack: 1e-7 passes and 2e-6 does not.
    EXPECT_TRUE(Equivalent(Polar(1, 0.5f, 0.25f), Polar(1 + 1e-7f, 0.5f + 1e-7f, 0.25f + 1e-7f)));
    EXPECT_FALSE(Equivalent(Polar(0, 0, 0), Polar(0, 0, 2e-6f)));

    // Symbols compare without regard to case.
    EXPECT_TRUE(Equivalent(Symbol("Walk"), Symbol("walk")));
    EXPECT_FALSE(Equivalent(Symbol("walk"), Symbol("run")));

    // No other value to compare with: not equal, not a crash.
    Vector3 v;
    // mbEqual starts true to show that a missing other value sets it to false.
    Meta::EquivalenceInfo info = {true, nullptr};
    EXPECT_EQ(Perform(v, eMetaOpEquivalence, &info), eMetaOp_Succeed);
    EXPECT_FALSE(info.mbEqual);
    // Without an info block the operation fails.
    EXPECT_EQ(Perform(v, eMetaOpEquivalence, nullptr), eMetaOp_Fail);
}

TEST(ValueTypesMeta, ConvertFrom)
{
    Symbol symbol;
    // A String source builds the symbol from its text, lower-cased like FromString.
    EXPECT_EQ(Convert(symbol, String("Walk Radius")), eMetaOp_Succeed);
    EXPECT_EQ(symbol, Symbol("walk radius"));
    // Other classes go to the generic conversion, which has no rule for them.
    EXPECT_EQ(Convert(symbol, 5), eMetaOp_Fail);
    EXPECT_EQ(symbol, Symbol("walk radius"));

    DebugString debug;
    // DebugString accepts a String source and stays empty.
    EXPECT_EQ(Convert(debug, String("kept nowhere")), eMetaOp_Succeed);
    EXPECT_TRUE(debug.empty());
    EXPECT_EQ(Convert(debug, 1.5f), eMetaOp_Fail);

    Flags flags(0x4);
    // Flags converts only from int; float and unsigned sources fail and keep the word.
    EXPECT_EQ(Convert(flags, 0x21), eMetaOp_Succeed);
    EXPECT_EQ(flags.mFlags, 0x21);
    EXPECT_EQ(Convert(flags, 7.0f), eMetaOp_Fail);
    EXPECT_EQ(Convert(flags, 7u), eMetaOp_Fail);
    EXPECT_EQ(flags.mFlags, 0x21);

    // int takes its bits from a Flags word (the int's own handler, installed with the intrinsics).
    Meta::InitializeIntrinsics();
    int number = 0;
    EXPECT_EQ(Convert(number, Flags(0x30)), eMetaOp_Succeed);
    EXPECT_EQ(number, 0x30);
}
