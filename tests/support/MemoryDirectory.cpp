/*
 * Memory files cut writes short at a byte limit and record the largest engine heap seen at any
 * read. The directory opens each name as a new MemoryFile: for writing it starts empty, for
 * reading it is filled with a copy of the stored bytes. On close, written bytes replace the map
 * entry unless a write was refused. mOpenFiles rises in OpenFile and falls in CloseFile.
 */
#include "support/MemoryDirectory.h"

#include <algorithm>
#include <atomic>

#include "core/memory/MacHeap.h"

namespace zqtest {

int MemoryFile::Write(const char* data, int count)
{
    // Room is clamped at zero once the position is past the limit. With limit 10, Tell 8 and count
    // 5, only 2 bytes go through and mbRefused is set.
    if (mWriteLimit >= 0) {
        int room = mWriteLimit - Tell();
        if (room < 0)
            room = 0;
        if (count > room) {
            count = room;
            mbRefused = true;
        }
    }
    return FileMemory::Write(data, count);
}

std::atomic<int64_t> MemoryFile::sPeakHeapAtRead{0};

int MemoryFile::Read(char* data, int count)
{
    // Files are read from the sound device's feeder thread too.
    const int64_t now = MacHeap::GetNumAllocatedBytes64();
    int64_t peak = sPeakHeapAtRead.load();
    // On failure compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least now.
    while (now > peak && !sPeakHeapAtRead.compare_exchange_weak(peak, now)) {
    }
    return FileMemory::Read(data, count);
}

Ptr<FileSys_Directory> MemoryDirectory::FindDirectory(const String& path)
{
    // Only the directory's own name resolves; any other path gives an empty pointer.
    return path == mName ? Ptr<FileSys_Directory>(this) : Ptr<FileSys_Directory>();
}

FileInterface* MemoryDirectory::OpenFile(const String& name, int mode)
{
    MemoryFile* file = new MemoryFile();
    file->mKey = name;
    file->mbBlocking = mbBlocking;
    // The old bytes stay in the map until CloseFile, so a refused write never replaces them.
    if (mode == kFileModeWrite) {
        file->mbForWrite = true;
        file->mWriteLimit = mWriteLimit;
    } else {
        auto found = mFiles.find(name);
        if (found == mFiles.end()) {
            delete file;
            return nullptr;
        }
        // A read file keeps mWriteLimit at -1, so loading the stored bytes is never cut short.
        file->Write(found->second.data(), (int)found->second.size());
        file->Seek(0, kSeekStart);
        auto stated = mStatedSizes.find(name);
        if (stated != mStatedSizes.end())
            file->mStatedSize = stated->second;
    }
    ++mOpenFiles;
    return file;
}

bool MemoryDirectory::CloseFile(FileInterface* file)
{
    if (!file)
        return false;
    MemoryFile* memory = static_cast<MemoryFile*>(file);
    const bool refused = memory->mbRefused;
    if (memory->mbForWrite && !refused) {
        // Write files keep mStatedSize at -1, so this is the real size.
        std::string bytes((size_t)memory->FileSize(), '\0');
        memory->Seek(0, kSeekStart);
        memory->Read(bytes.data(), (int)bytes.size());
        mFiles[memory->mKey] = bytes;
    }
    --mOpenFiles;
    bool closed = file->Close();
    delete file;
    // A refused write reports failure even when Close succeeded.
    return closed && !refused;
}

}  // namespace zqtest
