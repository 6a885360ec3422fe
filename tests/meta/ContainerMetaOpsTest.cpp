// Container descriptions, stream forms and meta operations.
//
// Stream bytes come from tools/fixtures/make_container_fixtures.py (tests/data/container/*.ertm), which
// lays them out by hand from the documented forms with its own CRC-64 and Python's CRC-32; each
// fixture's version table holds the classes its body needs, with their CRCs worked out there.
// A layout is checked both ways: the sample written gives the fixture's body and version table,
// and the fixture read back writes the same body again.

#include "support/StreamTestHelpers.h"

#include "core/CoreValueTypesMeta.h"
#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/containers/List.h"
#include "core/containers/Map.h"
#include "core/containers/SArray.h"
#include "core/containers/Set.h"
#include "core/memory/Ptr.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/stream/SerializedVersionInfo.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

using namespace zqtest;

namespace {

// Checks container descriptions, their stream forms and their other meta operations against
// hand-made .ertm fixtures. Fixture loads a fixture's bytes, and Parse splits them into the
// version table and the body. ContainerStreamTest registers fixtures as readable files.
// ExpectLayout writes a sample and compares it with the fixture, reads the fixture back, and
// writes that result again. The remaining tests run equivalence, conversion, text, object-state
// and typed-collection operations directly through PerformMetaOperation.
std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/container/" + name + ".ertm", std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A fixture's version table entries and body.
struct Parsed {
    // Pairs of type-symbol CRC and version CRC, in table order, matched against mTypeSymbolCrc and
    // mVersionCrc of the written stream.
    std::vector<std::pair<uint64_t, uint32_t>> mVersions;
    std::string mBody;
};

// The word at offset 4 is the entry count, and entries of 12 bytes (an 8-byte hash, then a 4-byte
// version CRC) start at 8. The body is everything after them: two entries put the body at 8 + 24 =
// 32.
Parsed Parse(const std::string& bytes)
{
    Parsed p;
    const uint32_t count = U32At(bytes, 4);
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i, at += 12) {
        uint64_t hash = 0;
        memcpy(&hash, bytes.data() + at, 8);
        p.mVersions.emplace_back(hash, U32At(bytes, at + 8));
    }
    p.mBody = bytes.substr(at);
    return p;
}

String Str(const char* text) { return String(text); }

Symbol Sym(const char* text) { return Symbol(text); }

ContainerTestPoint Point(int x, const char* tag)
{
    ContainerTestPoint p;
    p.mX = x;
    p.mTag = tag;
    return p;
}

// Push_Back in the given order, so element i is the i-th value.
template <class T>
DCArray<T> Array(std::initializer_list<T> values)
{
    DCArray<T> a;
    for (const T& v : values)
        a.Push_Back(v);
    return a;
}

// Uses the same values as the ints, scores, id_set, triple, points and names samples below. mRefs
// gets three empty pointers.
ContainerTestHolder SampleHolder()
{
    ContainerTestHolder h;
    h.mInts = Array<int>({5, 6});
    h.mScores = Map<String, int>{{Str("b"), 2}, {Str("a"), 1}, {Str("B"), 3}};
    h.mIds = Set<int>{3, 1, 2};
    h.mTriple = {{1.0f, 2.0f, 3.0f}};
    h.mPoints = Array<ContainerTestPoint>({Point(7, "p"), Point(-1, "")});
    h.mNames.push_back(Str("z"));
    h.mNames.push_back(Str("y"));
    h.mRefs.Push_Back();
    h.mRefs.Push_Back();
    h.mRefs.Push_Back();
    return h;
}

