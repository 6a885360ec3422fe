/*
 * Presents a zip archive as a directory of read-only files through minizip, with every access to
 * the archive going through the wk_ file functions. InitZip scans the central directory once with
 * a handle of its own. For each entry it records the directory position and uncompressed size
 * under the lower-cased file name, and it also records the lower-cased folder paths. OpenFile
 * hands out a FileZip that borrows one of kReaderCount minizip handles, which are opened on first
 * use and kept until the directory is destroyed; FileZip's Close gives the handle back. Reads are
 * sequential, so a backward seek reopens the entry and reads forward.
 */
#include "resources/files/DirectoryZip.h"

#include <unzip.h>

#include <climits>

#include "resources/files/WkFileFuncs.h"

namespace {

// minizip reads the zip file through the file system.
voidpf ZCALLBACK wk_open_file_func(voidpf, const char* name, int mode)
{
    // Only the read flag is tested, so any other mode opens the file for writing.
    return wk_fopen(name, (mode & ZLIB_FILEFUNC_MODE_READ) ? "rb" : "wb");
}

uLong ZCALLBACK wk_read_file_func(voidpf, voidpf stream, void* buffer, uLong count)
{
    // The count is capped at INT_MAX to fit the int parameter, and any non-positive result is
    // passed on as 0.
    int n =
        wk_fread(buffer, count > INT_MAX ? INT_MAX : static_cast<int>(count), 1, static_cast<FileInterface*>(stream));
    return n > 0 ? static_cast<uLong>(n) : 0;
}

uLong ZCALLBACK wk_write_file_func(voidpf, voidpf stream, const void* data, uLong count)
{
    int n =
        wk_fwrite(data, count > INT_MAX ? INT_MAX : static_cast<int>(count), 1, static_cast<FileInterface*>(stream));
    return n > 0 ? static_cast<uLong>(n) : 0;
}

long ZCALLBACK wk_tell_file_func(voidpf, voidpf stream) { return wk_ftell(static_cast<FileInterface*>(stream)); }

long ZCALLBACK wk_seek_file_func(voidpf, voidpf stream, uLong offset, int origin)
{
    // Offsets that do not fit in an int are refused with -1.
    if (offset > INT_MAX)
        return -1;
    FileInterface* file = static_cast<FileInterface*>(stream);
    // A seek from the start to the position the file is already at succeeds without touching the
    // file.
    if (origin == ZLIB_FILEFUNC_SEEK_SET && static_cast<int>(offset) == wk_ftell(file))
        return 0;
    return wk_fseek(file, static_cast<int>(offset), origin);
}

int ZCALLBACK wk_close_file_func(voidpf, voidpf stream)
{
    // minizip reads 0 as a successful close.
    return wk_fclose(static_cast<FileInterface*>(stream)) ? 0 : -1;
}

// No error is ever reported here.
int ZCALLBACK wk_error_file_func(voidpf, voidpf) { return 0; }

// Each call yields an independent handle with its own position, so readers do not disturb one
// another.
unzFile OpenZip(const String& path)
{
    zlib_filefunc_def funcs = {wk_open_file_func, wk_read_file_func,  wk_write_file_func, wk_tell_file_func,
                               wk_seek_file_func, wk_close_file_func, wk_error_file_func, nullptr};
    return unzOpen2(path.c_str(), &funcs);
}

void ZipLine(const char* what, const String& name)
{
    // Logs the message followed by the name in double quotes.
    FileSysBase::ConsoleLine(0, "FileSystem", what + ("\"" + name + "\""));
}

}  // namespace

// DirectoryZip ---------------------------------------------------------------------

DirectoryZip::DirectoryZip() : mbCursorValid(false), mNesting(0)
{
    for (int i = 0; i < kReaderCount; ++i) {
        mhReaders[i] = nullptr;
        mbReaderInUse[i] = false;
    }
}

