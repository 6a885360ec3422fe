/*
 * In-memory file system, console capture and meta class descriptions shared by the stream tests.
 * SetUp swaps the global console and file system for fresh ones whose home directory is a
 * MemoryDirectory named "data/", registers the intrinsics and both test classes, and TearDown
 * restores the saved globals. MemoryDirectory keeps file contents in mFiles: a file opened for
 * reading gets a copy of the stored bytes, and a file opened for writing is copied back into
 * mFiles when CloseFile runs. LineRecorder gathers every console line so tests can search them,
 * and ReadRecord and WriteRecord run the serialize operation on a StreamTestRecord through a
 * MetaStream.
 */
#include "MetaStreamTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

void StreamTestItem::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The array is static, so it outlives this call; mCache is described but flagged so
    // serialization skips it.
    static MetaMemberDescription members[3];
    ZQ_META_MEMBER(pDesc, members[0], StreamTestItem, mId, 0);
    ZQ_META_MEMBER(pDesc, members[1], StreamTestItem, mLabel, 0);
    ZQ_META_MEMBER(pDesc, members[2], StreamTestItem, mCache, kMetaMember_NotSerialized);
}

void StreamTestRecord::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription members[6];
    ZQ_META_MEMBER(pDesc, members[0], StreamTestRecord, mCount, 0);
    ZQ_META_MEMBER(pDesc, members[1], StreamTestRecord, mName, 0);
    ZQ_META_MEMBER(pDesc, members[2], StreamTestRecord, mTemp, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, members[3], StreamTestRecord, mItem, 0);
    // The field mbEnabled is registered under the member name "mEnabled", not its C++ name.
    MetaAddMember<bool>(pDesc, &members[4], "mEnabled", ZQ_META_OFFSET(StreamTestRecord, mbEnabled));
    // Only mInline carries kMetaMember_NoBlocking; mItem, of the same type, takes the default
    // flags.
    ZQ_META_MEMBER(pDesc, members[5], StreamTestRecord, mInline, kMetaMember_NoBlocking);
}

namespace streamtest {

int MemoryFile::Write(char const* data, int count)
{
    // A negative limit means no limit; otherwise the write is clipped to the room left, e.g. limit
    // 10, Tell 8, count 5 writes 2 bytes, and past the limit room clamps to 0.
    if (mWriteLimit >= 0) {
        int room = mWriteLimit - Tell();
        if (room < 0)
            room = 0;
        if (count > room)
            count = room;
    }
    return FileMemory::Write(data, count);
}

Ptr<FileSys_Directory> MemoryDirectory::FindDirectory(String const& path)
{
    // Only this directory's own name resolves; any other path yields a null Ptr.
    return path == mName ? Ptr<FileSys_Directory>(this) : Ptr<FileSys_Directory>();
}

FileInterface* MemoryDirectory::OpenFile(String const& name, int mode)
{
    MemoryFile* file = new MemoryFile();
    file->mKey = name;
    file->mbBlocking = mbBlocking;
    // Write files start empty and take the directory's limit; read files are filled below from the
    // stored bytes.
    if (mode == kFileModeWrite) {
        file->mbForWrite = true;
        file->mWriteLimit = mWriteLimit;
    } else {
        auto found = mFiles.find(name);
        if (found == mFiles.end()) {
            // An unknown name returns null without touching mOpenFiles.
            delete file;
            return nullptr;
        }
        file->Write(found->second.data(), (int)found->second.size());
        // Filling leaves the position at the end, so it is rewound for reading from byte 0.
        file->Seek(0, kSeekStart);
    }
    // TearDown expects this count back at 0, catching a stream that never closed its file.
    ++mOpenFiles;
    return file;
}

bool MemoryDirectory::CloseFile(FileInterface* file)
{
    if (!file)
        return false;
    MemoryFile* memory = static_cast<MemoryFile*>(file);
    // The whole written contents replace the entry under the name the file was opened with, so a
    // later open reads them.
    if (memory->mbForWrite) {
        std::string bytes((size_t)memory->FileSize(), '\0');
        memory->Seek(0, kSeekStart);
        memory->Read(bytes.data(), (int)bytes.size());
        mFiles[memory->mKey] = bytes;
    }
    --mOpenFiles;
    bool closed = file->Close();
    delete file;
    return closed;
}

void LineRecorder::Call(void* pArg, const MetaClassDescription*) const
{
    // pArg is taken to point at a TextBuffer::Line.
    mLines.push_back(static_cast<const TextBuffer::Line*>(pArg)->Text());
}

bool LineRecorder::Saw(const std::string& text) const
{
    return CountOf(text) > 0;
}

// Matches are substrings, so a line counts if it merely contains text.
int LineRecorder::CountOf(const std::string& text) const
{
    int n = 0;
    for (const std::string& line : mLines)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

std::string ReadFixture(const char* name)
{
    // A missing fixture fails the expectation and yields an empty string.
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
    mpSavedConsole = ConsoleBase::pgCon;
    mpConsole = new ConsoleBase;
    ConsoleBase::pgCon = mpConsole;
    mpConsole->AddCallback(&mLines);

    mpSavedFileSys = FileSysBase::pgFileSys;
    mpFileSys = new FileSysBase;
    FileSysBase::pgFileSys = mpFileSys;
    mpData = new MemoryDirectory("data/");
    mpFileSys->AddDirectory(mpData, true);
    mpFileSys->SetHomeDirectory(FileSysBase::kHomeGameData, mpData);
    mpFileSys->GoHome(FileSysBase::kHomeGameData);

    // What the type registry does at start-up: intrinsics first, then the classes,
    // so old streams can find them by name.
    Meta::InitializeIntrinsics();
    MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription();
    MetaClassDescription_Typed<StreamTestItem>::GetMetaClassDescription();
    // Lines logged during setup are dropped so each test sees only its own.
    mLines.mLines.clear();
}

void StreamTest::TearDown()
{
    // Checked before the directory is deleted, while its counter is still readable.
    EXPECT_EQ(0, mpData->mOpenFiles) << "a stream left a file open";
    delete mpData;
    delete mpFileSys;
    FileSysBase::pgFileSys = mpSavedFileSys;
    mpConsole->RemoveCallback(&mLines);
    delete mpConsole;
    ConsoleBase::pgCon = mpSavedConsole;
}

MetaOpResult StreamTest::ReadRecord(const char* name, StreamTestRecord& record, MetaStream& stream)
{
    // A failed open returns eMetaOp_Fail without running the operation, leaving record as it was.
    if (!stream.Open(name, eMetaStream_Read, 0))
        return eMetaOp_Fail;
    return PerformMetaOperation(&record, MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription(),
                                nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
}

bool StreamTest::WriteRecord(const char* name, StreamTestRecord& record)
{
    MetaStream stream;
    if (!stream.Open(String("data/") + name, eMetaStream_Write, 0))
        return false;
    MetaOpResult r = PerformMetaOperation(&record,
                                          MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription(),
                                          nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
    // The serialize result is only checked here; the return value reports Close alone.
    EXPECT_EQ(eMetaOp_Succeed, r);
    return stream.Close();
}

}  // namespace streamtest
