#pragma once
// A directory of the engine's file system whose files live in memory: benchmarks write and read
// resources through the engine's streams without touching the disk. A file opened for reading is
// a window onto the stored bytes (the stream copies what it reads, as from a file in the system's
// cache), so it must not be written again while it is open; what a file written through the
// directory holds when closed replaces the stored bytes.

#include "resources/files/FileMemory.h"
#include "resources/files/FileSys_Directory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

class BenchMemoryFile : public FileMemory {
public:
    String mKey;
};

// Reads one stored file in place.
class BenchMemoryView : public FileInterface {
public:
    explicit BenchMemoryView(const std::string& bytes) : mBytes(bytes) { mFlags = kFileRead; }
    bool Open(const String&, int, FileFlags) override { return true; }
    bool Close() override { return true; }
    int Seek(int offset, int origin) override
    {
        long long pos = origin == kSeekStart     ? offset
                        : origin == kSeekCurrent ? (long long)mPos + offset
                        : origin == kSeekEnd     ? (long long)mBytes.size() - offset
                                                 : mPos;
        mPos = int(std::clamp(pos, 0LL, (long long)mBytes.size()));
        return mPos;
    }
    int Tell() override { return mPos; }
    int FileSize() override { return int(mBytes.size()); }
    int Read(char* buffer, int count) override
    {
        const int n = std::clamp(int(mBytes.size()) - mPos, 0, std::max(count, 0));
        std::memcpy(buffer, mBytes.data() + mPos, size_t(n));
        mPos += n;
        return n;
    }
    int Write(const char*, int) override { return 0; }
    bool DoRetry() const override { return false; }

private:
    const std::string& mBytes;
    int mPos = 0;
};

class BenchMemoryDirectory : public FileSys_Directory {
public:
    BenchMemoryDirectory() { Init("bench/", false, kFilePlain); }
    bool SetCWD() override { return true; }
    Ptr<FileSys_Directory> CreateSubDirectory(const String&) override { return nullptr; }
    Ptr<FileSys_Directory> FindDirectory(const String& path) override
    {
        return path == mName ? Ptr<FileSys_Directory>(this) : Ptr<FileSys_Directory>();
    }
    bool ExistFile(const String& name) override { return mFiles.count(name) != 0; }
    FileInterface* OpenFile(const String& name, int mode) override
    {
        if (mode != kFileModeWrite) {
            auto found = mFiles.find(name);
            return found == mFiles.end() ? nullptr : new BenchMemoryView(found->second);
        }
        BenchMemoryFile* file = new BenchMemoryFile();
        file->mKey = name;
        return file;
    }
    bool CloseFile(FileInterface* file) override
    {
        if (BenchMemoryFile* written = dynamic_cast<BenchMemoryFile*>(file)) {
            std::string& bytes = mFiles[written->mKey];
            bytes.resize(size_t(written->FileSize()));
            written->Seek(0, kSeekStart);
            written->Read(bytes.data(), int(bytes.size()));
        }
        const bool closed = file->Close();
        delete file;
        return closed;
    }
    bool FileCopy(const String&, const String&) override { return false; }
    bool DeleteFile(const String&) override { return false; }
    String FindFirstDir(const StringMask&) override { return String(); }
    String FindNextDir(const StringMask&) override { return String(); }
    String FindFirst(const StringMask&) override { return String(); }
    String FindNext(const StringMask&) override { return String(); }
    int GetAccessMode(const String&) override { return 3; }
    bool Chmod(const String&, int) override { return false; }

    std::map<String, std::string> mFiles;
};
