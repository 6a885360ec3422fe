// Rewriting a plain archive in place: the new data stream is assembled in "temp.data" of
// the tool home folder, then the archive file is written anew (header, table, stream)
// through a temporary file that replaces it only once complete.  A change that fails at
// any step leaves the archive, in memory and on disk, as it was.

#include <algorithm>
#include <climits>
#include <vector>

#include "core/debug/ConsoleBase.h"
#include "core/io/ZqZlib.h"
#include "core/memory/StdAllocator.h"
#include "core/thread/Thread.h"
#include "resources/archive/SymbolTable.h"
#include "resources/archive/WkArchive.h"
#include "resources/archive/WkArchive_File.h"
#include "resources/files/FileMemory.h"

int32_t WkArchive::smSaveGameSize = 3145728;

// One stretch of the old data stream that a change cuts out, with the file whose
// bytes take its place (none for a removal).
struct WkArchive::RewriteSpan {
    int32_t mOffset = 0;
    int32_t mSize = 0;
    String mName;    // the entry name, as stored
    String mSource;  // empty: the entry goes
    int32_t mNewOffset = 0;
    int32_t mNewSize = 0;
};

// A file that joins the archive: its source and the entry name it becomes.
struct WkArchive::AddedFile {
    String mSource;
    String mName;
};

namespace {

const char kTempDataName[] = "temp.data";
const char kUserArchiveName[] = "user.wkarch";
const int kBuildNumber = 0;
const int kMinCopyChunk = 65536;

void ArchiveLine(const String& path, const char* what)
{
    ConsoleBase::Log(0, "FileSystem") << "Archive \"" << path << "\": " << what << "\n";
}

bool PutWord(FileInterface* out, int32_t value)
{
    char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return out->Write(b, 4) == 4;
}

bool PutName(FileInterface* out, const String& name)
{
    String lower = name.AsLower();
    return PutWord(out, static_cast<int32_t>(lower.size())) &&
           out->Write(lower.data(), static_cast<int>(lower.size())) == static_cast<int>(lower.size());
}

bool CloseQuietly(FileInterface* file)
{
    if (!file)
        return false;
    if (FileSysBase::pgFileSys)
        return FileSysBase::pgFileSys->CloseFile(file);
    bool ok = file->Close();
    delete file;
    return ok;
}

// A file that goes into the archive, opened by its file name through the file system.
FileInterface* OpenSourceFile(const String& source)
{
    FileInterface* file = FileSysBase::pgFileSys->OpenFile(source.FileName(), kFileModeRead, kFilePlain);
    if (!file)
        ArchiveLine(source, "cannot be opened to go into the archive");
    return file;
}

}  // namespace

// The thread's temporary buffer taken whole when it is free, else a heap block of its
// free size; each copy moves at most that much at a time.
class WkArchive::CopyBuffer {
public:
    CopyBuffer() : mpData(nullptr), mSize(Thread::GetTempBufferSize()), mbLocked(false)
    {
        if (mSize > 0 && !Thread::IsTempBufferLocked())
            mpData = Thread::LockTempBuffer();
        mbLocked = mpData != nullptr;
        if (!mbLocked) {
            if (mSize < kMinCopyChunk)
                mSize = kMinCopyChunk;
            mpData = static_cast<char*>(MacHeap::Alloc(mSize));
        }
    }
    ~CopyBuffer()
    {
        if (mbLocked)
            Thread::ReleaseTempBuffer();
        else
            MacHeap::Free(mpData);
    }
    CopyBuffer(const CopyBuffer&) = delete;
    CopyBuffer& operator=(const CopyBuffer&) = delete;

    // Moves count bytes; false as soon as either side falls short.
    bool Copy(FileInterface* from, FileInterface* to, int64_t count, void (*progress)(float) = nullptr)
    {
        if (!mpData || count < 0)
            return false;
        int64_t total = count;
        while (count > 0) {
            int want = count < mSize ? static_cast<int>(count) : mSize;
            int got = from->Read(mpData, want);
            if (got <= 0 || got > want || to->Write(mpData, got) != got)
                return false;
            count -= got;
            if (progress)
                progress(1.0f - static_cast<float>(count) / static_cast<float>(total));
        }
        return true;
    }

    bool Zeros(FileInterface* to, int64_t count)
    {
        if (!mpData)
            return false;
        memset(mpData, 0, static_cast<size_t>(count < mSize ? count : mSize));
        while (count > 0) {
            int n = count < mSize ? static_cast<int>(count) : mSize;
            if (to->Write(mpData, n) != n)
                return false;
            count -= n;
        }
        return true;
    }

private:
    char* mpData;
    int mSize;
    bool mbLocked;
};

