/*
 * Supplies the default answers each file type inherits, a per-file critical section behind Lock
 * and Unlock, and Compare and Copy. Compare and Copy work on any two files through the virtual
 * FileSize, Tell, Seek, Read and Write, and both seek each file back to its earlier position
 * afterwards.
 */
#include "resources/files/FileInterface.h"

#include <cstring>

#include "core/thread/Thread.h"
#include "resources/files/FileSys_Directory.h"

// The lock spins up to 4000 times before waiting, and lasts until the destructor deletes it.
FileInterface::FileInterface() : mFlags(0) { InitializeCriticalSectionAndSpinCount(&mLock, 4000); }

FileInterface::~FileInterface()
{
    mpDirectory = nullptr;
    DeleteCriticalSection(&mLock);
}

FileInterface* FileInterface::Clone() { return nullptr; }
bool FileInterface::PrefetchRegion(int, int, int) { return false; }
bool FileInterface::Flush() { return false; }
String FileInterface::GetFilename() const { return mName; }
void FileInterface::SetFilename(const String& name) { mName = name; }
void FileInterface::SetFileType(FileFlags flags) { mFlags = flags; }
bool FileInterface::HasDebugStrings() const { return true; }
bool FileInterface::HasBlocking() const { return true; }
SymbolTable* FileInterface::GetSymbolTable() const { return nullptr; }
void FileInterface::Lock() { EnterCriticalSection(&mLock); }
void FileInterface::Unlock() { LeaveCriticalSection(&mLock); }
bool FileInterface::Validate() { return true; }

namespace {

const int kCompareSlice = 8192;

// 16 KiB for Compare: the thread's temporary buffer when it is free, else the heap.
class CompareBuffer {
public:
    CompareBuffer() : mbLocked(false)
    {
        // The temporary buffer is used only when it holds two slices and nobody holds it.
        // Otherwise, or when locking yields null, the heap gives two slices plus 16 bytes, and the
        // destructor releases whichever was used.
        if (Thread::GetTempBufferSize() >= 2 * kCompareSlice && !Thread::IsTempBufferLocked())
            mpData = Thread::LockTempBuffer();
        mbLocked = mpData != nullptr;
        if (!mbLocked)
            mpData = static_cast<char*>(MacHeap::Alloc(2 * kCompareSlice + 16));
    }
    ~CompareBuffer()
    {
        if (mbLocked)
            Thread::ReleaseTempBuffer();
        else
            MacHeap::Free(mpData);
    }
    char* mpData = nullptr;
    bool mbLocked;
};

}  // namespace

bool FileInterface::Compare(Ptr<FileInterface> other)
{
    int size = FileSize();
    // A null other or a difference in size answers false at once.
    if (!other || size != other->FileSize())
        return false;

    CompareBuffer buffer;
    if (!buffer.mpData)
        return false;
    char* mine = buffer.mpData;
    char* theirs = buffer.mpData + kCompareSlice;

    int myPos = Tell();
    int theirPos = other->Tell();
    Seek(0, kSeekStart);
    other->Seek(0, kSeekStart);

    int compared = 0;
    // Example: for two 20000-byte files the slices are 8192, 8192 and 3616 bytes, and compared
    // reaches 20000. Two empty files skip the loop and compare equal.
    while (compared < size) {
        int a = Read(mine, kCompareSlice);
        int b = other->Read(theirs, kCompareSlice);
        // Files that stop delivering before their stated size cannot be shown equal.
        if (a != b || a <= 0 || memcmp(mine, theirs, a) != 0)
            break;
        compared += a;
    }

    // Both positions are restored whatever the result.
    Seek(myPos, kSeekStart);
    other->Seek(theirPos, kSeekStart);
    return compared >= size;
}

int FileInterface::Copy(Ptr<FileInterface> dest)
{
    if (!dest)
        return 0;
    int size = FileSize();
    // An empty file still makes one zero-length Write, and its result is returned.
    if (size <= 0)
        return dest->Write(nullptr, 0);
    // The whole file is read from its start into one block of its own size, and the position is
    // restored before anything is written.
    char* block = static_cast<char*>(MacHeap::Alloc(size));
    if (!block)
        return 0;
    int pos = Tell();
    Seek(0, kSeekStart);
    int got = Read(block, size);
    Seek(pos, kSeekStart);
    // Only what was really read goes out.
    int written = dest->Write(block, got > 0 ? got : 0);
    MacHeap::Free(block);
    return written;
}