class ContainerStreamTest : public StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        // Old streams find classes by hash only once they are described.
        Desc<ContainerTestHolder>();
        Desc<ContainerTestPoint>();
    }

    // Registers the fixture bytes as name.ertm, the file Read opens.
    void AddFixtureFile(const std::string& name) { AddFile((name + ".ertm").c_str(), Fixture(name)); }

    // Writes `value`; the body and version table must be the fixture's.
    template <class C>
    void ExpectWritesFixture(const std::string& name, C& value)
    {
        const Parsed expected = Parse(Fixture(name));
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String("data/") + name.c_str() + ".out", eMetaStream_Write, 0));
        EXPECT_TRUE(PerformMetaSerialize(&stream, &value));
        // Compares with EXPECT_TRUE rather than EXPECT_EQ, so a differing binary body is not
        // printed.
        EXPECT_TRUE(CollectedBody(stream) == expected.mBody) << "body differs";
        // Asserted, so the loop below never indexes past the expected table.
        ASSERT_EQ(stream.mVersionInfo.mSize, int(expected.mVersions.size()));
        for (int i = 0; i < stream.mVersionInfo.mSize; ++i) {
            EXPECT_EQ(stream.mVersionInfo[i].mTypeSymbolCrc, expected.mVersions[i].first) << i;
            EXPECT_EQ(stream.mVersionInfo[i].mVersionCrc, expected.mVersions[i].second) << i;
        }
        EXPECT_TRUE(stream.Close());
    }

public:
    // Reads fixture `name` into `value`; the result of Serialize.
    template <class C>
    MetaOpResult Read(const std::string& name, C& value, MetaStream& stream)
    {
        AddFixtureFile(name);
        if (!stream.Open((name + ".ertm").c_str(), eMetaStream_Read, 0))
            return eMetaOp_Fail;
        return PerformMetaOperation(&value, Desc<C>(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                    &stream);
    }

protected:
    template <class C>
    void ExpectLayout(const std::string& name, C sample)
    {
        SCOPED_TRACE(name);
        ExpectWritesFixture(name, sample);
        C read;
        MetaStream stream;
        EXPECT_EQ(Read(name, read, stream), eMetaOp_Succeed);
        EXPECT_FALSE(stream.IsBad());
        // The read must consume the whole file, not just a prefix that happens to parse.
        EXPECT_EQ(stream.GetBytesLeft(), 0);
        stream.Close();
        // Writing what was read must give the fixture again, which checks the read as well as the
        // write.
        ExpectWritesFixture(name, read);
    }
};

TEST_F(ContainerStreamTest, EveryKindWritesAndReadsItsDocumentedLayout)
{
    ExpectLayout("ints_empty", DCArray<int>());
    ExpectLayout("ints", Array<int>({5, 6}));
    ExpectLayout("strings", Array<String>({Str("a"), Str("bc")}));
    ExpectLayout("scores", Map<String, int>{{Str("b"), 2}, {Str("a"), 1}, {Str("B"), 3}});
    ExpectLayout("symbol_floats", Map<Symbol, float>{{Sym("x"), 1.5f}, {Sym("y"), 2.5f}, {Sym("z"), -1.0f}});
    ExpectLayout("id_set", Set<int>{3, 1, 2});
    ExpectLayout("triple", SArray<float, 3>{{1.0f, 2.0f, 3.0f}});
    List<String> names;
    names.push_back(Str("z"));
    names.push_back(Str("y"));
    ExpectLayout("names", names);
    DCArray<Ptr<ContainerTestPoint>> refs;
    // Static, so the pointed-to object outlives the written stream.
    static ContainerTestPoint sTarget;
    refs.Push_Back(&sTarget);  // pointers stream nothing, whatever they point to
    refs.Push_Back();
    refs.Push_Back();
    ExpectWritesFixture("refs", refs);
    ExpectLayout("nested", Array<DCArray<String>>({Array<String>({Str("a")}), DCArray<String>()}));
    ExpectLayout("points", Array<ContainerTestPoint>({Point(7, "p"), Point(-1, "")}));
    DArray<int> plain;
    plain.Push_Back(9);
    ExpectLayout("plain_ints", plain);
    ExpectLayout("holder", SampleHolder());
}