Ptr<FileInterface> OpenArchiveFile(const String& path, int mode, FileFlags)
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    FileSys_Directory* dir = fs ? (FileSys_Directory*)fs->FindDirectory(path.PathName()) : nullptr;
    if (!dir)
        return nullptr;
    FileInterface* file = dir->OpenFile(path.FileName(), mode);
    if (file)
        file->SetDirectory(dir);
    return file;
}

bool WkArchive::CanRewrite(const char* operation)
{
    if (!IsCompressed())
        return true;
    ConsoleBase::Log(0, "FileSystem") << operation << ": archive \"" << mName
                                      << "\" is compressed and cannot be rewritten\n";
    return false;
}

const char* WkArchive::AddName(const String& name)
{
    char* copy = static_cast<char*>(MacHeap::Alloc(static_cast<int>(name.size()) + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, name.c_str(), name.size() + 1);
    mAddedNames.insert(copy);
    return copy;
}

// Folders lose the game data prefix they were given when read, so they stay the same
// over any number of rewrites.
bool WkArchive::WriteTOCBody(FileInterface* out, bool plain)
{
    bool ok = PutWord(out, static_cast<int32_t>(mFolders.size()));
    for (const String& folder : mFolders) {
        bool prefixed = !mFolderPrefix.empty() && folder.StartsWith(mFolderPrefix);
        ok = ok && PutName(out, prefixed ? String(folder.substr(mFolderPrefix.size())) : folder);
    }
    ok = ok && PutWord(out, static_cast<int32_t>(mEntries.size()));
    int64_t end = 0;
    for (const auto& entry : mEntries) {
        ok = ok && PutName(out, String(entry.first)) && PutWord(out, 0) && PutWord(out, entry.second.mOffset) &&
             PutWord(out, entry.second.mSize);
        end = std::max(end, static_cast<int64_t>(entry.second.mOffset) + entry.second.mSize);
    }
    if (plain)
        mDataSize = static_cast<int32_t>(std::min<int64_t>(end, INT_MAX));
    return ok;
}

bool WkArchive::WriteTOC(Ptr<FileInterface> out)
{
    ChangeScope change(this);
    if (!out)
        return false;
    bool plain = !IsCompressed();

    // Counted first, so the table buffer is allocated once at its exact size.
    DummyFile counter;
    if (!WriteTOCBody(&counter, plain))
        return false;
    int tableSize = counter.Tell();
    char* table = static_cast<char*>(MacHeap::Alloc(tableSize > 0 ? tableSize : 1));
    if (!table) {
        ArchiveLine(mName, "no memory for the table");
        return false;
    }
    FileInterface_MemBuffer memory;
    memory.SetBuffer(table, tableSize, 0, true);
    bool ok = WriteTOCBody(&memory, plain) && memory.Tell() == tableSize;
    if (ok && mbCipher) {
        mCipher.Reset();
        mCipher.Encrypt(table, static_cast<unsigned>(tableSize - tableSize % 8));
    }

    ok = ok && PutWord(out, kVersion) && PutWord(out, mbCipher ? 1 : 0) && PutWord(out, mHeldWord1) &&
         PutWord(out, mCompressionMode) && PutWord(out, mBlockSizes.mSize);
    for (int i = 0; ok && i < mBlockSizes.mSize; ++i)
        ok = PutWord(out, mBlockSizes[i]);
    ok = ok && PutWord(out, mDataSize) && PutWord(out, kBuildNumber) && PutWord(out, mHeldWord2) &&
         PutWord(out, mbNoDebugStrings ? 1 : 0) && PutWord(out, mbNoBlocking ? 1 : 0) && PutWord(out, mBlockSizeKiB);
    if (ok) {
        char flag = mpSymbolTable ? 1 : 0;
        ok = out->Write(&flag, 1) == 1;
    }
    if (ok && mpSymbolTable) {
        unsigned size = mpSymbolTable->GetStreamSize();
        char* symbols = size < INT_MAX ? static_cast<char*>(MacHeap::Alloc(static_cast<int>(size))) : nullptr;
        ok = symbols && mpSymbolTable->Write(symbols, size) == size &&
             out->Write(symbols, static_cast<int>(size)) == static_cast<int>(size);
        MacHeap::Free(symbols);
    }
    ok = ok && PutWord(out, tableSize);
    if (ok && !plain) {
        int stored = 0;
        char* packed = DeflateTable(table, tableSize, stored);
        ok = packed && PutWord(out, stored) && out->Write(packed, stored) == stored;
        MacHeap::Free(packed);
    } else if (ok) {
        ok = out->Write(table, tableSize) == tableSize;
    }
    MacHeap::Free(table);
    if (!ok) {
        ArchiveLine(mName, "could not write the header and table");
        return false;
    }
    mDataStart = out->Tell();
    return true;
}

bool WkArchive::ComposeArchive(Ptr<FileInterface> data, void (*progress)(float))
{
    ChangeScope change(this);
    if (!data || !CanRewrite("ComposeArchive"))
        return false;
    int32_t oldStart = mDataStart;
    int32_t oldSize = mDataSize;

    CloseArchiveFile();
    Ptr<FileInterface> out = OpenArchiveFile(mName, kFileModeWrite, GetFileType());
    bool ok = out != nullptr;
    if (!ok)
        ArchiveLine(mName, "cannot be opened for writing");
    if (ok) {
        mDataSize = data->FileSize();
        ok = WriteTOC(out);
    }
    if (ok) {
        CopyBuffer buffer;
        ok = buffer.Copy(data, out, mDataSize, progress);
        if (!ok)
            ArchiveLine(mName, "could not copy the data stream");
        if (ok && mName.FileName() == kUserArchiveName && smSaveGameSize > 0) {
            out->Flush();
            out->Seek(0, kSeekEnd);
            int64_t shortfall = static_cast<int64_t>(smSaveGameSize) - out->FileSize();
            if (shortfall > 0)
                ok = buffer.Zeros(out, shortfall);
            else if (shortfall < 0)
                ConsoleBase::Log(0) << "******** Archive is bigger than pad size!"
                                    << "\n";
        }
    }
    // The finished file replaces the old one only when it closes cleanly.
    if (out)
        ok = CloseQuietly(out) && ok;
    if (!ok) {
        mDataStart = oldStart;
        mDataSize = oldSize;
    }
    // The entries describe whichever file is now in place.
    mpArchiveFile = OpenArchiveFile(mName, kFileModeRead, GetFileType());
    if (!mpArchiveFile)
        ArchiveLine(mName, "cannot be opened again");
    SetUpBlockReader();
    return ok;
}

bool WkArchive::ReplaceFiles(Map<String, String> files)
{
    ChangeScope change(this);
    if (!CanRewrite("ReplaceFiles"))
        return false;
    std::vector<RewriteSpan, StdAllocator<RewriteSpan>> spans;
    std::vector<AddedFile, StdAllocator<AddedFile>> added;
    Set<String> seen;
    for (const auto& request : files) {
        // Entries are file names: a folder part in the request names no entry.
        String name = request.second.FileName().AsLower();
        if (name.empty()) {
            ArchiveLine(mName, "an entry name is empty; nothing changed");
            return false;
        }
        if (!seen.insert(name).second)
            continue;  // the first source for a name wins
        auto range = mEntries.equal_range(name.c_str());
        if (range.first == range.second) {
            added.push_back(AddedFile{request.first, name});
            continue;
        }
        // Every copy of the name gets the new bytes.
        for (auto it = range.first; it != range.second; ++it) {
            RewriteSpan span;
            span.mOffset = it->second.mOffset;
            span.mSize = it->second.mSize;
            span.mName = name;
            span.mSource = request.first;
            spans.push_back(span);
        }
    }
    return Rewrite(spans.data(), static_cast<int>(spans.size()), added.data(), static_cast<int>(added.size()));
}

bool WkArchive::RemoveFile(const String& name)
{
    ChangeScope change(this);
    auto range = mEntries.equal_range(name.c_str());
    if (range.first == range.second)
        return false;
    if (!CanRewrite("RemoveFile"))
        return false;
    // Only the first entry of the name goes; later ones of the same name stay.
    RewriteSpan span;
    span.mOffset = range.first->second.mOffset;
    span.mSize = range.first->second.mSize;
    span.mName = name;
    return Rewrite(&span, 1, nullptr, 0);
}

// A change cuts spans out of the data stream and puts files in their place: the new stream
// is assembled in "temp.data", the entries follow their bytes, added files go at its end,
// and the archive is written anew from it. Any failure puts the table back as it was.
bool WkArchive::Rewrite(RewriteSpan* spans, int spanCount, const AddedFile* added, int addedCount)
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    FileSys_Directory* tool = fs ? (FileSys_Directory*)fs->GetHomeDir(FileSysBase::kHomeTool) : nullptr;
    if (!tool) {
        ArchiveLine(mName, "no tool folder to hold \"temp.data\"; nothing changed");
        return false;
    }
    if (!mpArchiveFile) {
        ArchiveLine(mName, "is not open; nothing changed");
        return false;
    }
    spanCount = SortRewriteSpans(spans, spanCount);
    int64_t streamEnd = 0;
    if (!CheckRewriteSpans(spans, spanCount, streamEnd))
        return false;

    EndEnumerationsHere();
    FileMap savedEntries(mEntries);
    int32_t savedSize = mDataSize;
    int32_t savedStart = mDataStart;
    Disable(true, true, String());

    FileInterface* temp = tool->OpenFile(String(kTempDataName), kFileModeWrite);
    if (!temp) {
        ArchiveLine(mName, "\"temp.data\" cannot be created; nothing changed");
        Disable(false, true, String());
        return false;
    }
    temp->SetDirectory(tool);
    bool ok = true;
    {
        // Released before the archive is composed, which takes a buffer of its own.
        CopyBuffer buffer;
        ok = AssembleDataStream(temp, buffer, spans, spanCount, streamEnd);
        ok = ok && MoveEntries(spans, spanCount);
        ok = ok && AppendAddedFiles(temp, buffer, added, addedCount);
    }
    ok = CloseQuietly(temp) && ok;
    ok = ok && ComposeFromTempData(tool);
    if (ok) {
        MoveOpenFiles(spans, spanCount);
    } else {
        mEntries = savedEntries;
        mDataSize = savedSize;
        mDataStart = savedStart;
    }
    Disable(false, true, String());
    return ok;
}