DirectoryZip::~DirectoryZip()
{
    // Zips found inside this one read through its readers: they go first.
    for (FileSys_Directory* sub : mSubDirectories)
        delete sub;
    mSubDirectories.clear();
    for (void*& reader : mhReaders) {
        if (reader)
            unzClose(reader);
        reader = nullptr;
    }
}

String DirectoryZip::GetZipPath()
{
    // InitZip stored the zip name with a backslash added, so dropping the last character gives the
    // path back.
    String name = GetDirectoryName();
    if (!name.empty())
        name.pop_back();  // the back slash
    return name;
}

bool DirectoryZip::InitZip(const String& zipName)
{
    SetDirectoryName(zipName + "\\");
    mEntries.clear();
    mFolders.clear();
    mbCursorValid = false;
    // Folder keys are prefixed with the zip's own path, while file keys are bare file names.
    String prefix = zipName.PathName();

    unzFile scan = OpenZip(zipName);
    if (!scan) {
        ZipLine("Unable to open zip file: ", zipName);
        return false;
    }

    // An empty zip has no first entry to go to.
    unz_global_info global;
    int err = unzGetGlobalInfo(scan, &global);
    if (err == UNZ_OK && global.number_entry == 0) {
        // Empty, or an end record that lost its count: either way nothing can be found here.
        ZipLine("Zip file lists no entries: ", zipName);
        // Setting end-of-list skips the scan loop, so InitZip returns true with no entries.
        err = UNZ_END_OF_LIST_OF_FILE;
    } else if (err == UNZ_OK) {
        err = unzGoToFirstFile(scan);
    }

    char entryName[1024];
    while (err == UNZ_OK) {
        unz_file_pos pos;
        unz_file_info info;
        err = unzGetFilePos(scan, &pos);
        if (err == UNZ_OK)
            err = unzGetCurrentFileInfo(scan, &info, entryName, sizeof(entryName) - 1, nullptr, 0, nullptr, 0);
        if (err != UNZ_OK)
            break;
        entryName[sizeof(entryName) - 1] = 0;

        // A name that did not fit gives an empty string, and the entry is skipped with a message.
        String entry(entryName, info.size_filename < sizeof(entryName) ? info.size_filename : 0);
        if (info.size_filename >= sizeof(entryName)) {
            ZipLine("Zip entry name too long, skipped, in ", zipName);
        } else if (entry.empty()) {
        } else if (info.flag & 1) {
            ZipLine("Encrypted zip entry skipped: ", entry);
        } else if (pos.pos_in_zip_directory > UINT32_MAX || pos.num_of_file > UINT32_MAX ||
                   info.uncompressed_size > INT_MAX) {
            // Positions and sizes are kept in 32 bits, and the size must also fit an int, so
            // larger entries are left out.
            ZipLine("Zip entry too large, skipped: ", entry);
        } else {
            String folder = String(prefix + entry.PathName()).AsLower();
            if (!folder.empty())
                mFolders.insert(folder);
            // The folder part is dropped, so entries with the same file name in different folders
            // share one key, and the later entry in the directory replaces the earlier.
            String key = entry.FileName().AsLower();
            if (!key.empty()) {  // a folder entry names no file
                zipFileInfo& z = mEntries[key];
                z.mPosInZipDirectory = static_cast<uint32_t>(pos.pos_in_zip_directory);
                z.mNumOfFile = static_cast<uint32_t>(pos.num_of_file);
                z.mUncompressedSize = static_cast<uint32_t>(info.uncompressed_size);
            }
        }
        err = unzGoToNextFile(scan);
    }
    unzClose(scan);

    // A scan ends cleanly only at end-of-list; any other error discards everything gathered.
    if (err != UNZ_END_OF_LIST_OF_FILE) {
        ZipLine("Corrupt zip file directory: ", zipName);
        mEntries.clear();
        mFolders.clear();
        return false;
    }
    return true;
}