TEST_F(ContainerStreamTest, ReadValuesLandInOrder)
{
    ContainerTestHolder h;
    MetaStream stream;
    ASSERT_EQ(Read("holder", h, stream), eMetaOp_Succeed);
    ASSERT_EQ(h.mInts.mSize, 2);
    EXPECT_EQ(h.mInts[1], 6);
    // The Map comparison goes by contents, so the order of the initializer does not matter.
    EXPECT_EQ(h.mScores, (Map<String, int>{{Str("a"), 1}, {Str("b"), 2}, {Str("B"), 3}}));
    EXPECT_EQ(h.mIds, (Set<int>{1, 2, 3}));
    EXPECT_EQ(h.mTriple[2], 3.0f);
    ASSERT_EQ(h.mPoints.mSize, 2);
    EXPECT_EQ(h.mPoints[0].mX, 7);
    EXPECT_EQ(h.mPoints[0].mTag, "p");
    EXPECT_EQ(h.mPoints[1].mX, -1);
    EXPECT_EQ(h.mNames.front(), "z");
    ASSERT_EQ(h.mRefs.mSize, 3);
    for (const Ptr<ContainerTestPoint>& p : h.mRefs)
        EXPECT_EQ(p.Get(), nullptr);
}

TEST_F(ContainerStreamTest, ReadingAppendsToWhatIsHeld)
{
    {
        // The two read values follow the two held ones: 1, 2, 5, 6.
        DCArray<int> ints = Array<int>({1, 2});
        MetaStream stream;
        EXPECT_EQ(Read("ints", ints, stream), eMetaOp_Succeed);
        ASSERT_EQ(ints.mSize, 4);
        EXPECT_EQ(ints[0], 1);
        EXPECT_EQ(ints[1], 2);
        EXPECT_EQ(ints[2], 5);
        EXPECT_EQ(ints[3], 6);
    }
    {
        // The read value 1 replaces the held a, and the held c, absent from the fixture, stays.
        Map<String, int> scores{{Str("a"), 7}, {Str("c"), 4}};
        MetaStream stream;
        EXPECT_EQ(Read("scores", scores, stream), eMetaOp_Succeed);
        EXPECT_EQ(scores, (Map<String, int>{{Str("a"), 1}, {Str("b"), 2}, {Str("B"), 3}, {Str("c"), 4}}));
    }
    {
        Map<String, int> scores;
        MetaStream stream;
        // The fixture repeats key a, and the map ends with a single a holding 9.
        EXPECT_EQ(Read("scores_repeated_key", scores, stream), eMetaOp_Succeed);
        EXPECT_EQ(scores, (Map<String, int>{{Str("a"), 9}, {Str("b"), 2}}));
    }
    {
        // The held 2 and 9 merge with the read 1, 2 and 3.
        Set<int> ids{2, 9};
        MetaStream stream;
        EXPECT_EQ(Read("id_set", ids, stream), eMetaOp_Succeed);
        EXPECT_EQ(ids, (Set<int>{1, 2, 3, 9}));
    }
    {
        // Read names go after the held q.
        List<String> names;
        names.push_back(Str("q"));
        MetaStream stream;
        EXPECT_EQ(Read("names", names, stream), eMetaOp_Succeed);
        EXPECT_EQ(names, (List<String>{Str("q"), Str("z"), Str("y")}));
    }
    // A count below 1 reads nothing, succeeds and leaves the array as it was.
    for (const char* name : {"ints_empty", "ints_count_negative"}) {
        SCOPED_TRACE(name);
        mLines.mLines.clear();
        DCArray<int> ints = Array<int>({4});
        MetaStream stream;
        EXPECT_EQ(Read(name, ints, stream), eMetaOp_Succeed);
        EXPECT_FALSE(stream.IsBad());
        ASSERT_EQ(ints.mSize, 1);
        EXPECT_EQ(ints[0], 4);
        // Neither file prints a console line.
        EXPECT_TRUE(mLines.mLines.empty());
    }
}