// Spans in stream order; copies of one entry at one place count once. Returns how many remain.
int WkArchive::SortRewriteSpans(RewriteSpan* spans, int spanCount)
{
    std::sort(spans, spans + spanCount, [](const RewriteSpan& a, const RewriteSpan& b) {
        return a.mOffset != b.mOffset ? a.mOffset < b.mOffset : a.mSize < b.mSize;
    });
    int count = 0;
    for (int i = 0; i < spanCount; ++i) {
        if (count > 0 && spans[i].mOffset == spans[count - 1].mOffset && spans[i].mSize == spans[count - 1].mSize &&
            spans[i].mName == spans[count - 1].mName)
            continue;
        spans[count++] = spans[i];
    }
    return count;
}

WkArchive::RewriteSpan* WkArchive::FindRewriteSpan(RewriteSpan* spans, int spanCount, const char* name,
                                                   const FileInfo& info)
{
    for (int i = 0; i < spanCount; ++i)
        if (spans[i].mOffset == info.mOffset && spans[i].mSize == info.mSize && spans[i].mName == name)
            return &spans[i];
    return nullptr;
}

// Bytes shared by two entries cannot be changed for one of them alone. Also finds where the
// data stream ends.
bool WkArchive::CheckRewriteSpans(RewriteSpan* spans, int spanCount, int64_t& streamEnd)
{
    for (int i = 1; i < spanCount; ++i) {
        if (spans[i].mOffset < static_cast<int64_t>(spans[i - 1].mOffset) + spans[i - 1].mSize) {
            ArchiveLine(mName, "entries share bytes; nothing changed");
            return false;
        }
    }
    streamEnd = 0;
    for (const auto& entry : mEntries) {
        const FileInfo& e = entry.second;
        streamEnd = std::max(streamEnd, static_cast<int64_t>(e.mOffset) + e.mSize);
        if (e.mSize == 0 || FindRewriteSpan(spans, spanCount, entry.first, e))
            continue;
        for (int i = 0; i < spanCount; ++i) {
            if (spans[i].mSize > 0 && e.mOffset < static_cast<int64_t>(spans[i].mOffset) + spans[i].mSize &&
                spans[i].mOffset < static_cast<int64_t>(e.mOffset) + e.mSize) {
                ArchiveLine(mName, "entries share bytes; nothing changed");
                return false;
            }
        }
    }
    return true;
}

