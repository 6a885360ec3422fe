/*
 * Runs the default meta operations through PerformMetaOperation inside the StreamTest fixture and
 * checks their results: what happens with no handler, serialization that skips classes marked not
 * serialized, state digests, member-wise equivalence, typed collection, warnings for missing
 * comparison and arithmetic, the GenerateID walk, comparison codes, loading from files and
 * conversion into short. Three file-scope classes supply the cases: a host holding a class that is
 * never streamed, and a counter that installs its own GenerateID handler, held twice by another
 * class. Results are read from return codes, from the info struct passed as the last argument,
 * from the bytes written to files and from the lines captured in mLines.
 */
#include "support/StreamTestHelpers.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace zqtest;

// A class streamed by nobody (class flag 0x1), as a member of a host.
class OpsTestHidden {
public:
    int mSecret = 0;
    // Flags the class itself as not serialized. Serializing it directly gives eMetaOp_Invalid, and
    // a host writes nothing for it.
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        pDesc->mClassFlags |= kMetaClass_NotSerialized;
        static MetaMemberDescription member;
        ZQ_META_MEMBER(pDesc, member, OpsTestHidden, mSecret, 0);
    }
};
ZQ_META_CLASS_NAME(OpsTestHidden);

class OpsTestHost {
public:
    int mA = 0;
    OpsTestHidden mHidden;
    String mB;
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        // Static because the description chain keeps these after the call. The order mA, mHidden,
        // mB sets the order of the written bytes.
        static MetaMemberDescription members[3];
        ZQ_META_MEMBER(pDesc, members[0], OpsTestHost, mA, 0);
        ZQ_META_MEMBER(pDesc, members[1], OpsTestHost, mHidden, 0);
        ZQ_META_MEMBER(pDesc, members[2], OpsTestHost, mB, 0);
    }
};
ZQ_META_CLASS_NAME(OpsTestHost);

// Counts the GenerateID calls that reach it.
class OpsTestCounter {
public:
    int mCalls = 0;
    // Installed as this class's specialized GenerateID. Each visit increments mCalls on the object
    // reached and succeeds.
    static MetaOpResult GenerateID(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void*)
    {
        ++static_cast<OpsTestCounter*>(pObj)->mCalls;
        return eMetaOp_Succeed;
    }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription op;
        op.mId = eMetaOpGenerateID;
        op.mpOpFn = &GenerateID;
        pDesc->InstallSpecializedMetaOperation(&op);
    }
};
ZQ_META_CLASS_NAME(OpsTestCounter);

class OpsTestCounters {
public:
    OpsTestCounter mFirst;
    int mPlain = 0;
    OpsTestCounter mSecond;
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription members[3];
        // mFirst is marked not serialized, yet the GenerateID test expects its handler to run as
        // well.
        ZQ_META_MEMBER(pDesc, members[0], OpsTestCounters, mFirst, kMetaMember_NotSerialized);
        ZQ_META_MEMBER(pDesc, members[1], OpsTestCounters, mPlain, 0);
        ZQ_META_MEMBER(pDesc, members[2], OpsTestCounters, mSecond, 0);
    }
};
ZQ_META_CLASS_NAME(OpsTestCounters);

