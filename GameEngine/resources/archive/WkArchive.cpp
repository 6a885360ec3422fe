/*
 * Loads an archive file and serves the files stored in it. InitAchive opens the file and reads the
 * versioned header, an optional symbol table and the table of contents, inflating and deciphering
 * the table when the header says so. It then checks that every block and entry lies inside the
 * data and hands the layout to the block reader behind Read, Seek and prefetches. Names are looked
 * up lowercased in an ordered map whose keys point into one name pool, and a missing name passes
 * on to the parent, a global archive chosen by file name. Every archive sits in one static list,
 * so destroying or clearing one can unlink the others' parents and enumeration cursors. Lookups
 * take the rewrite lock for reading and then the archive's own lock, while changes hold a
 * ChangeScope over the global change lock and both of these.
 */
#include "resources/archive/WkArchive.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "core/debug/ConsoleBase.h"
#include "core/io/ZqZlib.h"
#include "core/thread/Thread.h"
#include "resources/archive/SymbolTable.h"
#include "resources/archive/WkArchive_File.h"
#include "resources/files/DirectoryiPhone.h"

LinkedListBase<WkArchive, 0> WkArchive::sWkArchliveList;
// These statics are references to the block reader's, so both names reach one buffer and one lock.
char*& WkArchive::smpCompressedBuffer = WkArchiveBlockReader::smpCompressedBuffer;
CRITICAL_SECTION& WkArchive::smCompressedBufferLock = WkArchiveBlockReader::smCompressedBufferLock;
JobManager* WkArchive::spJobManager = nullptr;
DirectoryiPhone* WkArchive::spGlobalFolder = nullptr;