// The old stream up to streamEnd with each span's bytes swapped for its source's (or left
// out); each span learns where its new bytes lie.
bool WkArchive::AssembleDataStream(FileInterface* temp, CopyBuffer& buffer, RewriteSpan* spans, int spanCount,
                                   int64_t streamEnd)
{
    bool ok = true;
    int64_t copied = 0;
    for (int i = 0; ok && i < spanCount; ++i) {
        RewriteSpan& span = spans[i];
        mpArchiveFile->Seek(mDataStart + static_cast<int>(copied), kSeekStart);
        ok = buffer.Copy(mpArchiveFile, temp, span.mOffset - copied);
        span.mNewOffset = temp->Tell();
        span.mNewSize = 0;
        if (ok && !span.mSource.empty()) {
            FileInterface* source = OpenSourceFile(span.mSource);
            ok = source && (span.mNewSize = source->FileSize()) >= 0 && buffer.Copy(source, temp, span.mNewSize);
            CloseQuietly(source);
        }
        copied = static_cast<int64_t>(span.mOffset) + span.mSize;
    }
    if (ok) {
        mpArchiveFile->Seek(mDataStart + static_cast<int>(copied), kSeekStart);
        ok = buffer.Copy(mpArchiveFile, temp, streamEnd - copied);
    }
    if (!ok)
        ArchiveLine(mName, "could not assemble the new data stream");
    return ok;
}

