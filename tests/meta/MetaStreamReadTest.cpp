// Reading the fixtures of tools/fixtures/make_stream_fixtures.py, which writes them from
// the documented layout without the engine's code.

#include "support/StreamTestHelpers.h"

#include "core/memory/MacHeap.h"
#include "core/text/Symbol.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/stream/BinaryBuffer.h"

// Stands for the class that took over a retired name.
class StreamTestRenamed {
public:
    int mValue = 0;
};
ZQ_META_CLASS_NAME_AS(StreamTestRenamed, "ZqTexture");

using namespace zqtest;

namespace {

std::string LongName()
{
    std::string name;
    for (int i = 0; i < 6000; ++i)
        name += char('a' + (i * 7) % 26);
    return name;
}

class MetaStreamReadTest : public StreamTest {};

TEST_F(MetaStreamReadTest, EveryMagicGivesTheSameRecord)
{
    StreamTestRecord shortRecord = ExpectedRecord();
    StreamTestRecord longRecord = ExpectedRecord();
    longRecord.mName = LongName().c_str();
    StreamTestRecord falseRecord;
    falseRecord.mCount = -1;
    falseRecord.mName = "untouched";  // an empty string leaves the target as it was
    falseRecord.mItem.mId = 0;
    falseRecord.mItem.mLabel = "x";
    falseRecord.mbEnabled = false;
    falseRecord.mInline.mId = 2147483647;
    falseRecord.mInline.mLabel = "";

    struct Case {
        const char* file;
        const StreamTestRecord& expected;
    } cases[] = {
        {"record.ertm", shortRecord},
        {"record.nibm", shortRecord},
        {"record.scrambled", shortRecord},
        {"record_long.ertm", longRecord},
        {"record_long.scrambled", longRecord},
        {"record_long_v1.scrambled", longRecord},
        {"record_long_v2.scrambled", longRecord},
        {"record_false.ertm", falseRecord},
        {"item_tail.ertm", shortRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AddFixture(c.file);
        StreamTestRecord record;
        record.mName = "untouched";
        record.mbEnabled = true;
        MetaStream stream;
        EXPECT_EQ(eMetaOp_Succeed, ReadRecord(c.file, record, stream));
        EXPECT_FALSE(stream.IsBad());
        ExpectRecord(c.expected, record);
        EXPECT_EQ((int)FileBytes(c.file).size(), stream.Tell()) << "the whole stream is consumed";
        EXPECT_EQ(2, stream.mVersionInfo.mSize);
    }
    EXPECT_TRUE(mLines.mLines.empty()) << mLines.mLines.front();
}

// A member that leaves part of its block unread: the rest is skipped by the
// block's length, in plain and scrambled streams alike.
TEST_F(MetaStreamReadTest, UnknownTailOfABlockIsSkipped)
{
    StreamTestRecord expected = ExpectedRecord();
    expected.mName = std::string(200, 'n').c_str();
    for (const char* file : {"item_tail_long.ertm", "item_tail_long.scrambled"}) {
        SCOPED_TRACE(file);
        AddFixture(file);
        StreamTestRecord record;
        MetaStream stream;
        EXPECT_EQ(eMetaOp_Succeed, ReadRecord(file, record, stream));
        EXPECT_FALSE(stream.IsBad());
        ExpectRecord(expected, record);
    }
}

TEST_F(MetaStreamReadTest, FileWithoutBlocksIsReadBackToBack)
{
    AddFixture("record_noblocks.ertm");
    mpData->mbBlocking = false;
    StreamTestRecord record;
    MetaStream stream;
    EXPECT_EQ(eMetaOp_Succeed, ReadRecord("record_noblocks.ertm", record, stream));
    EXPECT_FALSE(stream.IsBad());
    ExpectRecord(ExpectedRecord(), record);
}

TEST_F(MetaStreamReadTest, VersionCountLimits)
{
    struct Case {
        const char* file;
        bool opens;
        int entries;
    } cases[] = {
        {"empty.ertm", true, 0},
        {"versions_1000.ertm", true, 1000},
        {"versions_1001.ertm", false, 0},
        {"versions_negative.ertm", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AddFixture(c.file);
        mLines.mLines.clear();
        MetaStream stream;
        EXPECT_EQ(c.opens, stream.Open(c.file, eMetaStream_Read, 0));
        EXPECT_EQ(!c.opens, stream.IsBad());
        // A count out of range fails the open with one line naming the file.
        ASSERT_EQ(mLines.mLines.size(), c.opens ? 0u : 1u);
        if (!c.opens) {
            EXPECT_NE(mLines.mLines[0].find(c.file), std::string::npos) << mLines.mLines[0];
            EXPECT_NE(mLines.mLines[0].find("class version table"), std::string::npos) << mLines.mLines[0];
        }
        if (c.opens) {
            ASSERT_EQ(c.entries, stream.mVersionInfo.mSize);
            if (c.entries == 1000) {
                EXPECT_EQ(0x1000u + 999, stream.mVersionInfo[999].mTypeSymbolCrc);
                EXPECT_EQ(999u, stream.mVersionInfo[999].mVersionCrc);
            }
        }
    }
}

TEST_F(MetaStreamReadTest, OpenFailuresSayWhy)
{
    AddFixture("bad_magic.ertm");
    MetaStream wrongMagic;
    EXPECT_FALSE(wrongMagic.Open("bad_magic.ertm", eMetaStream_Read, 0));
    EXPECT_TRUE(wrongMagic.IsBad());
    EXPECT_TRUE(mLines.Saw("Open: \"data/bad_magic.ertm\" is not a meta stream file."));

    AddFile("tiny.ertm", "ER");
    MetaStream tiny;
    EXPECT_FALSE(tiny.Open("tiny.ertm", eMetaStream_Read, 0));
    EXPECT_TRUE(mLines.Saw("Open: \"data/tiny.ertm\" is not a meta stream file."));

    MetaStream missing;
    EXPECT_FALSE(missing.Open("some/folder/nothere.ertm", eMetaStream_Read, 0));
    EXPECT_FALSE(missing.IsBad());
    EXPECT_TRUE(mLines.Saw("Open: Unable to open \"nothere.ertm\"."));
}

TEST_F(MetaStreamReadTest, OffsetStartsTheStreamInsideTheFile)
{
    AddFile("packed.bin", "0123456789" + ReadFixture("record.scrambled"));
    StreamTestRecord record;
    MetaStream stream;
    ASSERT_TRUE(stream.Open("packed.bin", eMetaStream_Read, 10));
    EXPECT_TRUE(PerformMetaSerialize(&stream, &record));
    ExpectRecord(ExpectedRecord(), record);
}

TEST_F(MetaStreamReadTest, OldStreamNamesAnUnknownClass)
{
    AddFixture("record_ghost.nibm");
    StreamTestRecord record;
    MetaStream stream;
    EXPECT_EQ(eMetaOp_Succeed, ReadRecord("record_ghost.nibm", record, stream));
    ExpectRecord(ExpectedRecord(), record);
    EXPECT_TRUE(mLines.Saw("Warning! Didn't find meta class desription for \"StreamTestGhost\""));
    ASSERT_EQ(3, stream.mVersionInfo.mSize);
    EXPECT_EQ(Symbol("StreamTestGhost").mCrc64, stream.mVersionInfo[2].mTypeSymbolCrc);
    EXPECT_EQ(0x1234u, stream.mVersionInfo[2].mVersionCrc);
}

TEST_F(MetaStreamReadTest, OldStreamNamesAreMadeInternalAndRenamed)
{
    AddFixture("record_names.nibm");
    const MetaClassDescription* renamed = MetaClassDescription_Typed<StreamTestRenamed>::GetMetaClassDescription();
    StreamTestRecord record;
    MetaStream stream;
    EXPECT_EQ(eMetaOp_Succeed, ReadRecord("record_names.nibm", record, stream));
    ExpectRecord(ExpectedRecord(), record);
    ASSERT_EQ(3, stream.mVersionInfo.mSize);
    EXPECT_EQ(renamed->mNameHash, stream.mVersionInfo[2].mTypeSymbolCrc);
    EXPECT_EQ(renamed, MetaClassDescription::FindMetaClassDescription(stream.mVersionInfo[2].mTypeSymbolCrc));
    EXPECT_FALSE(mLines.Saw("Warning!"));
}

TEST_F(MetaStreamReadTest, ClassVersionMismatchReadsNothing)
{
    AddFixture("remap.ertm");
    AddFixture("missing_class.ertm");
    struct Case {
        const char* file;
        const char* line;
    } cases[] = {
        {"remap.ertm", "Need to remap data/remap.ertm"},
        {"missing_class.ertm", "(\"missing_class.ertm\") Version information \"StreamTestRecord\" not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        StreamTestRecord record;
        MetaStream stream;
        EXPECT_EQ(eMetaOp_Fail, ReadRecord(c.file, record, stream));
        EXPECT_TRUE(stream.IsBad());
        EXPECT_TRUE(mLines.Saw(c.line));
        EXPECT_EQ(0, record.mCount);
        EXPECT_TRUE(record.mName.empty());
    }
}

TEST_F(MetaStreamReadTest, LengthsBeyondTheDataFail)
{
    struct Case {
        const char* file;
        const char* line;
    } cases[] = {
        {"huge_string.ertm", "MetaStream: \"data/huge_string.ertm\" is damaged: a string runs past the end"},
        {"short_block.ertm", "MetaStream: \"data/short_block.ertm\" is damaged: a length block runs past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AddFixture(c.file);
        StreamTestRecord record;
        record.mName = "untouched";
        MetaStream stream;
        EXPECT_EQ(eMetaOp_Fail, ReadRecord(c.file, record, stream));
        EXPECT_TRUE(stream.IsBad());
        EXPECT_TRUE(mLines.Saw(c.line));
    }
    // The string whose length lies is not read at all.
    StreamTestRecord record;
    record.mName = "untouched";
    MetaStream stream;
    ReadRecord("huge_string.ertm", record, stream);
    EXPECT_EQ("untouched", record.mName);
}

// The same checks against the end of the enclosing block rather than of the file: record.ertm
// with one length word shortened (layout from tools/fixtures/make_stream_fixtures.py: a blocked string is
// its block's length word, its own length word, its bytes; the item is its block's length word,
// its id, then its label's block).
TEST_F(MetaStreamReadTest, LengthsBeyondTheirBlockFail)
{
    const std::string fixture = ReadFixture("record.ertm");
    auto wordBefore = [&](const char* text, int back) {
        const size_t at = fixture.find(text);
        EXPECT_NE(at, std::string::npos);
        return at - size_t(back);
    };
    struct Case {
        size_t at;
        int32_t stated, shortened;
        const char* line;
    } cases[] = {
        // "lantern"'s block ends inside its bytes.
        {wordBefore("lantern", 8), 15, 11, "is damaged: a string runs past the end of its data"},
        // The item's block ends inside its label's length word.
        {wordBefore("brass", 16), 21, 12, "is damaged: a length block runs past the end of its data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string bytes = fixture;
        int32_t stated;
        memcpy(&stated, bytes.data() + c.at, 4);
        ASSERT_EQ(stated, c.stated);
        memcpy(bytes.data() + c.at, &c.shortened, 4);
        AddFile("cut.ertm", bytes);
        mLines.mLines.clear();
        StreamTestRecord record;
        MetaStream stream;
        EXPECT_EQ(eMetaOp_Fail, ReadRecord("cut.ertm", record, stream));
        EXPECT_TRUE(stream.IsBad());
        EXPECT_TRUE(mLines.Saw(c.line));
    }
}

// A file may state more bytes than it holds, as a zip entry's catalogue size or an archive entry
// whose blocks inflate to less may. A length that fits the stated size but not the bytes there
// fails with the short-read line and leaves its target alone, and nothing it sizes is allocated
// before its bytes arrive: the heap in use when the file is read stays far below the length.
TEST_F(MetaStreamReadTest, StatedSizesBeyondTheBytesCostNoMemory)
{
    auto word = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const std::string header = std::string("ERTM") + word(0);
    struct Case {
        const char* what;
        std::string body;
        std::function<void(MetaStream&)> read;
    } cases[] = {
        {"string near 2^30", word(0x3FFFFFF0) + "short",
         [](MetaStream& s) {
             String text("untouched");
             s.serialize_String(text);
             EXPECT_EQ(text, "untouched");
         }},
        {"string of 256 MiB", word(0x10000000) + "short",
         [](MetaStream& s) {
             TlsString text("untouched");
             s.serialize_TlsString(text);
             EXPECT_EQ(std::string(text.c_str()), "untouched");
         }},
        {"byte buffer of 256 MiB", word(0x10000000) + "short",
         [](MetaStream& s) {
             BinaryBuffer buffer;
             EXPECT_FALSE(PerformMetaSerialize(&s, &buffer));
             EXPECT_EQ(buffer.mDataSize, 0);
         }},
        {"16M strings", word(0x01000000) + word(1) + "a",
         [](MetaStream& s) {
             DCArray<String> strings;
             EXPECT_FALSE(PerformMetaSerialize(&s, &strings));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mLines.mLines.clear();
        AddFile("lying.ertm", header + c.body);
        mpData->mStatedSizes["lying.ertm"] = 0x7FFFFF00;
        MetaStream stream;
        ASSERT_TRUE(stream.Open("lying.ertm", eMetaStream_Read, 0));
        const int64_t before = MacHeap::GetNumAllocatedBytes64();
        MemoryFile::sPeakHeapAtRead = 0;
        c.read(stream);
        EXPECT_TRUE(stream.IsBad());
        EXPECT_TRUE(mLines.Saw("MetaStream: \"data/lying.ertm\" is damaged: read past the end"));
        EXPECT_LT(MemoryFile::sPeakHeapAtRead - before, 4 << 20);
    }
}

TEST_F(MetaStreamReadTest, ShortReadDeliversWhatIsThereAndMarksTheStream)
{
    std::string bytes = ReadFixture("record_long.scrambled");
    const std::string plain = ReadFixture("record_long.ertm");
    for (int cut : {200, 1000, (int)bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        AddFile("cut.bin", bytes.substr(0, cut));
        MetaStream stream;
        ASSERT_TRUE(stream.Open("cut.bin", eMetaStream_Read, 0));
        const int start = stream.Tell();
        std::string all(bytes.size(), '\0');
        int got = stream.ReadData(all.data(), (int)all.size());
        EXPECT_EQ(cut - start, got);
        // Whole blocks decode; the cut-off block was never a plain tail and reads as it lies.
        const int whole = 4 + (cut - 4) / 128 * 128;
        EXPECT_EQ(0, memcmp(plain.data() + start, all.data(), whole - start));
        EXPECT_EQ(cut, stream.Tell());
        EXPECT_TRUE(stream.IsBad());
    }
    // A truncated table fails the open.
    AddFile("cut.bin", bytes.substr(0, 20));
    MetaStream stream;
    EXPECT_FALSE(stream.Open("cut.bin", eMetaStream_Read, 0));
    EXPECT_TRUE(stream.IsBad());
}

TEST_F(MetaStreamReadTest, StringsOfBothKinds)
{
    AddFile("texts.ertm", std::string("ERTM\0\0\0\0"
                                      "\3\0\0\0abc"
                                      "\0\0\0\0"
                                      "\2\0\0\0de",
                                      26));
    MetaStream stream;
    ASSERT_TRUE(stream.Open("texts.ertm", eMetaStream_Read, 0));
    TlsString scratch;
    stream.serialize_TlsString(scratch);
    EXPECT_EQ("abc", scratch);
    String kept = "kept";
    stream.serialize_String(kept);  // length 0: the string stays as it was
    EXPECT_EQ("kept", kept);
    stream.serialize_String(kept);
    EXPECT_EQ("de", kept);
    EXPECT_FALSE(stream.IsBad());
    String more = "more";
    stream.serialize_String(more);  // past the end
    EXPECT_EQ("more", more);
    EXPECT_TRUE(stream.IsBad());
}

// Positions in a scrambled stream are those of the plain stream: seeking
// anywhere (forward, back, into another block) reads the plain bytes there.
TEST_F(MetaStreamReadTest, ScrambledStreamSeeksLikeAPlainOne)
{
    const std::string plain = ReadFixture("record_long.ertm");
    AddFixture("record_long.scrambled");
    MetaStream stream;
    ASSERT_TRUE(stream.Open("record_long.scrambled", eMetaStream_Read, 0));
    const int size = (int)plain.size();
    for (int position : {4, 100, 127, 128, 131, 5000, 2049, 4, 1300, size - 3, size, 640, 8}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(position, stream.Seek(position, 0));
        EXPECT_EQ(position, stream.Tell());
        char bytes[300];
        int want = position + 300 <= size ? 300 : size - position;
        EXPECT_EQ(want, stream.ReadData(bytes, want));
        EXPECT_EQ(0, memcmp(plain.data() + position, bytes, want));
        EXPECT_EQ(position + want, stream.Tell());
    }
    EXPECT_FALSE(stream.IsBad());
}

}  // namespace