namespace {

MetaClassDescription* RecordClass() { return MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription(); }

MetaClassDescription* ItemClass() { return MetaClassDescription_Typed<StreamTestItem>::GetMetaClassDescription(); }

class MetaOperationDefaultsTest : public StreamTest {};

TEST_F(MetaOperationDefaultsTest, NoHandlerAndNoDefaultIsNotHandled)
{
    StreamTestItem item;
    // With no default function the result is Invalid. AddToCache's default also gives Invalid for
    // this class.
    EXPECT_EQ(eMetaOp_Invalid, PerformMetaOperation(&item, ItemClass(), nullptr, eMetaOpAddToPanel, nullptr, nullptr));
    EXPECT_EQ(eMetaOp_Invalid, PerformMetaOperation(&item, ItemClass(), nullptr, eMetaOpAddToCache,
                                                    Meta::MetaOperation_AddToCache, nullptr));
    String name = "before";
    // GetObjectName fails but still writes "Zq Object" over "before".
    EXPECT_EQ(eMetaOp_Fail, PerformMetaOperation(&item, ItemClass(), nullptr, eMetaOpGetObjectName,
                                                 Meta::MetaOperation_GetObjectName, &name));
    EXPECT_EQ("Zq Object", name);
}

// Host {int, hidden class, String}: only the int and the String's block are
// written, and the table holds the host alone.
TEST_F(MetaOperationDefaultsTest, ClassesNotSerializedWriteNothing)
{
    OpsTestHost host;
    host.mA = 0x01020304;
    host.mHidden.mSecret = 99;
    host.mB = "ab";
    MetaStream stream;
    ASSERT_TRUE(stream.Open("data/host.bin", eMetaStream_Write, 0));
    EXPECT_EQ(eMetaOp_Invalid,
              PerformMetaOperation(&host.mHidden, MetaClassDescription_Typed<OpsTestHidden>::GetMetaClassDescription(),
                                   nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream));
    EXPECT_TRUE(PerformMetaSerialize(&stream, &host));
    // The version table holds a single entry: the host's. Neither int, String nor the hidden class
    // adds one.
    ASSERT_EQ(1, stream.mVersionInfo.mSize);
    ASSERT_TRUE(stream.Close());

    // magic, count 1, one 12-byte entry, then the body: under one block, so plain.
    const std::string bytes = FileBytes("host.bin");
    // mA in little-endian order, then the String's block ending in "ab". No bytes of mHidden,
    // including its 99, appear between them.
    const std::string body("\x04\x03\x02\x01"
                           "\x0A\x00\x00\x00"
                           "\x02\x00\x00\x00"
                           "ab",
                           14);
    // 4 + 4 + 12 + 14 = 34 bytes, so the body starts at offset 20, right after the table.
    ASSERT_EQ(4u + 4 + 12 + body.size(), bytes.size());
    EXPECT_EQ(body, bytes.substr(20));

    OpsTestHost read;
    read.mHidden.mSecret = 7;
    MetaStream in;
    ASSERT_TRUE(in.Open("host.bin", eMetaStream_Read, 0));
    EXPECT_TRUE(PerformMetaSerialize(&in, &read));
    EXPECT_EQ(host.mA, read.mA);
    EXPECT_EQ(host.mB, read.mB);
    // Reading also skips the hidden member, so the 7 set before the read survives.
    EXPECT_EQ(7, read.mHidden.mSecret);
}

// Digest golden values: zlib.crc32 over the members' bytes in member order,
// not-serialized members included (computed in Python):
//   item:   crc32(pack('<i',42) + b'brass' + pack('<i',5))             = 0x336E068D
//   record: crc32(<7> 'lantern' <9.5f> <42> 'brass' <5> 01 <-3> 'wick' <0>) = -274623368
TEST_F(MetaOperationDefaultsTest, ObjectStateDigestsEveryMember)
{
    StreamTestRecord record = ExpectedRecord();
    record.mTemp = 9.5f;
    record.mItem.mCache = 5;

    // The first field starts the digest at 0. The second is false here and true for the record,
    // and only the record run is checked for logged lines.
    Meta::ObjectStateInfo item = {0, false};
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(&record.mItem, ItemClass(), nullptr, eMetaOpObjectState,
                                                    Meta::MetaOperation_ObjectState, &item));
    EXPECT_EQ(0x336E068Du, item.mState);

    Meta::ObjectStateInfo all = {0, true};
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(&record, RecordClass(), nullptr, eMetaOpObjectState,
                                                    Meta::MetaOperation_ObjectState, &all));
    EXPECT_EQ((uint32_t)-274623368, all.mState);
    // Three lines reading "State": one after each of mItem, mInline and the whole record.
    EXPECT_EQ(3, std::count(mLines.mLines.begin(), mLines.mLines.end(), "State"));
    EXPECT_TRUE(mLines.Saw("State after - StreamTestItem:mItem - "));
    EXPECT_TRUE(mLines.Saw("State after - StreamTestItem:mInline - "));
    EXPECT_TRUE(mLines.Saw("State after - StreamTestRecord - -274623368"));
}

