#include "support/StreamTestHelpers.h"

using namespace zqtest;

namespace {

class MetaStreamWriteTest : public StreamTest {};

// Golden: the generator scrambles the documented layout with its own model of
// the cipher; what we write must be the same bytes, header and all.
TEST_F(MetaStreamWriteTest, WritesTheFixturesByteForByte)
{
    std::string longName;
    for (int i = 0; i < 6000; ++i)
        longName += char('a' + (i * 7) % 26);
    struct Case {
        const char* fixture;
        std::string name;
    } cases[] = {
        {"record.scrambled", "lantern"},      // one partial block
        {"record_long.scrambled", longName},  // every kind of block, partial tail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        StreamTestRecord record = ExpectedRecord();
        record.mName = c.name.c_str();
        record.mTemp = 9.5f;      // not serialized
        record.mItem.mCache = 5;  // not serialized
        ASSERT_TRUE(WriteRecord("out.rec", record));
        EXPECT_TRUE(FileBytes("out.rec") == ReadFixture(c.fixture));
    }
    EXPECT_TRUE(mLines.mLines.empty()) << mLines.mLines.front();
}

TEST_F(MetaStreamWriteTest, RoundTripListsEachClassOnceInOrderMet)
{
    StreamTestRecord written = ExpectedRecord();
    written.mName = std::string(1000, 'q').c_str();
    ASSERT_TRUE(WriteRecord("trip.rec", written));

    StreamTestRecord read;
    MetaStream stream;
    EXPECT_EQ(eMetaOp_Succeed, ReadRecord("trip.rec", read, stream));
    EXPECT_FALSE(stream.IsBad());
    ExpectRecord(written, read);
    ASSERT_EQ(2, stream.mVersionInfo.mSize);
    EXPECT_EQ(MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription()->mNameHash,
              stream.mVersionInfo[0].mTypeSymbolCrc);
    EXPECT_EQ(MetaClassDescription_Typed<StreamTestItem>::GetMetaClassDescription()->mNameHash,
              stream.mVersionInfo[1].mTypeSymbolCrc);
}

// Many records in one stream, with names of every length up to a few hundred bytes, so strings
// and length blocks fall across the edges of the stream's 8 KiB buffer when written and read:
// each length word is filled in whether its block is still buffered or already passed on.
TEST_F(MetaStreamWriteTest, RecordsAcrossBufferEdgesReadBackIntact)
{
    const int kRecords = 300;
    auto nameOf = [](int i) { return std::string(size_t(i * 37 % 401), char('a' + i % 26)); };
    {
        MetaStream out;
        ASSERT_TRUE(out.Open("data/many.rec", eMetaStream_Write, 0));
        for (int i = 0; i < kRecords; ++i) {
            StreamTestRecord record = ExpectedRecord();
            record.mName = nameOf(i).c_str();
            ASSERT_TRUE(PerformMetaSerialize(&out, &record));
        }
        ASSERT_TRUE(out.Close());
    }
    ASSERT_GT(FileBytes("many.rec").size(), size_t(5 * 8192));

    MetaStream in;
    ASSERT_TRUE(in.Open("many.rec", eMetaStream_Read, 0));
    for (int i = 0; i < kRecords; ++i) {
        StreamTestRecord expected = ExpectedRecord();
        expected.mName = nameOf(i).c_str();
        StreamTestRecord read;
        ASSERT_TRUE(PerformMetaSerialize(&in, &read)) << i;
        ExpectRecord(expected, read);
    }
    EXPECT_FALSE(in.IsBad());
    EXPECT_EQ(in.GetBytesLeft(), 0);
    EXPECT_TRUE(mLines.mLines.empty()) << mLines.mLines.front();
}

// A write goes where it was asked to go or nowhere: a save game must not land in the game data.
// A bare name asks for no folder and goes into the game home.
TEST_F(MetaStreamWriteTest, AFolderOutsideTheFileSystemIsNotWritten)
{
    StreamTestRecord record = ExpectedRecord();
    {
        MetaStream stream;
        EXPECT_FALSE(stream.Open("nowhere/lost.rec", eMetaStream_Write, 0));
        EXPECT_TRUE(mLines.Saw("Won't write to \"nowhere/\": the file system has no such folder."));
    }
    EXPECT_EQ(0u, mpData->mFiles.count("lost.rec"));

    mLines.mLines.clear();
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("bare.rec", eMetaStream_Write, 0));
        EXPECT_EQ("data/bare.rec", stream.mFullName);
        EXPECT_TRUE(PerformMetaSerialize(&stream, &record));
        EXPECT_TRUE(stream.Close());
    }
    EXPECT_EQ(ReadFixture("record.scrambled"), FileBytes("bare.rec"));
    EXPECT_TRUE(mLines.mLines.empty()) << mLines.mLines.front();
}

TEST_F(MetaStreamWriteTest, DestructorWritesAStreamNeverClosed)
{
    {
        StreamTestRecord record = ExpectedRecord();
        MetaStream stream;
        ASSERT_TRUE(stream.Open("data/kept.rec", eMetaStream_Write, 0));
        PerformMetaSerialize(&stream, &record);
    }
    EXPECT_EQ(ReadFixture("record.scrambled"), FileBytes("kept.rec"));
}

TEST_F(MetaStreamWriteTest, FailedWritesAreReported)
{
    StreamTestRecord record = ExpectedRecord();
    record.mName = std::string(500, 'w').c_str();

    mpData->mWriteLimit = 200;  // the file refuses bytes past 200: a full disk
    EXPECT_FALSE(WriteRecord("full.rec", record));
    EXPECT_TRUE(mLines.Saw("Close: Unable to write \"full.rec\"."));

    mpData->mWriteLimit = -1;
    mpData->Disable(true, false, String());
    MetaStream stream;
    ASSERT_TRUE(stream.Open("data/off.rec", eMetaStream_Write, 0));
    PerformMetaSerialize(&stream, &record);
    EXPECT_FALSE(stream.Close());
    EXPECT_EQ(0u, mpData->mFiles.count("off.rec"));
}

}  // namespace