Ptr<FileSys_Directory> DirectoryZip::FindDirectory(const String& path)
{
    // Folder paths are matched lower-cased, and the zip answers for every folder it holds.
    if (path.empty() || mFolders.find(path.AsLower()) == mFolders.end())
        return nullptr;
    return this;
}

Ptr<FileSys_Directory> DirectoryZip::FindResourceDirectory(const String& name)
{
    // Entries of this zip are searched before those of the zips nested in it.
    if (mEntries.find(name.AsLower()) != mEntries.end())
        return this;
    for (FileSys_Directory* sub : mSubDirectories)
        if (FileSys_Directory* found = sub->FindResourceDirectory(name))
            return found;
    return nullptr;
}

void* DirectoryZip::AcquireReader()
{
    // The first free slot is taken; its handle is opened on first use and then kept open for
    // reuse. With all kReaderCount slots busy, no further entry can be opened.
    for (int i = 0; i < kReaderCount; ++i) {
        if (mbReaderInUse[i])
            continue;
        if (!mhReaders[i]) {
            mhReaders[i] = OpenZip(GetZipPath());
            if (!mhReaders[i]) {
                ZipLine("Unable to open zip file: ", GetZipPath());
                return nullptr;
            }
        }
        mbReaderInUse[i] = true;
        return mhReaders[i];
    }
    ZipLine("Too many entries open in zip file: ", GetZipPath());
    return nullptr;
}

void DirectoryZip::ReleaseReader(void* reader)
{
    // A handle that is not in the pool changes nothing.
    for (int i = 0; i < kReaderCount; ++i)
        if (mhReaders[i] == reader)
            mbReaderInUse[i] = false;
}

FileInterface* DirectoryZip::OpenFile(const String& name, int mode)
{
    // Only reading is supported.
    if (mode != kFileModeRead)
        return nullptr;
    auto it = mEntries.find(name.AsLower());
    if (it == mEntries.end())
        return nullptr;
    void* reader = AcquireReader();
    if (!reader)
        return nullptr;
    FileZip* file = new FileZip();
    if (!file) {
        ZipLine("No memory to open zip entry: ", name);
        ReleaseReader(reader);
        return nullptr;
    }
    file->SetFilename(name);
    file->SetDirectory(this);
    // On failure, Init has already closed the entry and given the reader back, so the destructor's
    // Close finds nothing left to do.
    if (!file->Init(this, reader, it->second)) {
        delete file;
        return nullptr;
    }
    return file;
}

String DirectoryZip::FindFirst(const StringMask& mask)
{
    // Entries are visited in key order, so names come back lower-case and sorted.
    mCursor = mEntries.begin();
    mbCursorValid = true;
    return FindNext(mask);
}

String DirectoryZip::FindNext(const StringMask& mask)
{
    // Without a prior FindFirst, or after InitZip, there is no cursor, and the search answers an
    // empty string.
    if (!mbCursorValid)
        return String();
    // The mask is lower-cased to match the lower-cased keys.
    StringMask pattern(mask.AsLower());
    while (mCursor != mEntries.end()) {
        const String& key = (mCursor++)->first;
        if (pattern == key)
            return key;
    }
    return String();
}

void DirectoryZip::GetResourceNames(Set<String>& names, const StringMask& mask)
{
    for (const auto& entry : mEntries)
        if (mask == entry.first)
            names.insert(entry.first);
}

// FileZip --------------------------------------------------------------------------

FileZip::FileZip() : mSize(0), mhReader(nullptr), mPos(0), mpZip(nullptr), mbCutShort(false) {}

FileZip::~FileZip() { Close(); }