namespace {

// Deflate never expands more than about 1032 to 1; a table claiming more is damaged.
const int64_t kMaxInflateRatio = 1032;

int32_t GetLE32(const unsigned char* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Reads from the archive file without passing its end.
class HeaderReader {
public:
    explicit HeaderReader(FileInterface* file) : mpFile(file)
    {
        // The bytes left are fixed when the reader is made, from the file's size and current
        // position; a position past the end gives 0.
        int64_t left = static_cast<int64_t>(file->FileSize()) - file->Tell();
        mLeft = left > 0 ? left : 0;
    }
    bool Bytes(void* out, int64_t count)
    {
        // A negative, too long or short read fails, and Fail makes the failure sticky: nothing
        // more can be read and Ok stays false. A run of optional header words can therefore be
        // read unchecked and tested once at the end.
        if (count < 0 || count > mLeft || mpFile->Read(static_cast<char*>(out), static_cast<int>(count)) != count)
            return Fail();
        mLeft -= count;
        return true;
    }
    bool Word(int32_t& value)
    {
        unsigned char b[4];
        if (!Bytes(b, 4))
            return false;
        value = GetLE32(b);
        return true;
    }
    bool Fail()
    {
        mLeft = 0;
        mbOk = false;
        return false;
    }
    int64_t Left() const { return mLeft; }
    bool Ok() const { return mbOk; }

private:
    FileInterface* mpFile;
    int64_t mLeft;
    bool mbOk = true;
};

// Walks the table of contents without passing its end.
struct TableCursor {
    const unsigned char* mpData;
    int64_t mSize;
    int64_t mPos = 0;

    int64_t Left() const { return mSize - mPos; }
    bool Word(int32_t& value)
    {
        if (Left() < 4)
            return false;
        value = GetLE32(mpData + mPos);
        mPos += 4;
        return true;
    }
    // A length-prefixed name; its bytes start at the returned position.
    bool Name(int32_t& length, int64_t& at)
    {
        // The length must be non-negative and fit in what is left, so a name never reaches past
        // the table.
        if (!Word(length) || length < 0 || length > Left())
            return false;
        at = mPos;
        mPos += length;
        return true;
    }
};

// The table buffer: the thread's temporary buffer when it is free and large enough,
// else a heap block.
class TableBuffer {
public:
    explicit TableBuffer(int size) : mpData(nullptr), mbLocked(false)
    {
        // The thread's temporary buffer is used only when it is strictly larger than the request
        // and not already held. Otherwise the heap gives a block of at least one byte, and mpData
        // stays null if that fails.
        if (size < Thread::GetTempBufferSize() && !Thread::IsTempBufferLocked())
            mpData = Thread::LockTempBuffer();
        mbLocked = mpData != nullptr;
        if (!mbLocked)
            mpData = static_cast<char*>(MacHeap::Alloc(size > 0 ? size : 1));
    }
    ~TableBuffer()
    {
        // The destructor gives back whichever of the two was taken.
        if (mbLocked)
            Thread::ReleaseTempBuffer();
        else
            MacHeap::Free(mpData);
    }
    TableBuffer(const TableBuffer&) = delete;
    TableBuffer& operator=(const TableBuffer&) = delete;

    char* mpData;
    bool mbLocked;
};

void Damaged(const String& path, const char* what, int64_t detail = -1)
{
    ConsoleBase& con = ConsoleBase::Log(0, "FileSystem");
    con << "Archive \"" << path << "\" is damaged: " << what;
    // The default of -1 prints no number.
    if (detail >= 0)
        con << " " << static_cast<long long>(detail);
    con << "\n";
}

}  // namespace

// One change of any archive at a time (see WkArchive.h). Never destroyed: archives may
// change until the very end.
CRITICAL_SECTION* WkArchive::ChangeLock()
{
    static CRITICAL_SECTION sLock;
    // The comma expression initialises the lock on the first call only, since a function-local
    // static is initialised once even under concurrent first calls.
    static const bool sMade = (InitializeCriticalSection(&sLock), true);
    (void)sMade;
    return &sLock;
}

WkArchive::ChangeScope::ChangeScope(WkArchive* archive)
    : mChange(ChangeLock()), mRewrite(archive->mRewriteLock), mArchive(&archive->mLock)
{
}

// mHeldWord1, mCompressionMode and the block size start at the values an archive keeps when its
// header version has no word for them.
WkArchive::WkArchive()
    : mbCipher(false), mbGlobal(false), mpParent(nullptr), mpNamePool(nullptr), mDataStart(0), mDataSize(0),
      mHeldWord1(2), mCompressionMode(1), mBuildNumber(0), mHeldWord2(0), mbNoBlocking(false), mbNoDebugStrings(false),
      mBlockSizeKiB(kDefaultBlockSizeKiB), mpSymbolTable(nullptr), mpCursorArchive(nullptr)
{
    // Joining the static list at once lets the destructor, Shutdown and EndEnumerationsHere see
    // this archive in their walks.
    InitializeCriticalSectionAndSpinCount(&mLock, 4000);
    sWkArchliveList.push_back(this);
}

WkArchive::~WkArchive()
{
    // Contents go before the file, and clearing them also ends enumerations resting on this
    // archive's entries.
    ClearContents();
    CloseArchiveFile();
    // Nothing may go on pointing at this archive.
    for (WkArchive* other : sWkArchliveList)
        if (other->mpParent == this)
            other->mpParent = nullptr;
    sWkArchliveList.remove(this);
    DeleteCriticalSection(&mLock);
}

// Enumerations standing in this archive's entries end when the entries change.
void WkArchive::EndEnumerationsHere()
{
    for (WkArchive* other : sWkArchliveList)
        if (other->mpCursorArchive == this)
            other->mpCursorArchive = nullptr;
}

void WkArchive::ClearContents()
{
    EndEnumerationsHere();
    // The map is emptied before the name pool is freed, because its keys point into the pool;
    // added names are separate heap blocks, freed one by one.
    mEntries.clear();
    mpCursorArchive = nullptr;
    MacHeap::Free(mpNamePool);
    mpNamePool = nullptr;
    for (const char* name : mAddedNames)
        MacHeap::Free((void*)name);
    mAddedNames.clear();
    mFolders.clear();
    mBlockSizes.mSize = 0;
    // The symbol table was built in place in a heap block, so it is destroyed by hand and then its
    // block is freed.
    if (mpSymbolTable) {
        mpSymbolTable->Clear();
        mpSymbolTable->~SymbolTable();
        MacHeap::Free(mpSymbolTable);
        mpSymbolTable = nullptr;
    }
    mpParent = nullptr;
}

void WkArchive::CloseArchiveFile()
{
    FileInterface* file = mpArchiveFile;
    // The member is cleared and the block reader re-initialised with an empty layout before the
    // file closes, so neither still refers to it.
    mpArchiveFile = nullptr;
    // The reader lets go of the file, its block tables, job set and window share.
    mBlockReader.Init(WkArchiveBlockReader::Layout(), nullptr);
    if (!file)
        return;
    // Closing goes through the file system when there is one, else through the file's own
    // directory. A file with neither is deleted, except an archive entry, which is only closed.
    if (FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->CloseFile(file);
    else if (FileSys_Directory* dir = file->GetDirectory())
        dir->CloseFile(file);
    else if (!file->IsWkArchFile())  // an archive entry deletes itself
        delete file;
    else
        file->Close();
}

String WkArchive::GetDirectoryName() { return mName + "\\"; }

// Opening -----------------------------------------------------------------------

void WkArchive::InitAchive(const String& path)
{
    // The change scope is held across the whole reload, from clearing the old contents to linking
    // the parent.
    ChangeScope change(this);
    SetDirectoryName(path);
    ClearContents();
    CloseArchiveFile();

    FileSysBase* fs = FileSysBase::pgFileSys;
    FileInterface* file = nullptr;
    if (fs) {
        // Opening is retried for as long as DoRetry agrees. With no file system, or a final
        // failure, the archive is left empty and without a file.
        do
            file = fs->OpenFile(path.FileName(), kFileModeRead, GetFileType());
        while (!file && DoRetry());
    }
    if (!file) {
        ConsoleBase::Log(0) << "Failed to open archive: "
                            << "\"" << path << "\""
                            << "."
                            << "\n";
        return;
    }
    mpArchiveFile = file;

    // A failure at any stage leaves the archive cleared and closed, never half loaded.
    if (!LoadHeaderAndTable() || !CheckLayout() || !SetUpBlockReader()) {
        ClearContents();
        CloseArchiveFile();
        return;
    }
    LinkToGlobalArchive();
}

bool WkArchive::LoadHeaderAndTable()
{
    FileInterface* file = mpArchiveFile;
    HeaderReader in(file);
    int32_t version = 0;
    int32_t tableSize = 0;
    if (!in.Word(version)) {
        Damaged(mName, "no header");
        return false;
    }
    // A first word of zero or less is the oldest form: it is itself the table size and no other
    // header fields follow, so 0 gives an empty table and a negative value is refused below.
    if (version <= 0) {
        tableSize = version;
    } else {
        int32_t word = 0;
        if (in.Word(word))
            mbCipher = word != 0;
        // From version 1 on, optional words follow by version. A missing word makes the header
        // reader fail, and the check after the header reports it.
        if (version >= 2)
            in.Word(mHeldWord1);
        if (version >= 3) {
            int32_t blocks = 0;
            in.Word(mCompressionMode);
            in.Word(blocks);
            if (blocks > 0) {
                // The count is checked against the bytes left, 4 per block, before any memory is
                // reserved, so a damaged count cannot ask for a huge table.
                if (blocks > in.Left() / 4) {
                    Damaged(mName, "block count", blocks);
                    return false;
                }
                if (!mBlockSizes.Resize(blocks)) {
                    Damaged(mName, "no memory for the block table");
                    return false;
                }
                // The loop stops at the first word that cannot be read.
                for (int i = 0; i < blocks && in.Word(word); ++i)
                    mBlockSizes.Push_Back(word);
            }
            in.Word(mDataSize);
        }
        if (version >= 4) {
            in.Word(mBuildNumber);
            in.Word(mHeldWord2);
        }
        if (version >= 5) {
            if (in.Word(word))
                mbNoDebugStrings = word != 0;
            if (in.Word(word))
                mbNoBlocking = word != 0;
        }
        if (version >= 7)
            in.Word(mBlockSizeKiB);
        if (version >= 8) {
            unsigned char hasSymbols = 0;
            if (in.Bytes(&hasSymbols, 1) && hasSymbols) {
                int32_t count = 0;
                in.Word(count);
                // A count of zero or less reads no entries and gives an empty symbol table.
                int64_t bytes = count > 0 ? static_cast<int64_t>(count) * SymbolTable::kEntrySize : 0;
                if (in.Ok() && bytes > in.Left()) {
                    Damaged(mName, "symbol table entries", count);
                    return false;
                }
                char* data = static_cast<char*>(MacHeap::Alloc(static_cast<int>(bytes) + 4));
                void* table = MacHeap::Alloc(static_cast<int>(sizeof(SymbolTable)));
                mpSymbolTable = table ? new (table) SymbolTable() : nullptr;
                if (!data || !mpSymbolTable) {
                    MacHeap::Free(data);
                    Damaged(mName, "no memory for the symbol table");
                    return false;
                }
                // The count is written back as a little-endian word in front of the entries,
                // forming the exact stream SymbolTable::Read parses.
                for (int i = 0; i < 4; ++i)
                    data[i] = static_cast<char>(static_cast<uint32_t>(count) >> (8 * i));
                bool ok = in.Bytes(data + 4, bytes) && mpSymbolTable->Read(data, static_cast<unsigned>(bytes) + 4);
                MacHeap::Free(data);
                // A short read leaves the header reader failed, and the check below then reports a
                // cut-short header instead. ClearContents frees the allocated table on any
                // failure.
                if (!ok && in.Ok()) {
                    Damaged(mName, "symbol table");
                    return false;
                }
            }
        }
        in.Word(tableSize);
    }
    if (!in.Ok()) {
        Damaged(mName, "header cut short");
        return false;
    }
    if (mDataSize < 0) {
        Damaged(mName, "data size", mDataSize);
        return false;
    }
    if (tableSize < 0) {
        Damaged(mName, "table size", tableSize);
        return false;
    }

    // From version 6, a compressed archive also compresses its table: tableSize is then the
    // inflated size, and an extra word gives the stored size.
    bool packedTable = version >= 6 && IsCompressed();
    int32_t storedSize = tableSize;
    if (packedTable && !in.Word(storedSize)) {
        Damaged(mName, "header cut short");
        return false;
    }
    // The stored bytes must lie in the file, and the inflated size must stay within the deflate
    // bound. For example, 1000 stored bytes allow at most 1000 x 1032 + 64 = 1,032,064.
    if (storedSize < 0 || storedSize > in.Left() ||
        (packedTable && tableSize > static_cast<int64_t>(storedSize) * kMaxInflateRatio + 64)) {
        Damaged(mName, "table size", storedSize);
        return false;
    }

    TableBuffer table(tableSize);
    if (!table.mpData) {
        Damaged(mName, "no memory for the table of", tableSize);
        return false;
    }
    if (packedTable) {
        char* stored = static_cast<char*>(MacHeap::Alloc(storedSize > 0 ? storedSize : 1));
        bool ok = stored && in.Bytes(stored, storedSize) && InflateTable(table.mpData, tableSize, stored, storedSize);
        MacHeap::Free(stored);
        if (!ok) {
            Damaged(mName, "compressed table");
            return false;
        }
    } else if (!in.Bytes(table.mpData, tableSize)) {
        Damaged(mName, "table cut short");
        return false;
    }
    // Only whole 8-byte blocks are deciphered: a 100-byte table has its first 96 bytes deciphered
    // and its last 4 used as stored.
    if (mbCipher) {
        mCipher.Reset();
        mCipher.Decrypt(table.mpData, static_cast<unsigned>(tableSize - tableSize % 8));
    }
    if (!LoadTable(table.mpData, tableSize))
        return false;
    // The data starts right after the table, where the header reader left the file.
    mDataStart = file->Tell();
    return true;
}

bool WkArchive::LoadTable(const char* data, int size)
{
    TableCursor in{reinterpret_cast<const unsigned char*>(data), size};

    // Folder names are stored relative to the game-data home directory. The prefix and each full
    // folder name are lowercased to match lowercased lookups.
    mFolderPrefix =
        FileSysBase::pgFileSys ? FileSysBase::pgFileSys->GetHomeDirName(FileSysBase::kHomeGameData) : String();
    mFolderPrefix.ToLower();
    int32_t folders = 0;
    // Each folder takes at least its 4-byte length, so a count above the bytes left divided by 4
    // cannot be real.
    if (!in.Word(folders) || folders < 0 || folders > in.Left() / 4) {
        Damaged(mName, "folder count", folders);
        return false;
    }
    for (int i = 0; i < folders; ++i) {
        int32_t length = 0;
        int64_t at = 0;
        if (!in.Name(length, at)) {
            Damaged(mName, "name of folder", i);
            return false;
        }
        String folder = mFolderPrefix + String(data + at, static_cast<size_t>(length));
        mFolders.insert(folder.AsLower());
    }

    int32_t files = 0;
    // Each entry takes at least 16 bytes (length, reserved word, offset and size), which bounds
    // the count the same way.
    if (!in.Word(files) || files < 0 || files > in.Left() / 16) {
        Damaged(mName, "file count", files);
        return false;
    }
    // First pass: check every entry and size the name pool.
    int64_t start = in.mPos;
    // The pool holds each name plus its terminator: names "a" and "bc" need 2 + 3 = 5 bytes.
    int64_t poolSize = 0;
    for (int i = 0; i < files; ++i) {
        int32_t length = 0;
        int64_t at = 0;
        if (!in.Name(length, at) || in.Left() < 12) {
            Damaged(mName, "entry", i);
            return false;
        }
        in.mPos += 12;
        poolSize += length + 1;
    }
    // With no files no pool is allocated, and mpNamePool stays null.
    if (poolSize > INT_MAX ||
        (files > 0 && !(mpNamePool = static_cast<char*>(MacHeap::Alloc(static_cast<int>(poolSize)))))) {
        Damaged(mName, "no memory for the names of", files);
        return false;
    }
    // Second pass: the entries, each after any of the same name.
    in.mPos = start;
    char* name = mpNamePool;
    for (int i = 0; i < files; ++i) {
        int32_t length = 0, reserved = 0;
        int64_t at = 0;
        FileInfo info;
        // The first pass checked every entry over the same bytes, so these reads succeed and their
        // results go untested.
        in.Name(length, at);
        // The reserved word is read and dropped.
        in.Word(reserved);
        in.Word(info.mOffset);
        in.Word(info.mSize);
        memcpy(name, data + at, static_cast<size_t>(length));
        name[length] = 0;
        // Keys point into the pool, which lives until ClearContents.
        mEntries.insert(FileMap::value_type(name, info));
        name += length + 1;
    }
    return true;
}

// Every block and entry must lie in the file, and every position fit a 32-bit word.
bool WkArchive::CheckLayout()
{
    // Sizes are measured from the data start, so a file shorter than that has no data bytes.
    int64_t fileBytes = static_cast<int64_t>(mpArchiveFile->FileSize()) - mDataStart;
    if (fileBytes < 0)
        fileBytes = 0;
    int64_t limit = fileBytes;
    if (IsCompressed()) {
        // In a compressed archive the block size must lie between 1 KiB and kMaxBlockSizeKiB.
        if (mBlockSizeKiB < 1 || mBlockSizeKiB > kMaxBlockSizeKiB) {
            Damaged(mName, "block size in KiB", mBlockSizeKiB);
            return false;
        }
        int64_t blockSize = static_cast<int64_t>(mBlockSizeKiB) * 1024;
        // Blocks needed round up: with 64 KiB blocks, 200,000 data bytes need 4 blocks, since 3
        // cover only 196,608.
        int64_t needed = (mDataSize + blockSize - 1) / blockSize;
        if (needed > mBlockSizes.mSize) {
            Damaged(mName, "blocks for the data size", mBlockSizes.mSize);
            return false;
        }
        int64_t stored = 0;
        for (int i = 0; i < mBlockSizes.mSize; ++i) {
            int s = mBlockSizes[i];
            // Each stored block must fit the reader's compressed buffer, and all of them together
            // must fit in the file.
            if (s <= 0 || s > WkArchiveBlockReader::kCompressedBufferSize) {
                Damaged(mName, "stored size of block", i);
                return false;
            }
            stored += s;
        }
        if (stored > fileBytes) {
            Damaged(mName, "blocks past the end of the file; stored bytes", stored);
            return false;
        }
        if (static_cast<int64_t>(mDataStart) + mDataSize > INT_MAX) {
            Damaged(mName, "data size", mDataSize);
            return false;
        }
        // Entries of a compressed archive are then bounded by the data size instead of the file's
        // bytes.
        limit = mDataSize;
    }
    for (const auto& entry : mEntries) {
        const FileInfo& info = entry.second;
        // The check runs in 64 bits, so offset plus size cannot wrap.
        if (info.mOffset < 0 || info.mSize < 0 || static_cast<int64_t>(info.mOffset) + info.mSize > limit) {
            ConsoleBase::Log(0, "FileSystem")
                << "Archive \"" << mName << "\" is damaged: entry \"" << entry.first << "\" lies outside the data\n";
            return false;
        }
    }
    return true;
}

void WkArchive::LinkToGlobalArchive()
{
    ConsoleBase::Log(2) << "Looking for globals for " << mName << "\n";
    String name = mName.FileName();
    for (WkArchive* global : sWkArchliveList) {
        if (!global->mbGlobal)
            continue;
        // The suffix is the global's file name minus its first six characters. A name of six
        // characters or fewer gives an empty suffix, which every name contains. The first global
        // in list order whose suffix is found wins.
        String suffix = global->GetPath().FileName();
        suffix = suffix.size() > 6 ? String(suffix.substr(6)) : String();
        ConsoleBase::Log(0) << "Checking global archive with suffix " << suffix << "..."
                            << "\n";
        if (name.find(suffix) != String::npos) {
            ConsoleBase::Log(0) << "Match! Setting as parent..."
                                << "\n";
            mpParent = global;
            return;
        }
    }
}

// The block reader reads the data stream of the archive file as it is now.
bool WkArchive::SetUpBlockReader()
{
    WkArchiveBlockReader::Layout layout;
    layout.mpFile = mpArchiveFile;
    layout.mpCipher = mbCipher ? &mCipher : nullptr;
    layout.mName = mName;
    layout.mDataStart = mDataStart;
    layout.mDataSize = mDataSize;
    layout.mCompressionMode = mCompressionMode;
    layout.mBlockSizeKB = mBlockSizeKiB;
    layout.mpStoredSizes = mBlockSizes.mpStorage;
    layout.mBlockCount = mBlockSizes.mSize;
    // The reader keeps pointers to this archive's block-size storage and cipher.
    return mBlockReader.Init(layout, spJobManager) || !mpArchiveFile;
}

void WkArchive::InitGlobalArchives(const String& folder)
{
    // Native folders take forward slashes.
    String path = folder + "global\\";
    path.BackSlashesToForward();
    DirectoryiPhone* dir = new DirectoryiPhone();
    if (!dir)
        return;
    dir->Init(path, false, kFileROM);
    ConsoleBase::Log(1) << "InitGlobalArchives: path is " << path << "\n";
    if (FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->AddDirectory(dir, true);

    // In name order, so parents do not depend on the order the disk lists them in.
    Set<String> names;
    StringMask mask("global*.wkarch");
    for (String n = dir->FindFirst(mask); !n.empty(); n = dir->FindNext(mask))
        names.insert(n);
    for (const String& n : names) {
        ConsoleBase::Log(0) << "Found global archive: " << n << "\n";
        WkArchive* archive = new WkArchive();
        if (!archive)
            break;
        // mbGlobal is set only after loading, so while linking, this archive can only take an
        // already loaded global as its parent.
        archive->InitAchive(dir->GetPath() + n);
        archive->mbGlobal = true;
    }

    // With no globals found, the directory is withdrawn from the file system and deleted.
    if (names.empty()) {
        ConsoleBase::Log(1) << "No global archives found"
                            << "\n";
        if (FileSysBase::pgFileSys)
            FileSysBase::pgFileSys->RemoveDirectory(dir);
        delete dir;
        return;
    }
    ConsoleBase::Log(0) << "Found global archives...adding global directory"
                        << "\n";
    // Kept until Shutdown, which stands in for the engine's list of system directories.
    delete spGlobalFolder;
    spGlobalFolder = dir;
}

void WkArchive::Shutdown()
{
    // Links are cut on every archive first, so deleting the globals leaves no parent or cursor
    // pointing at them.
    for (WkArchive* archive : sWkArchliveList) {
        archive->mpParent = nullptr;
        archive->mpCursorArchive = nullptr;
    }
    for (WkArchive* archive = sWkArchliveList.mpHead; archive;) {
        // The next link is read before the delete, because the destructor takes the archive out of
        // the list; only globals are deleted here.
        WkArchive* next = archive->ListNode<WkArchive, 0>::mpNext;
        if (archive->mbGlobal)
            delete archive;
        archive = next;
    }
    delete spGlobalFolder;
    spGlobalFolder = nullptr;
}

// Lookups -------------------------------------------------------------------------

WkArchive::FileMap::iterator WkArchive::FindNearestEntry(const String& lowerName)
{
    const char* key = lowerName.c_str();
    // Equal names sit together in the map, so lower_bound finds the first of them and the run
    // after it is scanned.
    auto it = mEntries.lower_bound(key);
    if (it == mEntries.end() || strcmp(it->first, key) != 0)
        return mEntries.end();
    // Among entries with the same name, the one whose offset lies nearest the file's position past
    // the data start wins. For example, at 5000, offsets 1000 and 6000 lie 4000 and 1000 away, so
    // 6000 is chosen. Ties keep the first, and a distance of 0 ends the scan.
    int64_t here = mpArchiveFile ? static_cast<int64_t>(mpArchiveFile->Tell()) - mDataStart : 0;
    auto best = it;
    int64_t bestDistance = llabs(it->second.mOffset - here);
    for (++it; it != mEntries.end() && bestDistance > 0 && strcmp(it->first, key) == 0; ++it) {
        int64_t distance = llabs(it->second.mOffset - here);
        if (distance < bestDistance) {
            best = it;
            bestDistance = distance;
        }
    }
    return best;
}

WkArchive* WkArchive::FindHolder(const String& lowerName)
{
    for (WkArchive* a = this; a; a = a->mpParent) {
        // Each archive in the chain is read-locked in turn, one at a time.
        ReadLock lookup(a->mRewriteLock);
        if (a->mEntries.count(lowerName.c_str()) > 0)
            return a;
    }
    return nullptr;
}

Ptr<FileSys_Directory> WkArchive::FindDirectory(const String& path)
{
    ReadLock lookup(mRewriteLock);
    if (IsDisabled())
        return nullptr;
    String lower = path.AsLower();
    for (WkArchive* a = this; a; a = a->mpParent) {
        // The chain's own directory names answer with the matching archive, while a folder found
        // anywhere in the chain answers with this archive.
        if (lower == a->mName.AsLower() + "\\")
            return a;
        if (a->mFolders.Contains(lower))
            return this;
    }
    return nullptr;
}

bool WkArchive::ExistFile(const String&)
{
    CriticalSectionLock lock(&mLock);
    return false;
}

FileInterface* WkArchive::OpenFile(const String& name, int mode)
{
    ReadLock lookup(mRewriteLock);
    if (IsDisabled())
        return nullptr;
    CriticalSectionLock lock(&mLock);
    // Write and append opens are refused.
    if (mode & (kFileModeWrite | kFileModeAppend))
        return nullptr;
    String lower = name.AsLower();
    auto it = FindNearestEntry(lower);
    if (it == mEntries.end())
        return mpParent ? mpParent->OpenFile(name, mode) : nullptr;
    WkArchive_File* file = new WkArchive_File();
    if (!file)
        return nullptr;
    file->Open(name, mode, GetFileType());
    // The file reads this archive with the entry's offset and size; among several entries of one
    // name, it gets the nearest one found above.
    file->SetEntry(this, it->second.mOffset, it->second.mSize);
    // Closing goes through this archive: the file deletes itself.
    file->SetDirectory(this);
    return file;
}

bool WkArchive::CloseFile(FileInterface* file)
{
    if (!file)
        return false;
    CriticalSectionLock lock(&mLock);
    file->Close();
    return true;
}

bool WkArchive::PrefetchFile(const String& name, int priority)
{
    ReadLock lookup(mRewriteLock);
    CriticalSectionLock lock(&mLock);
    String lower = name.AsLower();
    auto it = FindNearestEntry(lower);
    if (it == mEntries.end())
        return mpParent ? mpParent->PrefetchFile(name, priority) : false;
    // The region starts at the data start plus the entry's offset.
    return PrefetchRegion(mDataStart + it->second.mOffset, it->second.mSize, priority);
}

bool WkArchive::DeleteFile(const String& name) { return RemoveFile(name); }

int WkArchive::GetAccessMode(const String&)
{
    CriticalSectionLock lock(&mLock);
    return 2;
}

String WkArchive::FindFirst(const StringMask& mask)
{
    ReadLock lookup(mRewriteLock);
    if (IsDisabled())
        return String();
    CriticalSectionLock lock(&mLock);
    // The cursor starts at this archive's first entry, and FindNext carries it into each parent as
    // an archive's entries run out.
    mpCursorArchive = this;
    mCursor = mEntries.begin();
    return FindNext(mask);
}

String WkArchive::FindNext(const StringMask& mask)
{
    ReadLock lookup(mRewriteLock);
    if (IsDisabled())
        return String();
    CriticalSectionLock lock(&mLock);
    // Mask and names are both compared lowercased.
    StringMask pattern(mask.AsLower());
    // A cursor cleared by ResetFindFile, by Shutdown or by a change to the archive it rested on
    // ends the enumeration with an empty name.
    while (mpCursorArchive) {
        if (mCursor == mpCursorArchive->mEntries.end()) {
            mpCursorArchive = mpCursorArchive->mpParent;
            if (mpCursorArchive)
                mCursor = mpCursorArchive->mEntries.begin();
            continue;
        }
        String name = String(mCursor->first).AsLower();
        ++mCursor;
        if (pattern == name)
            return name;
    }
    return String();
}

void WkArchive::ResetFindFile() { mpCursorArchive = nullptr; }

void WkArchive::GetResourceNames(Set<String>& names, const StringMask& mask)
{
    {
        ReadLock lookup(mRewriteLock);
        CriticalSectionLock lock(&mLock);
        for (const auto& entry : mEntries)
            if (mask == entry.first)
                names.insert(String(entry.first));
    }
    // This archive's locks are released before the parent is asked, so only one archive is locked
    // at a time.
    if (mpParent)
        mpParent->GetResourceNames(names, mask);
}

void WkArchive::GetResourceNames(Map<String, String>& names, const StringMask& mask)
{
    {
        ReadLock lookup(mRewriteLock);
        CriticalSectionLock lock(&mLock);
        String dirName = GetDirectoryName();
        for (const auto& entry : mEntries) {
            String name(entry.first);
            // A name already present keeps its value, so an archive's own entry wins over a
            // parent's entry of the same name.
            if (mask == name && names.find(name) == names.end())
                names[name] = dirName + name;
        }
    }
    if (mpParent)
        mpParent->GetResourceNames(names, mask);
}

Ptr<FileSys_Directory> WkArchive::FindResourceDirectory(const String& name)
{
    ReadLock lookup(mRewriteLock);
    if (IsDisabled() || !FindHolder(name.AsLower()))
        return nullptr;
    // Answers with this archive only while its file still validates.
    return (mpArchiveFile && mpArchiveFile->Validate()) ? this : nullptr;
}

bool WkArchive::CompleteFileName(String& name)
{
    {
        ReadLock lookup(mRewriteLock);
        if (IsDisabled())
            return false;
        // The name serves as a mask, and the first matching entry in map order replaces it.
        StringMask mask(name.AsLower());
        for (const auto& entry : mEntries) {
            if (mask == entry.first) {
                name = entry.first;
                return true;
            }
        }
    }
    return mpParent ? mpParent->CompleteFileName(name) : false;
}

// A compressed table: S bytes of raw deflate that inflate to exactly the table size.
bool WkArchive::InflateTable(char* out, int size, const char* stored, int storedSize)
{
    unsigned long length = static_cast<unsigned long>(size);
    int status =
        ZqZlibUncompress(reinterpret_cast<unsigned char*>(out), &length, reinterpret_cast<const unsigned char*>(stored),
                         static_cast<unsigned long>(storedSize));
    // Success needs status 0 and output of exactly the table size, so shorter output is refused.
    return status == 0 && length == static_cast<unsigned long>(size);
}

// The data stream ---------------------------------------------------------------

int WkArchive::Seek(int position, int origin, const char*)
{
    CriticalSectionLock lock(&mLock);
    return mBlockReader.Seek(position, origin);
}

// A compressed read takes the global lock in the reader; a plain one this archive's.
int WkArchive::Read(char* buffer, int count)
{
    if (IsCompressed())
        return mBlockReader.Read(buffer, count);
    CriticalSectionLock lock(&mLock);
    return mBlockReader.Read(buffer, count);
}

bool WkArchive::PrefetchRegion(int position, int length, int priority)
{
    CriticalSectionLock lock(&mLock);
    return mBlockReader.PrefetchRegion(position, length, priority);
}
