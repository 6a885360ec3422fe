/*
 * Gives FileInterface reads over one entry of a packed archive. Open only names the file and sets
 * its flags; SetEntry binds it to an archive, an entry offset and a size, and adds it to the
 * archive's open-file list; Close takes it off that list and deletes it. Each read seeks the
 * archive's shared stream to its data start plus the entry offset plus this file's own position.
 * That happens under the archive's lock, which also covers the offset and gone flag the archive
 * may change.
 */
#include "resources/archive/WkArchive_File.h"

#include <climits>

#include "resources/archive/WkArchive.h"
#include "resources/files/FileSysBase.h"

namespace {

// Holds an archive's lock for a scope; no archive, no lock.
class ArchiveLock {
public:
    explicit ArchiveLock(WkArchive* archive) : mpArchive(archive)
    {
        if (mpArchive)
            mpArchive->Lock();
    }
    ~ArchiveLock()
    {
        if (mpArchive)
            mpArchive->Unlock();
    }
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

private:
    WkArchive* mpArchive;
};

// Saturates instead of wrapping: a position of INT_MAX-5 moved by 10 becomes INT_MAX.
int ClampToInt(int64_t v) { return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v)); }

}  // namespace

WkArchive_File::WkArchive_File() : mOffset(0), mSize(0), mPos(0), mbEntryGone(false), mpArchive(nullptr) {}

WkArchive_File::~WkArchive_File() { mpArchive = nullptr; }

// The mode is ignored; until SetEntry binds an archive, reads return 0.
bool WkArchive_File::Open(const String& name, int, FileFlags type)
{
    SetFilename(name);
    SetFileType(type);
    mFlags |= kFileRead | kFileWkArch;
    return true;
}

void WkArchive_File::SetEntry(WkArchive* archive, int offset, int size)
{
    mpArchive = archive;
    mOffset = offset;
    mSize = size;
    mPos = 0;
    mbEntryGone = false;
    if (archive)
        archive->mOpenFiles.push_back(this);
}

int WkArchive_File::GetStart() const
{
    ArchiveLock lock(mpArchive);
    return mpArchive ? mpArchive->mDataStart + mOffset : mOffset;
}

// The lock is taken through a saved pointer and held across the delete; unlocking must use that
// pointer, since no member may be read once the object is gone.
bool WkArchive_File::Close()
{
    WkArchive* archive = mpArchive;
    if (archive) {
        archive->Lock();
        archive->mOpenFiles.remove(this);
    }
    delete this;
    if (archive)
        archive->Unlock();
    return true;
}

FileInterface* WkArchive_File::Clone()
{
    ArchiveLock lock(mpArchive);
    WkArchive_File* copy = new WkArchive_File();
    if (!copy)
        return nullptr;
    copy->SetFileType(mFlags);
    copy->SetFilename(mName);
    copy->SetDirectory(mpDirectory);
    // SetEntry puts the copy on the archive's open-file list and resets its position and gone
    // flag, so both are copied after it.
    copy->SetEntry(mpArchive, mOffset, mSize);
    copy->mPos = mPos;
    copy->mbEntryGone = mbEntryGone;
    return copy;
}

int WkArchive_File::Seek(int offset, int origin)
{
    if (!mpArchive)
        return 0;
    ArchiveLock lock(mpArchive);
    switch (origin) {
    case kSeekStart:
        mPos = offset;
        break;
    case kSeekCurrent:
        mPos = ClampToInt(static_cast<int64_t>(mPos) + offset);
        break;
    case kSeekEnd:
        // The offset counts back from the end: size 100, offset 10 gives position 90.
        mPos = ClampToInt(static_cast<int64_t>(mSize) - offset);
        break;
    default:
        break;
    }
    return mPos;
}

int WkArchive_File::Tell()
{
    ArchiveLock lock(mpArchive);
    return mPos;
}

int WkArchive_File::FileSize() { return mpArchive ? mSize : 0; }

bool WkArchive_File::PrefetchRegion(int offset, int length, int priority)
{
    if (!mpArchive || offset < 0 || offset > mSize || length < 0)
        return false;
    ArchiveLock lock(mpArchive);
    if (mbEntryGone)
        return false;
    // Offset 90, length 50 in a 100-byte entry prefetches 10 bytes; an offset equal to the size
    // gives length 0.
    if (static_cast<int64_t>(offset) + length > mSize)
        length = mSize - offset;
    return mpArchive->PrefetchRegion(mpArchive->mDataStart + mOffset + offset, length, priority);
}

int WkArchive_File::Read(char* buffer, int count)
{
    if (!mpArchive || !buffer)
        return 0;
    ArchiveLock lock(mpArchive);
    // Before the entry's start lie other entries' bytes.
    if (mbEntryGone || mPos < 0 || mPos >= mSize)
        return 0;
    // Clipped in 64 bits so position plus count cannot overflow: position 90, count 50, size 100
    // reads 10.
    if (static_cast<int64_t>(mPos) + count > mSize)
        count = mSize - mPos;
    if (count <= 0)
        return 0;
    mpArchive->Seek(mpArchive->mDataStart + mOffset + mPos, kSeekStart);
    int got = mpArchive->Read(buffer, count);
    if (got <= 0)
        return 0;
    if (got > count)
        got = count;
    mPos += got;
    return got;
}

bool WkArchive_File::HasDebugStrings() const { return mpArchive ? mpArchive->HasDebugStrings() : true; }

bool WkArchive_File::HasBlocking() const { return mpArchive ? mpArchive->HasBlocking() : true; }

SymbolTable* WkArchive_File::GetSymbolTable() const { return mpArchive ? mpArchive->GetSymbolTable() : nullptr; }

bool WkArchive_File::DoRetry() const
{
    ArchiveLock lock(mpArchive);
    return IsROMFile() && FileSysBase::pgFileSys && FileSysBase::pgFileSys->DoROMRetry();
}