// Equal values whose padding and string storage differ are equal; one member
// apart makes them unequal.
TEST_F(MetaOperationDefaultsTest, EquivalenceComparesMembers)
{
    alignas(StreamTestRecord) unsigned char a[sizeof(StreamTestRecord)];
    alignas(StreamTestRecord) unsigned char b[sizeof(StreamTestRecord)];
    // Different fill bytes give the two objects different padding, so a byte compare would call
    // them unequal.
    memset(a, 0x11, sizeof(a));
    memset(b, 0xEE, sizeof(b));
    StreamTestRecord* x = new (a) StreamTestRecord(ExpectedRecord());
    StreamTestRecord* y = new (b) StreamTestRecord(ExpectedRecord());
    ASSERT_NE(0, memcmp(a, b, sizeof(a)));

    // mbEqual starts false and must become true. The second run starts at true and must become
    // false, so both directions are written by the operation.
    Meta::EquivalenceInfo info = {false, y};
    PerformMetaOperation(x, RecordClass(), nullptr, eMetaOpEquivalence, Meta::MetaOperation_Equivalence, &info);
    EXPECT_TRUE(info.mbEqual);

    y->mInline.mLabel = "wicks";
    info = {true, y};
    PerformMetaOperation(x, RecordClass(), nullptr, eMetaOpEquivalence, Meta::MetaOperation_Equivalence, &info);
    EXPECT_FALSE(info.mbEqual);
    // Placement new needs explicit destructor calls. Without them the strings' storage would leak.
    x->~StreamTestRecord();
    y->~StreamTestRecord();
}

TEST_F(MetaOperationDefaultsTest, CollectTypedFindsEveryObjectOfTheClass)
{
    StreamTestRecord record;
    Meta::CollectTypedInfo items(ItemClass());
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(&record, RecordClass(), nullptr, eMetaOpCollectTyped,
                                                    Meta::MetaOperation_CollectTyped, &items));
    // Both items are found in member order, mItem then mInline, as pointers into record itself.
    ASSERT_EQ(2, items.mpObjects->mSize);
    EXPECT_EQ(&record.mItem, items.mpObjects->mpStorage[0]);
    EXPECT_EQ(&record.mInline, items.mpObjects->mpStorage[1]);

    Meta::CollectTypedInfo strings(MetaClassDescription_Typed<String>::GetMetaClassDescription());
    PerformMetaOperation(&record, RecordClass(), nullptr, eMetaOpCollectTyped, Meta::MetaOperation_CollectTyped,
                         &strings);
    // Collecting String finds three strings in the record.
    EXPECT_EQ(3, strings.mpObjects->mSize);
}

TEST_F(MetaOperationDefaultsTest, MissingComparisonAndArithmeticAreSaidOnce)
{
    StreamTestItem a, b, r;
    // Three rounds of failing calls still give one message per operation. The count checks below
    // prove the warning is not repeated.
    for (int i = 0; i < 3; ++i) {
        Meta::ComparisonInfo cmp = {false, false, false, &b};
        EXPECT_EQ(eMetaOp_Fail, PerformMetaOperation(&a, ItemClass(), nullptr, eMetaOpComparison,
                                                     Meta::MetaOperation_Comparison, &cmp));
        Meta::ArithmeticInfo add = {0, &b, &r};
        EXPECT_EQ(eMetaOp_Fail, PerformMetaOperation(&a, ItemClass(), nullptr, eMetaOpArithmetic,
                                                     Meta::MetaOperation_Arithmetic, &add));
    }
    EXPECT_EQ(1, mLines.CountOf("Need to implement MetaOperation_Comparison for \"StreamTestItem\""));
    EXPECT_EQ(1, mLines.CountOf("Need to implement MetaOperation_Arithmetic for \"StreamTestItem\""));
}

// The walk visits every member whatever its flags.
TEST_F(MetaOperationDefaultsTest, GenerateIDReachesEveryMember)
{
    OpsTestCounters counters;
    EXPECT_EQ(eMetaOp_Succeed,
              PerformMetaOperation(&counters, MetaClassDescription_Typed<OpsTestCounters>::GetMetaClassDescription(),
                                   nullptr, eMetaOpGenerateID, Meta::MetaOperation_GenerateID, nullptr));
    EXPECT_EQ(1, counters.mFirst.mCalls);
    // Each counter is reached exactly once, including mFirst, which is not serialized.
    EXPECT_EQ(1, counters.mSecond.mCalls);
}

