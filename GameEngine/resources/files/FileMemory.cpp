/*
 * Keeps file contents in memory. FileMemory stores bytes in a table of fixed-size pages allocated
 * from MacHeap on first write, so a page that was never written stays null and reads back as
 * zeros. FileInterface_MemBuffer treats a caller's buffer as a window that starts at a given file
 * position. DummyFile only counts the bytes written to it. FileMemory's Read and Write share mPos,
 * Write grows mSize to the furthest byte written, and Seek clamps into [0, mSize].
 */
#include "resources/files/FileMemory.h"

#include <climits>
#include <cstring>

namespace {

// Computes the raw target in 64 bits so pos + offset cannot overflow int, and leaves clamping to
// the caller. An unknown origin keeps the position: pos 100, offset 20, kSeekCurrent gives 120.
int64_t ClampedSeek(int64_t pos, int64_t size, int offset, int origin)
{
    switch (origin) {
    case kSeekStart:
        return offset;
    case kSeekCurrent:
        return pos + offset;
    case kSeekEnd:
        return size - offset;
    default:
        return pos;
    }
}

// Zero-filled source used by Copy to write holes in chunks of at most 4096 bytes.
const char sgZeros[4096] = {};

}  // namespace

// FileMemory ---------------------------------------------------------------------

FileMemory::FileMemory() : mSize(0), mPos(0) { mFlags = kFileRead | kFileWrite; }

FileMemory::~FileMemory() { Close(); }

bool FileMemory::Open(const String&, int, FileFlags) { return true; }

bool FileMemory::Close()
{
    // Frees each table entry, null ones included, then empties the table without shrinking its
    // storage, so later writes start again from position zero.
    for (int i = 0; i < mPages.mSize; ++i)
        MacHeap::Free(mPages.mpStorage[i]);
    mPages.mSize = 0;
    mSize = 0;
    mPos = 0;
    return true;
}

int FileMemory::Seek(int offset, int origin)
{
    // Clamping keeps mPos within the data: size 1000, pos 900, kSeekCurrent +300 gives 1200,
    // stored as 1000.
    int64_t pos = ClampedSeek(mPos, mSize, offset, origin);
    if (pos < 0)
        pos = 0;
    if (pos > mSize)
        pos = mSize;
    mPos = static_cast<int>(pos);
    return mPos;
}

// The table doubles (8, 16, 32, ...); pages themselves never move.
void FileMemory::AppendPage()
{
    if (mPages.mSize == mPages.mCapacity)
        mPages.Resize(mPages.mSize ? mPages.mSize : 8);
    // The new entry stays null until Write allocates it.
    mPages.mpStorage[mPages.mSize++] = nullptr;
}

int FileMemory::Write(const char* data, int count)
{
    if (count <= 0 || mPos < 0)
        return 0;
    // Caps count so mPos + count never exceeds INT_MAX.
    if (count > INT_MAX - mPos)
        count = INT_MAX - mPos;
    // With mPos 70000 this is page 1 at offset 4464.
    int page = mPos / kPageSize;
    // Extends the table up to the target page; any pages skipped remain null holes.
    while (mPages.mSize <= page)
        AppendPage();

    int done = 0;
    while (done < count) {
        while (mPages.mSize <= page)
            AppendPage();
        char*& p = mPages.mpStorage[page];
        if (!p) {
            p = static_cast<char*>(MacHeap::Alloc(kPageSize));
            // On allocation failure the loop stops, and only the bytes already copied are counted
            // and reflected in mSize.
            if (!p)
                break;
            memset(p, 0, kPageSize);  // bytes skipped over read as zeros too
        }
        int offset = mPos % kPageSize;
        int n = count - done;
        // With offset 65000 and count 2000, the first chunk is 536 bytes and the next page takes
        // 1464 from offset 0.
        if (n > kPageSize - offset)
            n = kPageSize - offset;
        memcpy(p + offset, data + done, static_cast<size_t>(n));
        done += n;
        mPos += n;
        // After the first chunk mPos is page-aligned, so each later chunk starts at offset 0.
        ++page;
    }
    if (mPos > mSize)
        mSize = mPos;
    return done;
}