bool FileZip::Init(DirectoryZip* zip, void* reader, const DirectoryZip::zipFileInfo& info)
{
    mpZip = zip;
    mhReader = reader;
    mInfo = info;
    // The size comes from the catalogue, not from the data, and Read checks against it.
    mSize = static_cast<int>(info.mUncompressedSize);
    mPos = 0;
    mbCutShort = false;
    if (!OpenEntry()) {
        ZipLine("Unable to open zip entry: ", GetFilename());
        Close();
        return false;
    }
    // Flags are set only once the entry is open.
    mFlags |= kFileZip | kFileRead;
    return true;
}

bool FileZip::OpenEntry()
{
    unz_file_pos pos;
    pos.pos_in_zip_directory = mInfo.mPosInZipDirectory;
    pos.num_of_file = mInfo.mNumOfFile;
    // Reopening always starts the entry from its beginning.
    mPos = 0;
    return unzGoToFilePos(mhReader, &pos) == UNZ_OK && unzOpenCurrentFile(mhReader) == UNZ_OK;
}

bool FileZip::Close()
{
    // A second Close, or one after a failed reopen, does nothing and reports success.
    if (!mhReader)
        return true;
    int err = unzCloseCurrentFile(mhReader);
    // The reader is given back before any error is reported, so a failed file still frees its
    // slot.
    if (mpZip)
        mpZip->ReleaseReader(mhReader);
    mhReader = nullptr;
    if (err == UNZ_CRCERROR) {
        ZipLine("CRC error in zip entry: ", GetFilename());
        return false;
    }
    // Its checksum was never reached: the entry is damaged all the same.
    return !mbCutShort;
}

int FileZip::Read(char* buffer, int count)
{
    if (!mhReader || count <= 0)
        return 0;
    // n is the number of uncompressed bytes delivered, and 0 means the entry has ended.
    int n = unzReadCurrentFile(mhReader, buffer, static_cast<unsigned>(count));
    if (n < 0) {
        ZipLine("Unable to read zip entry: ", GetFilename());
        return 0;
    }
    mPos += n;
    // The data ended before the size the catalogue gives (the deflated stream is complete but
    // short, or the zip was cut): what came is delivered, and the entry counts as damaged.
    if (n < count && mPos < mSize && !mbCutShort) {
        mbCutShort = true;
        ZipLine("Zip entry ends before its size: ", GetFilename());
    }
    return n;
}

int FileZip::Seek(int offset, int origin)
{
    int64_t target;
    switch (origin) {
    case kSeekStart:
        target = offset;
        break;
    case kSeekCurrent:
        target = static_cast<int64_t>(mPos) + offset;
        break;
    case kSeekEnd:
        // From the end, the offset counts backwards: a size of 1000 with offset 100 gives 900.
        target = static_cast<int64_t>(mSize) - offset;
        break;
    default:
        return mPos;
    }
    if (target < 0)
        target = 0;
    // Targets are clamped to the range 0 to mSize, so an out-of-range seek lands at the nearest
    // end.
    if (target > mSize)
        target = mSize;
    if (!mhReader || target == mPos)
        return mPos;

    // Deflated data cannot be read backwards, so a backward seek reopens the entry at 0 and reads
    // forward.
    if (target < mPos) {
        unzCloseCurrentFile(mhReader);
        if (!OpenEntry()) {
            ZipLine("Unable to reopen zip entry: ", GetFilename());
            // The reader goes back to the pool and the file stays at 0 with no reader, so later
            // reads return 0.
            mpZip->ReleaseReader(mhReader);
            mhReader = nullptr;
            mPos = 0;
            return mPos;
        }
    }
    // Forward seeks read and discard up to 4 KiB at a time: going from 0 to 10000 takes reads of
    // 4096, 4096 and 1808 bytes.
    char skip[4096];
    while (mPos < target) {
        int want = target - mPos < static_cast<int64_t>(sizeof(skip)) ? static_cast<int>(target - mPos)
                                                                      : static_cast<int>(sizeof(skip));
        // If the data runs out first, the seek stops there and returns the position reached.
        if (Read(skip, want) <= 0)
            break;
    }
    return mPos;
}