TEST_F(MetaOperationDefaultsTest, ComparisonTests)
{
    MetaClassDescription* intClass = MetaClassDescription_Typed<int>::GetMetaClassDescription();
    int one = 1, two = 2;
    struct Case {
        int test;
        bool oneTwo, twoOne, oneOne;
    } cases[] = {
        {0, false, false, true}, {1, true, false, false}, {2, false, true, false},
        {3, true, false, true},  {4, false, true, true},  {5, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        EXPECT_EQ(c.oneTwo, PerformMeta_Comparison(intClass, &one, &two, c.test));
        EXPECT_EQ(c.twoOne, PerformMeta_Comparison(intClass, &two, &one, c.test));
        EXPECT_EQ(c.oneOne, PerformMeta_Comparison(intClass, &one, &one, c.test));
    }
}

TEST_F(MetaOperationDefaultsTest, LoadMakesTheObjectFromItsFile)
{
    AddFixture("record.ertm");
    AddFixture("remap.ertm");

    // The fields are name, size, object and loaded flag, all starting empty.
    Meta::LoadInfo good = {"record.ertm", 0, nullptr, false};
    EXPECT_EQ(eMetaOp_Succeed,
              PerformMetaOperation(nullptr, RecordClass(), nullptr, eMetaOpLoad, Meta::MetaOperation_Load, &good));
    ASSERT_TRUE(good.mbLoaded);
    ASSERT_NE(nullptr, good.mpObject);
    ExpectRecord(ExpectedRecord(), *static_cast<StreamTestRecord*>(good.mpObject));
    // 32 matches the layout shown in the host test: a 4-byte magic, a 4-byte count and two 12-byte
    // entries.
    EXPECT_EQ(89 - 32, good.mSize);  // the body: the file less magic and table
    RecordClass()->Delete(good.mpObject);

    // The fields start filled. A missing file still succeeds, but it resets the loaded flag and
    // the object to empty.
    Meta::LoadInfo missing = {"absent.ertm", 5, &good, true};
    EXPECT_EQ(eMetaOp_Succeed,
              PerformMetaOperation(nullptr, RecordClass(), nullptr, eMetaOpLoad, Meta::MetaOperation_Load, &missing));
    EXPECT_FALSE(missing.mbLoaded);
    EXPECT_EQ(nullptr, missing.mpObject);

    // This file makes the load fail after the object was already made, so the object must still be
    // freed.
    Meta::LoadInfo corrupt = {"remap.ertm", 0, nullptr, false};
    EXPECT_EQ(eMetaOp_Fail,
              PerformMetaOperation(nullptr, RecordClass(), nullptr, eMetaOpLoad, Meta::MetaOperation_Load, &corrupt));
    EXPECT_NE(nullptr, corrupt.mpObject);  // handed back for the caller to delete
    RecordClass()->Delete(corrupt.mpObject);

    Meta::ExistsResourceInfo exists = {"record.ertm", false};
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(nullptr, RecordClass(), nullptr, eMetaOpExistsResource,
                                                    Meta::MetaOperation_ExistsResource, &exists));
    EXPECT_TRUE(exists.mbExists);
    exists = {"absent.ertm", true};
    // Calling the default function directly gives the same answer and clears the true that was set
    // beforehand.
    Meta::MetaOperation_ExistsResource(nullptr, RecordClass(), nullptr, &exists);
    EXPECT_FALSE(exists.mbExists);
}

TEST_F(MetaOperationDefaultsTest, ShortConvertsFromIntOnly)
{
    MetaClassDescription* shortClass = MetaClassDescription_Typed<short>::GetMetaClassDescription();
    short value = 9;
    int source = 0x12345;
    Meta::ConvertFromInfo info = {&source, MetaClassDescription_Typed<int>::GetMetaClassDescription()};
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(&value, shortClass, nullptr, eMetaOpConvertFrom,
                                                    Meta::MetaOperation_ConvertFrom, &info));
    // Only the low 16 bits of 0x12345 are kept, giving 0x2345.
    EXPECT_EQ(0x2345, value);
    float f = 3.0f;
    info = {&f, MetaClassDescription_Typed<float>::GetMetaClassDescription()};
    // A float source is refused and the short keeps its value.
    EXPECT_EQ(eMetaOp_Fail, PerformMetaOperation(&value, shortClass, nullptr, eMetaOpConvertFrom,
                                                 Meta::MetaOperation_ConvertFrom, &info));
    EXPECT_EQ(0x2345, value);
}

}  // namespace