// A damaged count fails the read with one console line, reserves nothing, and keeps what the
// container held before.
TEST_F(ContainerStreamTest, DamagedCountsFailWithoutLosingHeldElements)
{
    // Each case reads into its own container and checks what survives the failure.
    struct Case {
        const char* name;
        std::function<MetaOpResult(ContainerStreamTest*, MetaStream&)> read;
    } cases[] = {
        {"ints_count_huge",
         [](ContainerStreamTest* t, MetaStream& s) {
             DCArray<int> ints = Array<int>({4});
             // Kept so the check below shows the huge count reserved nothing.
             const int capacity = ints.mCapacity;
             MetaOpResult r = t->Read("ints_count_huge", ints, s);
             EXPECT_EQ(ints.mSize, 1);
             EXPECT_EQ(ints[0], 4);
             EXPECT_EQ(ints.mCapacity, capacity);
             return r;
         }},
        {"ints_count_one_over",
         [](ContainerStreamTest* t, MetaStream& s) {
             DCArray<int> ints;
             MetaOpResult r = t->Read("ints_count_one_over", ints, s);
             EXPECT_EQ(ints.mSize, 0);
             return r;
         }},
        {"refs_count_huge",
         [](ContainerStreamTest* t, MetaStream& s) {
             DCArray<Ptr<ContainerTestPoint>> refs;
             MetaOpResult r = t->Read("refs_count_huge", refs, s);
             // A huge count of pointers must not reserve storage either.
             EXPECT_EQ(refs.mCapacity, 0);
             return r;
         }},
        {"scores_truncated",
         [](ContainerStreamTest* t, MetaStream& s) {
             Map<String, int> scores{{Str("z"), 26}};
             MetaOpResult r = t->Read("scores_truncated", scores, s);
             // The whole first entry was there; the damaged key is not entered.
             EXPECT_EQ(scores, (Map<String, int>{{Str("a"), 1}, {Str("z"), 26}}));
             return r;
         }},
        {"holder_ints_huge",
         [](ContainerStreamTest* t, MetaStream& s) {
             ContainerTestHolder h;
             MetaOpResult r = t->Read("holder_ints_huge", h, s);
             // The damaged count inside the holder leaves its mInts empty, and the failure reaches
             // the holder's result.
             EXPECT_EQ(h.mInts.mSize, 0);
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLines.mLines.clear();
        MetaStream stream;
        EXPECT_EQ(c.read(this, stream), eMetaOp_Fail);
        EXPECT_TRUE(stream.IsBad());
        // Exactly one line per failure, even when the damage is inside a nested member.
        EXPECT_EQ(mLines.CountOf("is damaged"), 1);
    }
}

// --- descriptions -------------------------------------------------------------------------------

struct DescriptionRow {
    // The class under test, from Desc.
    MetaClassDescription* desc;
    // Compared with GetToolDescriptionName.
    const char* internalName;
    uint32_t flags;                                         // besides kMetaClass_Initialized
    std::vector<std::pair<const char*, uint32_t>> members;  // name, member flags
    // The value 0 skips the version check.
    uint32_t versionCrc;
};

// Version CRCs from tools/fixtures/make_container_fixtures.py (CRC_DCARRAY, CRC_MAP_OR_SET, and
// CRC_BLOCKED_EMPTY for the memberless classes).
TEST(ContainerDescriptions, FlagsMembersAndVersionsByKind)
{
    Meta::InitializeIntrinsics();
    const uint32_t kDCArray = 0x382C370D, kMapOrSet = 0x2A4DC562, kMemberless = 0xFFFFFFFF;
    const std::pair<const char*, uint32_t> base = {"Baseclass_ContainerInterface", kMetaMember_BaseClass};
    // DArray has members but no container flag or checked CRC. SArray and List have no members.
    // Every Ptr uses the not-serialized "Ptr<PtrBase>".
    const DescriptionRow rows[] = {
        {Desc<ContainerInterface>(), "ContainerInterface", 0, {}, kMemberless},
        {Desc<DCArray<int>>(), "DCArray<int>", kMetaClass_Container, {base, {"mSize", 0}, {"mCapacity", 0}}, kDCArray},
        {Desc<DCArray<DCArray<String>>>(),
         "DCArray<DCArray<String>>",
         kMetaClass_Container,
         {base, {"mSize", 0}, {"mCapacity", 0}},
         kDCArray},
        {Desc<Map<String, int>>(), "Map<String,int,less<String>>", kMetaClass_Container, {base}, kMapOrSet},
        {Desc<Set<ZqULong>>(), "Set<unsignedlong,less<unsignedlong>>", kMetaClass_Container, {base}, kMapOrSet},
        {Desc<DArray<int>>(), "DArray<int>", 0, {{"mSize", 0}, {"mCapacity", 0}}, 0},
        {Desc<SArray<ZqULong, 3>>(), "SArray<unsignedlong,3>", 0, {}, kMemberless},
        {Desc<List<String>>(), "List<String>", 0, {}, kMemberless},
        {Desc<Ptr<ContainerTestPoint>>(), "Ptr<PtrBase>", kMetaClass_NotSerialized, {}, 0},
    };
    for (const DescriptionRow& row : rows) {
        SCOPED_TRACE(row.internalName);
        EXPECT_STREQ(row.desc->GetToolDescriptionName().c_str(), row.internalName);
        EXPECT_EQ(row.desc->mClassFlags & ~uint32_t(kMetaClass_Initialized), row.flags);
        size_t i = 0;
        // Walks the member chain in order against row.members. ASSERT_LT stops the walk before it
        // indexes past the row.
        for (const MetaMemberDescription* m = row.desc->mpFirstMember; m; m = m->mpNextMember, ++i) {
            ASSERT_LT(i, row.members.size());
            EXPECT_STREQ(m->mMemberName, row.members[i].first);
            // kMetaMember_ClassResolved is masked out, since it can be set once a member's class
            // is resolved, whatever the declared flags.
            EXPECT_EQ(m->mMemberFlags & ~uint32_t(kMetaMember_ClassResolved), row.members[i].second);
        }
        EXPECT_EQ(i, row.members.size());
        if (row.versionCrc) {
            EXPECT_EQ(SerializedVersionInfo::RetrieveCompiledVersionInfo(row.desc)->mVersionCrc, row.versionCrc);
        }
    }
    // Every Ptr<T> is the one pointer description.
    EXPECT_EQ(Desc<Ptr<ContainerTestPoint>>(), Desc<Ptr<ContainerTestHolder>>());
    // Elements a container cannot describe leave it undescribed.
    struct Undescribed {};
    // Returns null instead of a description when the element type has none.
    EXPECT_EQ(MetaClassDescriptionIfDescribed<DCArray<Undescribed>>(), nullptr);
}

// --- the other operations -----------------------------------------------------------------------

template <class C>
bool Equivalent(C& a, const C& b)
{
    // The operation sets mbEqual, which starts false and carries b as the object to compare with.
    Meta::EquivalenceInfo info = {false, &b};
    PerformMetaOperation(&a, Desc<C>(), nullptr, eMetaOpEquivalence, Meta::MetaOperation_Equivalence, &info);
    return info.mbEqual;
}

TEST(ContainerOperations, EquivalenceComparesElements)
{
    Meta::InitializeIntrinsics();
    DCArray<float> a = Array<float>({1.0f, 2.0f}), same = Array<float>({1.0f, 2.0f});
    DCArray<float> other = Array<float>({1.0f, 3.0f}), longer = Array<float>({1.0f, 2.0f, 0.0f});
    DCArray<float> empty1, empty2;
    EXPECT_TRUE(Equivalent(a, same));
    EXPECT_FALSE(Equivalent(a, other));
    // The same prefix with one more element is still unequal, so the sizes are compared.
    EXPECT_FALSE(Equivalent(a, longer));
    EXPECT_TRUE(Equivalent(empty1, empty2));

    Map<String, int> m{{Str("a"), 1}}, mSame{{Str("a"), 1}}, mValue{{Str("a"), 2}}, mKey{{Str("b"), 1}};
    EXPECT_TRUE(Equivalent(m, mSame));
    EXPECT_FALSE(Equivalent(m, mValue));
    EXPECT_FALSE(Equivalent(m, mKey));

    // Sets, lists and plain arrays compare their elements too.
    Set<String> s{Str("x")}, sSame{Str("x")}, sOther{Str("y")};
    EXPECT_TRUE(Equivalent(s, sSame));
    EXPECT_FALSE(Equivalent(s, sOther));
    List<int> l{1, 2}, lSame{1, 2}, lOther{2, 1};
    EXPECT_TRUE(Equivalent(l, lSame));
    EXPECT_FALSE(Equivalent(l, lOther));
    DArray<int> d1, d2;
    d1.Push_Back(4);
    d2.Push_Back(4);
    EXPECT_TRUE(Equivalent(d1, d2));
    d2[0] = 5;
    EXPECT_FALSE(Equivalent(d1, d2));
}

// Conversion between containers walks the source through ContainerInterface. Elements convert at
// their own index after what the destination holds; one that cannot convert (float accepts no
// other class, nor String an int key) fails the whole conversion and adds nothing.
TEST(ContainerOperations, ConversionAddsEveryElementOrNone)
{
    Meta::InitializeIntrinsics();
    Desc<ContainerInterface>();  // found by name, as the type registry leaves it
    // Runs ConvertFrom on the destination, with the source object and its description in the info.
    auto convert = [](auto& to, auto& from) {
        Meta::ConvertFromInfo info = {&from, Desc<std::remove_reference_t<decltype(from)>>()};
        return PerformMetaOperation(&to, Desc<std::remove_reference_t<decltype(to)>>(), nullptr, eMetaOpConvertFrom,
                                    Meta::MetaOperation_ConvertFrom, &info);
    };
    DCArray<int> ints = Array<int>({5, -6});
    DCArray<ZqULong> longs = Array<ZqULong>({ZqULong(9)});
    EXPECT_EQ(convert(longs, ints), eMetaOp_Succeed);
    ASSERT_EQ(longs.mSize, 3);
    // The two converted elements sit at indices 0 and 1, and the held 9 ends at index 2.
    EXPECT_EQ(uint32_t(longs[0]), 5u);
    // -6 as 32 bits is 0xFFFFFFFA. The uint32_t casts keep the check independent of ZqULong's
    // width.
    EXPECT_EQ(uint32_t(longs[1]), 0xFFFFFFFAu);
    EXPECT_EQ(uint32_t(longs[2]), 9u);

    DCArray<float> floats = Array<float>({1.5f});
    EXPECT_EQ(convert(floats, ints), eMetaOp_Fail);
    ASSERT_EQ(floats.mSize, 1);
    // The failed conversion left the held 1.5 alone.
    EXPECT_EQ(floats[0], 1.5f);

    Map<int, int> byNumber{{1, 1}};
    Map<String, int> byName{{Str("kept"), 2}};
    EXPECT_EQ(convert(byName, byNumber), eMetaOp_Fail);
    // The failed conversion of keys left the held entry alone.
    EXPECT_EQ(byName, (Map<String, int>{{Str("kept"), 2}}));
}

TEST(ContainerOperations, ArraysHaveNoTextFormButTakeTextByEmptying)
{
    Meta::InitializeIntrinsics();
    DCArray<int> ints = Array<int>({1, 2});
    String text = "kept";
    // ToString on an array succeeds without touching the text.
    EXPECT_EQ(PerformMetaOperation(&ints, Desc<DCArray<int>>(), nullptr, eMetaOpToString, Meta::MetaOperation_ToString,
                                   &text),
              eMetaOp_Succeed);
    EXPECT_EQ(text, "kept");

    String list = "3, 4";
    // FromString empties the array whatever the text holds; "3, 4" is not parsed into it.
    EXPECT_EQ(PerformMetaOperation(&ints, Desc<DCArray<int>>(), nullptr, eMetaOpFromString,
                                   Meta::MetaOperation_FromString, &list),
              eMetaOp_Succeed);
    EXPECT_EQ(ints.mSize, 0);

    Map<String, int> m{{Str("a"), 1}};
    // Maps fail both text operations and keep their contents.
    EXPECT_EQ(PerformMetaOperation(&m, Desc<Map<String, int>>(), nullptr, eMetaOpToString, Meta::MetaOperation_ToString,
                                   &text),
              eMetaOp_Fail);
    EXPECT_EQ(PerformMetaOperation(&m, Desc<Map<String, int>>(), nullptr, eMetaOpFromString,
                                   Meta::MetaOperation_FromString, &list),
              eMetaOp_Fail);
    EXPECT_EQ(m.size(), 1u);
}

// Digests are Python's zlib.crc32 continued over the bytes named, from 0.
TEST(ContainerOperations, ObjectStateDigestsElementsInOrder)
{
    Meta::InitializeIntrinsics();
    const uint32_t kOneTwoThree = 0xB0E02293;  // the int32s 1, 2, 3 little-endian
    Set<int> ids{3, 1, 2};
    DCArray<int> ints = Array<int>({1, 2, 3});
    List<int> list{1, 2, 3};
    // The digest starts from 0 and is reset before each container, so all three must give the same
    // value for 1, 2, 3.
    Meta::ObjectStateInfo state = {0, false};
    // The set digests in sorted order, which is why {3, 1, 2} matches the array.
    EXPECT_TRUE(PerformMetaObjectState(&state, &ids));
    EXPECT_EQ(state.mState, kOneTwoThree);
    state.mState = 0;
    EXPECT_TRUE(PerformMetaObjectState(&state, &ints));
    EXPECT_EQ(state.mState, kOneTwoThree);
    state.mState = 0;
    EXPECT_TRUE(PerformMetaObjectState(&state, &list));
    EXPECT_EQ(state.mState, kOneTwoThree);

    // Key text, then value bytes: crc32(b"a" + pack("<i", 1) + b"b" + pack("<i", 2)).
    Map<String, int> m{{Str("b"), 2}, {Str("a"), 1}};
    state.mState = 0;
    EXPECT_TRUE(PerformMetaObjectState(&state, &m));
    EXPECT_EQ(state.mState, 0x832FFFDDu);

    // A set of strings digests the texts, not the strings' storage.
    Set<String> texts{Str("b"), Str("a")};
    state.mState = 0;
    EXPECT_TRUE(PerformMetaObjectState(&state, &texts));
    EXPECT_EQ(state.mState, 0x9E83486Du);  // crc32(b"ab")
}

TEST(ContainerOperations, TypedCollectionReachesElementsThroughTheContainerBase)
{
    Meta::InitializeIntrinsics();
    ContainerTestHolder h = SampleHolder();
    // Collects pointers to every ContainerTestPoint reachable from h.
    Meta::CollectTypedInfo info(Desc<ContainerTestPoint>());
    // The test only needs the result not to be eMetaOp_Fail.
    EXPECT_NE(PerformMetaOperation(&h, Desc<ContainerTestHolder>(), nullptr, eMetaOpCollectTyped,
                                   Meta::MetaOperation_CollectTyped, &info),
              eMetaOp_Fail);
    // Only the two points in mPoints are found; the three empty pointers in mRefs add nothing.
    ASSERT_EQ(info.mpObjects->mSize, 2);
    EXPECT_EQ((*info.mpObjects)[0], &h.mPoints[0]);
    EXPECT_EQ((*info.mpObjects)[1], &h.mPoints[1]);

    Map<String, String> names{{Str("k1"), Str("v1")}, {Str("k2"), Str("v2")}};
    Meta::CollectTypedInfo strings(Desc<String>());
    PerformMetaOperation(&names, Desc<Map<String, String>>(), nullptr, eMetaOpCollectTyped,
                         Meta::MetaOperation_CollectTyped, &strings);
    ASSERT_EQ(strings.mpObjects->mSize, 2);  // the values; keys are not elements
    // Values are visited in key order k1, k2, so index 1 is "v2".
    EXPECT_EQ(*static_cast<String*>((*strings.mpObjects)[1]), "v2");
}

}  // namespace
