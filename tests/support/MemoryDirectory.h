#pragma once
// A directory held in memory, and the files it opens.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "core/text/String.h"
#include "core/text/StringMask.h"
#include "resources/files/FileMemory.h"
#include "resources/files/FileSys_Directory.h"

namespace zqtest {

// A file of the memory directory: its bytes live in the directory's map; what is written
// reaches the map when the directory closes the file, unless the file refused bytes (the old
// bytes stay, as a file on disk written through a temporary keeps them).
class MemoryFile : public FileMemory {
public:
    bool HasBlocking() const override { return mbBlocking; }
    bool HasDebugStrings() const override { return mbDebugStrings; }
    int Write(const char* data, int count) override;
    int Read(char* data, int count) override;
    int FileSize() override { return mStatedSize >= 0 ? mStatedSize : FileMemory::FileSize(); }

    // The most engine heap in use when any memory file was read (by any thread); a test resets it.
    static std::atomic<int64_t> sPeakHeapAtRead;

    String mKey;
    bool mbForWrite = false;
    bool mbBlocking = true;
    bool mbDebugStrings = true;
    int mWriteLimit = -1;    // bytes the file takes before it refuses more (-1: all)
    bool mbRefused = false;  // a write was cut short by the limit
    int mStatedSize = -1;    // the size the file claims, as a zip entry's catalogue may (-1: its own)
};

// A directory held in memory. Names match exactly.
class MemoryDirectory : public FileSys_Directory {
public:
    explicit MemoryDirectory(const char* name) { Init(name, false, kFilePlain); }

    bool SetCWD() override { return true; }
    Ptr<FileSys_Directory> CreateSubDirectory(const String&) override { return nullptr; }
    Ptr<FileSys_Directory> FindDirectory(const String& path) override;
    bool ExistFile(const String& name) override { return mFiles.count(name) != 0; }
    FileInterface* OpenFile(const String& name, int mode) override;
    bool CloseFile(FileInterface* file) override;
    bool FileCopy(const String&, const String&) override { return false; }
    bool DeleteFile(const String& name) override { return mFiles.erase(name) != 0; }
    String FindFirstDir(const StringMask&) override { return String(); }
    String FindNextDir(const StringMask&) override { return String(); }
    // The files whose names the mask matches, in name order.
    String FindFirst(const StringMask& mask) override
    {
        mFound = mFiles.begin();
        return FindNext(mask);
    }
    String FindNext(const StringMask& mask) override
    {
        while (mFound != mFiles.end()) {
            const String& name = (mFound++)->first;
            if (mask == name)
                return name;
        }
        return String();
    }
    int GetAccessMode(const String& name) override { return ExistFile(name) ? 3 : 0; }
    bool Chmod(const String&, int) override { return false; }

    std::map<String, std::string> mFiles;
    bool mbBlocking = true;  // what opened files report
    int mWriteLimit = -1;    // handed to files opened for writing
    int mOpenFiles = 0;
    std::map<String, int> mStatedSizes;  // sizes files claim beyond what they hold

private:
    std::map<String, std::string>::const_iterator mFound = mFiles.end();
};

}  // namespace zqtest
