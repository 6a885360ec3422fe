#pragma once
// Files held in memory: FileMemory (growable, in 64 KiB pages that never move),
// FileInterface_MemBuffer (a window onto a caller's buffer) and DummyFile (holds
// nothing, counts what is written to it).

#include "core/containers/DArray.h"
#include "resources/files/FileInterface.h"

class FileMemory : public FileInterface {
public:
    static const int kPageSize = 65536;

    FileMemory();
    ~FileMemory() override;

    bool Open(const String& name, int mode, FileFlags type) override;
    bool Close() override;  // frees every page; the file can be written again
    int Seek(int offset, int origin) override;
    int Tell() override { return mPos; }
    int FileSize() override { return mSize; }
    int Read(char* buffer, int count) override;
    int Write(const char* data, int count) override;
    bool Flush() override { return false; }
    int Copy(Ptr<FileInterface> dest) override;
    bool DoRetry() const override { return false; }

    // The page table, for inspection: a null page was never written.
    int GetPageCount() const { return mPages.mSize; }
    int GetPageCapacity() const { return mPages.mCapacity; }
    const char* GetPage(int index) const { return mPages.mpStorage[index]; }

protected:
    void AppendPage();

    DArray<char*> mPages;
    int mSize;
    int mPos;
};

class FileInterface_MemBuffer : public FileInterface {
public:
    FileInterface_MemBuffer();

    // buffer, its length, the file position of its first byte, whether it takes writes.
    void SetBuffer(char* buffer, int length, int basePos, bool writable);

    bool Open(const String&, int, FileFlags) override { return false; }
    bool Close() override { return false; }
    int Seek(int offset, int origin) override;
    int Tell() override { return mPos; }
    int FileSize() override { return 0; }
    int Read(char* buffer, int count) override;
    int Write(const char* data, int count) override;
    bool Flush() override { return false; }
    bool DoRetry() const override { return false; }

private:
    int WindowBytes(int count) const;

    char* mpBuffer;
    int mBasePos;
    int mLength;
    bool mbWritable;
    int mPos;
};

class DummyFile : public FileInterface {
public:
    DummyFile() : mByteCount(0) {}

    bool Open(const String&, int, FileFlags) override { return true; }
    bool Close() override { return true; }
    int Seek(int, int) override { return 0; }
    int Tell() override { return mByteCount; }
    int FileSize() override { return 0; }
    int Read(char*, int) override { return 0; }
    int Write(const char*, int count) override;
    bool Flush() override { return false; }
    bool DoRetry() const override { return false; }

private:
    int mByteCount;
};
