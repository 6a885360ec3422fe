#pragma once
// Shared by the stream and meta operation tests: the described test classes of
// tools/make_stream_fixtures.py, an in-memory directory, a console that records
// its lines, and a fixture that sets up file system, console and intrinsics.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/String.h"
#include "meta/IntrinsicMetaOps.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOperationDefaults.h"
#include "meta/MetaStream.h"
#include "resources/FileMemory.h"
#include "resources/FileSysBase.h"
#include "resources/FileSys_Directory.h"

// The test classes, laid out as the fixture generator documents them.
class StreamTestItem {
public:
    int mId = 0;
    String mLabel;
    int mCache = 0; // not serialized

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(StreamTestItem);

class StreamTestRecord {
public:
    int mCount = 0;
    String mName;
    float mTemp = 0.0f; // not serialized
    StreamTestItem mItem;
    bool mbEnabled = false;
    StreamTestItem mInline; // no length block

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(StreamTestRecord);

namespace streamtest {

// A file of the memory directory: its bytes live in the directory's map; what
// is written reaches the map when the directory closes the file.
class MemoryFile : public FileMemory {
public:
    bool HasBlocking() const override { return mbBlocking; }
    bool HasDebugStrings() const override { return mbDebugStrings; }
    int Write(char const* data, int count) override;

    String mKey;
    bool mbForWrite = false;
    bool mbBlocking = true;
    bool mbDebugStrings = true;
    int mWriteLimit = -1; // bytes the file takes before it refuses more (-1: all)
};

// A directory held in memory. Names match exactly.
class MemoryDirectory : public FileSys_Directory {
public:
    explicit MemoryDirectory(const char* name) { Init(name, false, kFilePlain); }

    bool SetCWD() override { return true; }
    Ptr<FileSys_Directory> CreateSubDirectory(String const&) override { return nullptr; }
    Ptr<FileSys_Directory> FindDirectory(String const& path) override;
    bool ExistFile(String const& name) override { return mFiles.count(name) != 0; }
    FileInterface* OpenFile(String const& name, int mode) override;
    bool CloseFile(FileInterface* file) override;
    bool FileCopy(String const&, String const&) override { return false; }
    bool DeleteFile(String const& name) override { return mFiles.erase(name) != 0; }
    String FindFirstDir(StringMask const&) override { return String(); }
    String FindNextDir(StringMask const&) override { return String(); }
    String FindFirst(StringMask const&) override { return String(); }
    String FindNext(StringMask const&) override { return String(); }
    int GetAccessMode(String const& name) override { return ExistFile(name) ? 3 : 0; }
    bool Chmod(String const&, int) override { return false; }

    std::map<String, std::string> mFiles;
    bool mbBlocking = true;   // what opened files report
    int mWriteLimit = -1;     // handed to files opened for writing
    int mOpenFiles = 0;
};

// Console listener that keeps every line.
class LineRecorder : public FunctionBase {
public:
    void Call(void* pArg, const MetaClassDescription*) const override;
    bool Saw(const std::string& text) const;    // a line holding `text`
    int CountOf(const std::string& text) const; // lines holding `text`
    mutable std::vector<std::string> mLines;
};

std::string ReadFixture(const char* name);
StreamTestRecord ExpectedRecord(); // the values the generator puts in record_body()
void ExpectRecord(const StreamTestRecord& expected, const StreamTestRecord& actual);

// Console, file system with a "data/" directory as game home and search root,
// and the intrinsic handlers.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void AddFile(const char* name, const std::string& bytes) { mpData->mFiles[name] = bytes; }
    void AddFixture(const char* name) { AddFile(name, ReadFixture(name)); }
    std::string FileBytes(const char* name) { return mpData->mFiles[name]; }

    // Opens `name` for reading and runs Serialize on a fresh record.
    MetaOpResult ReadRecord(const char* name, StreamTestRecord& record, MetaStream& stream);
    // Writes `record` as "data/<name>".
    bool WriteRecord(const char* name, StreamTestRecord& record);

    ConsoleBase* mpConsole = nullptr;
    ConsoleBase* mpSavedConsole = nullptr;
    LineRecorder mLines;
    FileSysBase* mpFileSys = nullptr;
    FileSysBase* mpSavedFileSys = nullptr;
    MemoryDirectory* mpData = nullptr;
};

}  // namespace streamtest