int FileMemory::Read(char* buffer, int count)
{
    if (count <= 0 || mPos < 0)
        return 0;
    int page = mPos / kPageSize;
    int done = 0;
    // Stops at mSize even when count asks for more, so reading at the end returns 0.
    while (done < count && page < mPages.mSize && mPos < mSize) {
        int offset = mPos % kPageSize;
        int n = count - done;
        if (n > kPageSize - offset)
            n = kPageSize - offset;
        if (n > mSize - mPos)
            n = mSize - mPos;
        const char* p = mPages.mpStorage[page];
        // A page never written reads as zeros.
        if (p)
            memcpy(buffer + done, p + offset, static_cast<size_t>(n));
        else
            memset(buffer + done, 0, static_cast<size_t>(n));
        done += n;
        mPos += n;
        ++page;
    }
    return done;
}

int FileMemory::Copy(Ptr<FileInterface> dest)
{
    if (!dest)
        return 0;
    // Every page before the last is written whole; the last is written only up to mSize.
    int last = mPages.mSize - 1;
    for (int i = 0; i < last; ++i) {
        const char* p = mPages.mpStorage[i];
        if (p) {
            dest->Write(p, kPageSize);
            continue;
        }
        // Skip the hole; a destination that cannot seek past its end gets zeros.
        int before = dest->Tell();
        // moved is how far the destination actually advanced. For example, a destination stuck at
        // its end moves 0 and so receives 65536 zeros in 16 writes.
        int moved = dest->Seek(kPageSize, kSeekCurrent) - before;
        for (int left = kPageSize - (moved > 0 ? moved : 0); left > 0;) {
            int n = left < static_cast<int>(sizeof(sgZeros)) ? left : static_cast<int>(sizeof(sgZeros));
            dest->Write(sgZeros, n);
            left -= n;
        }
    }
    // The last page holds mSize - last*kPageSize bytes: mSize 70000 and last 1 give 4464.
    if (last >= 0 && mPages.mpStorage[last])
        dest->Write(mPages.mpStorage[last], mSize - last * kPageSize);
    // Returns mSize whatever the destination accepted.
    return mSize;
}

// FileInterface_MemBuffer --------------------------------------------------------

FileInterface_MemBuffer::FileInterface_MemBuffer()
    : mpBuffer(nullptr), mBasePos(0), mLength(0), mbWritable(false), mPos(0)
{
}

void FileInterface_MemBuffer::SetBuffer(char* buffer, int length, int basePos, bool writable)
{
    // Stores the pointer only; mPos is left unchanged, so callers seek afterwards.
    mpBuffer = buffer;
    mLength = length;
    mBasePos = basePos;
    mbWritable = writable;
}

int FileInterface_MemBuffer::Seek(int offset, int origin)
{
    // Not clamped, so the position may leave the window; WindowBytes then makes transfers move
    // nothing.
    mPos = static_cast<int>(ClampedSeek(mPos, FileSize(), offset, origin));
    return mPos;
}

// Bytes a transfer of count may move at the current position: none outside the window.
int FileInterface_MemBuffer::WindowBytes(int count) const
{
    if (!mpBuffer || count <= 0 || mPos < mBasePos)
        return 0;
    // With base 1000, length 500 and pos 1200, 300 bytes are left, so a count of 400 moves 300.
    int64_t left = static_cast<int64_t>(mBasePos) + mLength - mPos;
    if (left <= 0)
        return 0;
    return left < count ? static_cast<int>(left) : count;
}

int FileInterface_MemBuffer::Read(char* buffer, int count)
{
    int n = WindowBytes(count);
    if (n > 0) {
        memcpy(buffer, mpBuffer + (mPos - mBasePos), static_cast<size_t>(n));
        mPos += n;
    }
    return n;
}

int FileInterface_MemBuffer::Write(const char* data, int count)
{
    if (!mbWritable)
        return 0;
    int n = WindowBytes(count);
    if (n > 0) {
        memcpy(mpBuffer + (mPos - mBasePos), data, static_cast<size_t>(n));
        mPos += n;
    }
    return n;
}

// DummyFile ----------------------------------------------------------------------

int DummyFile::Write(const char*, int count)
{
    // Accepts every byte, and Tell reports the running total.
    mByteCount += count;
    return count;
}