// Each entry moves by the growth of the spans that ended before it; a span's own entries take
// its new place, or go when it had no source.
bool WkArchive::MoveEntries(RewriteSpan* spans, int spanCount)
{
    bool ok = true;
    for (auto it = mEntries.begin(); ok && it != mEntries.end();) {
        FileInfo& e = it->second;
        if (RewriteSpan* span = FindRewriteSpan(spans, spanCount, it->first, e)) {
            if (span->mSource.empty()) {
                it = mEntries.erase(it);
                continue;
            }
            e.mOffset = span->mNewOffset;
            e.mSize = span->mNewSize;
        } else {
            int64_t moved = e.mOffset;
            for (int i = 0; i < spanCount && static_cast<int64_t>(spans[i].mOffset) + spans[i].mSize <= e.mOffset; ++i)
                moved += static_cast<int64_t>(spans[i].mNewSize) - spans[i].mSize;
            ok = moved <= INT_MAX - static_cast<int64_t>(e.mSize);
            e.mOffset = static_cast<int32_t>(moved);
        }
        ++it;
    }
    return ok;
}

// Files still open move with their entries (the same rule as MoveEntries); the bytes of a
// replaced or removed entry are gone, and its files read nothing more.
void WkArchive::MoveOpenFiles(const RewriteSpan* spans, int spanCount)
{
    for (WkArchive_File* file : mOpenFiles) {
        if (file->mbEntryGone)
            continue;
        int64_t moved = file->mOffset;
        for (int i = 0; i < spanCount; ++i) {
            const RewriteSpan& span = spans[i];
            if (span.mOffset == file->mOffset && span.mSize == file->mSize && span.mSize > 0) {
                file->mbEntryGone = true;
                ConsoleBase::Log(1, "FileSystem") << "Archive \"" << mName << "\": \"" << file->GetFilename()
                                                  << "\" changed while it was open; it reads nothing more\n";
                break;
            }
            if (static_cast<int64_t>(span.mOffset) + span.mSize <= file->mOffset)
                moved += static_cast<int64_t>(span.mNewSize) - span.mSize;
        }
        if (!file->mbEntryGone)
            file->mOffset = static_cast<int32_t>(moved);
    }
}

// New entries, their bytes appended to the stream in the order given.
bool WkArchive::AppendAddedFiles(FileInterface* temp, CopyBuffer& buffer, const AddedFile* added, int addedCount)
{
    bool ok = true;
    for (int i = 0; ok && i < addedCount; ++i) {
        FileInterface* source = OpenSourceFile(added[i].mSource);
        FileInfo info;
        info.mOffset = temp->Tell();
        info.mSize = source ? source->FileSize() : 0;
        const char* name = source ? AddName(added[i].mName) : nullptr;
        ok = name && buffer.Copy(source, temp, info.mSize);
        if (ok)
            mEntries.insert(FileMap::value_type(name, info));
        CloseQuietly(source);
    }
    return ok;
}

// The archive written anew around the finished "temp.data".
bool WkArchive::ComposeFromTempData(FileSys_Directory* tool)
{
    FileInterface* temp = tool->OpenFile(String(kTempDataName), kFileModeRead);
    if (temp)
        temp->SetDirectory(tool);
    bool ok = temp && ComposeArchive(temp, nullptr);
    CloseQuietly(temp);
    return ok;
}

// The table as raw deflate at the highest level, in a heap block with room for any input
// (deflate adds at most 5 bytes per 16 KiB stored, plus a few).
char* WkArchive::DeflateTable(const char* table, int size, int& storedSize)
{
    int64_t room = static_cast<int64_t>(size) + size / 8 + 64;
    char* packed = room < INT_MAX ? static_cast<char*>(MacHeap::Alloc(static_cast<int>(room))) : nullptr;
    unsigned long length = static_cast<unsigned long>(room);
    if (!packed ||
        ZqZlibCompress(reinterpret_cast<unsigned char*>(packed), &length, reinterpret_cast<const unsigned char*>(table),
                       static_cast<unsigned long>(size), 9) != 0) {
        MacHeap::Free(packed);
        return nullptr;
    }
    storedSize = static_cast<int>(length);
    return packed;
}
