/*
 * Stream-test helpers read back what a stream wrote, load fixtures, and build and compare a
 * reference record. StreamTest registers the test classes once the memory file system is in place.
 * ReadRecord and WriteRecord run the serialize meta-operation on a StreamTestRecord.
 */
#include "support/StreamTestHelpers.h"

#include <fstream>
#include <iterator>

namespace zqtest {

std::string CollectedBody(MetaStream& stream)
{
    FileInterface* file = stream.GetFile();
    // The body is every byte before the current position. After reading it from the start, the
    // position goes back to where it was, so later writes continue there.
    const int end = file->Tell();
    std::string bytes(size_t(end), '\0');
    file->Seek(0, 0);
    file->Read(bytes.data(), end);
    file->Seek(end, 0);
    return bytes;
}

std::string ReadFixture(const char* name)
{
    // Fixtures live in the stream subfolder; a missing one fails the test and yields an empty
    // string.
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/stream/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

StreamTestRecord ExpectedRecord()
{
    StreamTestRecord r;
    r.mCount = 7;
    r.mName = "lantern";
    r.mItem.mId = 42;
    r.mItem.mLabel = "brass";
    r.mbEnabled = true;
    r.mInline.mId = -3;
    r.mInline.mLabel = "wick";
    return r;
}

void ExpectRecord(const StreamTestRecord& expected, const StreamTestRecord& actual)
{
    EXPECT_EQ(expected.mCount, actual.mCount);
    EXPECT_EQ(expected.mName, actual.mName);
    EXPECT_EQ(expected.mItem.mId, actual.mItem.mId);
    EXPECT_EQ(expected.mItem.mLabel, actual.mItem.mLabel);
    EXPECT_EQ(expected.mbEnabled, actual.mbEnabled);
    EXPECT_EQ(expected.mInline.mId, actual.mInline.mId);
    EXPECT_EQ(expected.mInline.mLabel, actual.mInline.mLabel);
}

void StreamTest::SetUp()
{
    MemoryFileSysTest::SetUp();
    // What the type registry does at start-up: intrinsics first, then the classes,
    // so old streams can find them by name.
    Meta::InitializeIntrinsics();
    MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription();
    MetaClassDescription_Typed<StreamTestItem>::GetMetaClassDescription();
    // Drops console lines printed during registration, so a test sees only its own.
    mLines.mLines.clear();
}

MetaOpResult StreamTest::ReadRecord(const char* name, StreamTestRecord& record, MetaStream& stream)
{
    // The caller owns the stream and can inspect it afterwards; the name is used as given.
    if (!stream.Open(name, eMetaStream_Read, 0))
        return eMetaOp_Fail;
    return PerformMetaOperation(&record, MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription(),
                                nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
}

bool StreamTest::WriteRecord(const char* name, StreamTestRecord& record)
{
    MetaStream stream;
    // Unlike ReadRecord, the name gets the "data/" prefix here.
    if (!stream.Open(String("data/") + name, eMetaStream_Write, 0))
        return false;
    MetaOpResult r =
        PerformMetaOperation(&record, MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription(), nullptr,
                             eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
    // A serialize failure fails the test, but the return value reflects only Close.
    EXPECT_EQ(eMetaOp_Succeed, r);
    return stream.Close();
}

}  // namespace zqtest
