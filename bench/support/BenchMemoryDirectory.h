#pragma once
// A directory of the engine's file system whose files live in memory: benchmarks write and read
// resources through the engine's streams without touching the disk. Opened files are copies;
// what a file written through it holds when closed replaces the stored bytes.

#include "resources/files/FileMemory.h"
#include "resources/files/FileSys_Directory.h"

#include <map>
#include <string>

class BenchMemoryFile : public FileMemory {
public:
    String mKey;
    bool mbForWrite = false;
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
        BenchMemoryFile* file = new BenchMemoryFile();
        file->mKey = name;
        file->mbForWrite = mode == kFileModeWrite;
        if (!file->mbForWrite) {
            auto found = mFiles.find(name);
            if (found == mFiles.end()) {
                delete file;
                return nullptr;
            }
            file->Write(found->second.data(), int(found->second.size()));
            file->Seek(0, kSeekStart);
        }
        return file;
    }
    bool CloseFile(FileInterface* file) override
    {
        BenchMemoryFile* f = static_cast<BenchMemoryFile*>(file);
        if (f->mbForWrite) {
            std::string bytes(size_t(f->FileSize()), '\0');
            f->Seek(0, kSeekStart);
            f->Read(bytes.data(), int(bytes.size()));
            mFiles[f->mKey] = bytes;
        }
        const bool closed = f->Close();
        delete f;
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
