/*
 * Reads and writes meta stream files: a plain four-byte magic, a class version table, then the
 * serialized body. Reading pulls the file into mIoBuffer one stretch at a time; for scrambled
 * files it decodes whole cipher blocks in place as each stretch arrives. Writing gathers the body
 * in a memory file through the same buffer. CloseWrite then writes the magic, the version table
 * and the body to the real file, or to a target given to OpenWriteInto, encoding blocks on the way
 * and adding an optional trailer. Length blocks on mBlockStack bound reads, and every count or
 * length taken from a file is checked against the bytes left before memory is spent.
 */
#include "meta/stream/MetaStream.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>

#include "core/debug/ConsoleBase.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/stream/SerializedVersionInfo.h"
#include "resources/archive/Blowfish.h"
#include "resources/cache/CacheServices.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileInterface.h"
#include "resources/files/FileMemory.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"

// Numbers, the magic included, go between memory and file as raw bytes, so only a little-endian
// host matches the file's byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "streams hold numbers in the processor's order, defined as little-endian");

namespace {

const int kGameHome = 2;
// Strings are read in slices of this many bytes.
const uint32_t kTextChunk = 65536;
const FileFlags kPlainFile = FileFlags(1);

bool RenderDeviceIsUp() { return CacheRenderServices::Get().IsRenderDeviceInitialized(); }

}  // namespace

MetaStream::MetaStream()
    : mpFile(nullptr), mMode(eMetaStream_Read), mErrorFlags(0), mbScrambled(false), mpCipher(nullptr),
      mLayout(MetaStreamScrambler::kLayoutVersion3), mDataStart(0), mStreamEnd(INT_MAX), mbEncryptWrites(false),
      mbWriteFailed(false), mbReportedBad(false), mbFileBlocking(true), mbReportProgress(true), mpWriteTarget(nullptr),
      mpTrailerWriter(nullptr), mpTrailerContext(nullptr), mIoStart(0), mIoFill(0), mIoPos(0), mbIoDirty(false),
      mLastVersionIndex(0), mVersionSlots{}
{
    mBlockStack.Resize(64);
}

MetaStream::~MetaStream()
{
    // Close runs first because a stream still open for writing writes its whole file there, and
    // that uses the cipher deleted next.
    Close();
    delete mpCipher;
}

// --- opening and closing ------------------------------------------------------

bool MetaStream::Open(const String& name, MetaOpenMode mode, int offset, bool)
{
    // A reused stream starts with an empty table. Stale entries in mVersionSlots do no harm,
    // because FindStreamVersion checks each slot's index and hash before trusting it.
    mVersionInfo.Clear();
    mLastVersionIndex = 0;
    mMode = mode;
    mFileName = name.FileName();
    FileSysBase* fs = FileSysBase::pgFileSys;

    // Nothing on disk is touched here; the checks only make sure that the folder exists and record
    // it for CloseWrite.
    if (mode == eMetaStream_Write) {
        if (!fs)
            return false;
        // The file goes into the folder its name gives, or nowhere: never somewhere else (a save
        // game in the game data would be lost). A bare name goes into the game home.
        String path = name.PathName();
        if (path.empty() && !fs->GoHome(kGameHome)) {
            ConsoleBase::Log(0) << "Won't write \"" << mFileName << "\": there is no game data folder.\n";
            return false;
        }
        if (!path.empty() && !fs->ChangeDir(path)) {
            ConsoleBase::Log(0) << "Won't write to \"" << path << "\": the file system has no such folder.\n";
            return false;
        }
        mFullName = fs->GetWorkingDirectory() + mFileName;
        mbScrambled = true;
        mLayout = MetaStreamScrambler::kLayoutVersion3;
        String fullPath = mFullName.PathName();
        if (!fs->ChangeDir(fullPath)) {
            ConsoleBase::Log(0) << "Open"
                                << ": Unable to find directory \"" << fullPath << "\"\n";
            return false;
        }
        mFolderName = fs->GetWorkingDirectory();
        // The body gathers in memory, and the real file is opened only in CloseWrite, so a stream
        // that goes bad never truncates an existing file.
        mpFile = new FileMemory();
        mbReportProgress = RenderDeviceIsUp();
        mIoStart = mIoFill = mIoPos = 0;
        mbIoDirty = false;
        return true;
    }

    // Only the file-name part of the given name is looked up, relative to the file system's
    // current directory.
    mpFile = fs ? fs->OpenFile(mFileName, 2, kPlainFile) : nullptr;
    if (!mpFile) {
        ConsoleBase::Log(0) << "Open"
                            << ": Unable to open \"" << mFileName << "\".\n";
        return false;
    }
    mFullName = fs->GetWorkingDirectory() + mFileName;
    // An offset lets the stream begin inside a larger file. The magic is read from there, and
    // mDataStart is taken after it.
    if (offset > 0)
        mpFile->Seek(offset, 0);
    mbIoDirty = false;

    // The magic is always plain, and read past the scrambler.
    uint32_t magic = 0;
    // A short read sets magic to 0 rather than keeping a partly filled word.
    if (mpFile->Read(reinterpret_cast<char*>(&magic), 4) != 4)
        magic = 0;
    int version = 0;
    // The magic fixes the table format (version 3 stores a 64-bit type hash per entry, earlier
    // versions a class name) and, for scrambled files, the block layout that the cipher uses.
    switch (magic) {
    case kMagicVersion1:
        version = 1;
        break;
    case kMagicVersion3:
        version = 3;
        break;
    case kMagicVersion1Scrambled:
        version = 1;
        mbScrambled = true;
        mLayout = MetaStreamScrambler::kLayoutVersion1;
        break;
    case kMagicVersion2ScrambledA:
    case kMagicVersion2ScrambledB:
    case kMagicVersion2ScrambledC:
        version = 2;
        mbScrambled = true;
        mLayout = MetaStreamScrambler::kLayoutVersion2;
        break;
    case kMagicVersion3Scrambled:
        version = 3;
        mbScrambled = true;
        mLayout = MetaStreamScrambler::kLayoutVersion3;
        break;
    default:
        ConsoleBase::Log(0, "FileSystem") << "Open"
                                          << ": \"" << mFullName << "\" is not a meta stream file.\n";
        Close();
        mErrorFlags |= kErrorBad;
        return false;
    }

    mbFileBlocking = mpFile->HasBlocking();
    mbReportProgress = RenderDeviceIsUp();
    mDataStart = mpFile->Tell();
    int size = mpFile->FileSize();
    // A file that cannot tell its size (a memory window answers 0) is bounded by its reads only.
    mStreamEnd = size >= mDataStart ? size : INT_MAX;
    // ResetScrambler zeroes the buffer positions, then ResetReadBuffer puts mIoStart at the file
    // position, which equals mDataStart. FillReadBuffer's block numbers therefore start at 0.
    if (mbScrambled)
        ResetScrambler();
    ResetReadBuffer();
    return ReadVersionTable(version);
}

bool MetaStream::ReadVersionTable(int version)
{
    int count = 0;
    serialize_int(count);
    // The unsigned compare rejects negative counts too: -1 becomes 4294967295.
    if ((unsigned)count > (unsigned)kMaxVersionEntries) {
        MarkBad("its class version table has a count outside 0 to 1000");
        return false;
    }
    if (count == 0)
        return !IsBad();
    // Each entry takes at least 12 bytes in version 3 (hash and version word) and 8 otherwise. For
    // example, 100 version-3 entries need 1200 bytes left, or the stream is marked bad before the
    // table grows.
    if (!CheckElementCount(count, version == 3 ? 12 : 8))
        return false;
    if (count > mVersionInfo.mCapacity)
        mVersionInfo.Resize(count - mVersionInfo.mCapacity);
    for (int i = 0; i < count && !IsBad(); ++i) {
        MetaVersionInfo* entry = mVersionInfo.Push_Back(MetaVersionInfo{0, 0});
        if (!entry) {
            MarkBad("no memory for the class version table");
            break;
        }
        // An older entry's class name is tried as written, then as an internal type name, then
        // with substituted names. A name that is still unknown gets the hash of its last spelling,
        // so the table keeps the file's entry count.
        if (version == 3) {
            serialize_uint64(entry->mTypeSymbolCrc);
        } else {
            String className;
            serialize_String(className);
            const MetaClassDescription* found = MetaClassDescription::FindMetaClassDescription(Symbol(className));
            if (!found) {
                MetaClassDescription::MakeInternalTypeName(className);
                found = MetaClassDescription::FindMetaClassDescription(Symbol(className));
            }
            if (!found) {
                className = MetaClassDescription::SubstituteClassNames(className);
                found = MetaClassDescription::FindMetaClassDescription(Symbol(className));
            }
            if (found) {
                entry->mTypeSymbolCrc = found->mNameHash;
            } else {
                ConsoleBase::Log(2) << "Warning! Didn't find meta class desription for \"" << className << "\"\n";
                entry->mTypeSymbolCrc = Symbol(className).mCrc64;
            }
        }
        serialize_uint32(entry->mVersionCrc);
    }
    return !IsBad();
}

// Writes into a caller's open file at its current position. CloseWrite measures the trailer length
// from there and leaves that file open.
bool MetaStream::OpenWriteInto(FileInterface* file, const String& name)
{
    if (!file)
        return false;
    mVersionInfo.Clear();
    mLastVersionIndex = 0;
    mMode = eMetaStream_Write;
    mFileName = name.FileName();
    mFullName = name;
    mbScrambled = true;
    mLayout = MetaStreamScrambler::kLayoutVersion3;
    mpWriteTarget = file;
    mpFile = new FileMemory();
    mbReportProgress = RenderDeviceIsUp();
    mIoStart = mIoFill = mIoPos = 0;
    mbIoDirty = false;
    return true;
}

bool MetaStream::Close()
{
    if (!mpFile)
        return true;
    if (mMode == eMetaStream_Write)
        return CloseWrite();
    // The file goes back to the file system that opened it; without one, the stream closes and
    // deletes it itself.
    FileInterface* file = mpFile;
    mpFile = nullptr;
    if (FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->CloseFile(file);
    else {
        file->Close();
        delete file;
    }
    mBlockStack.Clear();
    return true;
}

bool MetaStream::CloseWrite()
{
    // Bytes still held in mIoBuffer would be lost if the body were taken before this flush.
    FlushWrites();
    FileInterface* body = mpFile;
    mpFile = nullptr;
    mBlockStack.Clear();
    // Something could not be written: the old file is better than a damaged one.
    if (IsBad()) {
        body->Close();
        delete body;
        return false;
    }
    FileSysBase* fs = FileSysBase::pgFileSys;
    const int bodySize = body->FileSize();
    // The body is read back from its first byte into the output below.
    body->Seek(0, 0);

    FileInterface* target = mpWriteTarget;
    mpWriteTarget = nullptr;
    // The folder recorded at Open is looked up only when there is no caller's target.
    Ptr<FileSys_Directory> dir = !target && fs ? fs->FindDirectory(mFolderName) : Ptr<FileSys_Directory>();
    FileInterface* out = target;
    // The trailer writer gets the bytes this stream added: a target at 100 that ends at 5100 gives
    // 5000. A file opened here starts at 0.
    const int streamStart = target ? target->Tell() : 0;
    if (!target && dir && !dir->IsDisabled()) {
        fs->ChangeDir(dir);
        errno = 0;
        out = dir->OpenFile(mFileName, 1);
        if (out) {
            out->SetDirectory(dir);  // closed through the directory that made it
        } else {
            // A file that cannot be made leaves the system's reason, when there is one.
            const int reason = errno;
            ConsoleBase::Log(0, "FileSystem") << "Close"
                                              << ": Unable to open for writing \"" << mFileName << "\""
                                              << (reason ? ": " : "") << (reason ? strerror(reason) : "") << ".\n";
        }
    }
    if (!out) {
        body->Close();
        delete body;
        return false;
    }

    mpFile = out;
    mbWriteFailed = false;
    // The magic goes straight to the file, unscrambled, before the cipher is reset, matching Open,
    // which reads it raw.
    uint32_t magic = mbScrambled ? kMagicVersion3Scrambled : kMagicVersion3;
    if (out->Write(reinterpret_cast<const char*>(&magic), 4) != 4)
        mbWriteFailed = true;
    // This also zeroes mIoStart, which counts cipher blocks rather than bytes while encoding, so
    // block numbers start right after the magic, as the reader's do.
    ResetScrambler();

    // From here, every serialize call goes through WriteScrambled, so the version table is encoded
    // together with the body.
    mbEncryptWrites = true;
    int count = mVersionInfo.mSize;
    serialize_int(count);
    for (int i = 0; i < count; ++i) {
        serialize_uint64(mVersionInfo[i].mTypeSymbolCrc);
        serialize_uint32(mVersionInfo[i].mVersionCrc);
    }
    // The body goes straight from the memory file into the buffer, whole blocks at a time.
    for (int done = 0; done < bodySize;) {
        int want = kIoBufferSize - mIoFill;
        if (want > bodySize - done)
            want = bodySize - done;
        // A read of nothing ends the loop and marks the write failed instead of spinning on a
        // short memory file.
        int got = body->Read(mIoBuffer + mIoFill, want);
        if (got <= 0) {
            mbWriteFailed = true;
            break;
        }
        mIoFill += got;
        done += got;
        if (mIoFill == kIoBufferSize)
            PassScrambledBlocks(false);
    }
    // A partial last block is stored as it is.
    PassScrambledBlocks(true);
    mbEncryptWrites = false;
    // The trailer is written only when everything before it went out, and it runs once: the writer
    // is cleared after.
    if (mpTrailerWriter && !mbWriteFailed && !mpTrailerWriter(out, out->Tell() - streamStart, mpTrailerContext))
        mbWriteFailed = true;
    mpTrailerWriter = nullptr;

    body->Close();
    delete body;
    mpFile = nullptr;
    // A caller's target stays open; only the write status is reported.
    if (target)
        return !mbWriteFailed;
    errno = 0;
    const bool closed = fs->CloseFile(out);
    if (mbWriteFailed || !closed) {
        // The file's Close leaves the system's reason, when there is one.
        const int reason = errno;
        ConsoleBase::Log(0, "FileSystem") << "Close"
                                          << ": Unable to write \"" << mFileName << "\"" << (reason ? ": " : "")
                                          << (reason ? strerror(reason) : "") << ".\n";
    }
    return closed && !mbWriteFailed;
}

// --- raw data -------------------------------------------------------------------

void MetaStream::ResetScrambler()
{
    // The cipher is made once per stream and reused; Reset rewinds its state for each new stream.
    if (!mpCipher)
        mpCipher = new Blowfish;
    mpCipher->Reset();
    mIoStart = mIoFill = mIoPos = 0;
}

void MetaStream::ResetReadBuffer()
{
    mIoStart = mpFile ? mpFile->Tell() : 0;
    mIoFill = mIoPos = 0;
}

// The next stretch of the file after the one held. A scrambled stream decodes the whole blocks
// it got in place; only a short tail at the end of the file stays as it is.
bool MetaStream::FillReadBuffer()
{
    // Adding the last fill keeps mIoStart equal to the file offset of mIoBuffer[0].
    mIoStart += mIoFill;
    mIoFill = mIoPos = 0;
    // Reads repeat until the buffer is full or the file gives nothing. A short read in the middle
    // of the file would otherwise cut a block, and that block would stay undecoded.
    while (mIoFill < kIoBufferSize) {
        const int got = mpFile->Read(mIoBuffer + mIoFill, kIoBufferSize - mIoFill);
        if (got <= 0)
            break;
        mIoFill += got;
    }
    if (mbScrambled && mIoFill > 0) {
        const int blockSize = mLayout.mBlockSize;
        // The block number counts from mDataStart: if the block size were 64, a stretch starting
        // 128 bytes past mDataStart would begin at block 2. Only whole blocks are decoded; a tail
        // shorter than a block stays as it is.
        MetaStreamScrambler::DecodeBlocks(*mpCipher, mLayout, (mIoStart - mDataStart) / blockSize, mIoBuffer,
                                          mIoFill / blockSize);
    }
    return mIoFill > 0;
}

int MetaStream::ReadData(char* dst, int len)
{
    if (len <= 0 || !mpFile)
        return 0;
    int done = 0;
    while (done < len) {
        // The buffer is refilled only when it is used up; an empty refill means the end of the
        // file.
        if (mIoPos >= mIoFill && !FillReadBuffer())
            break;
        int take = mIoFill - mIoPos;
        if (take > len - done)
            take = len - done;
        memcpy(dst + done, mIoBuffer + mIoPos, size_t(take));
        mIoPos += take;
        done += take;
    }
    if (done < len)
        MarkBad("read past the end");
    return done;
}

// Writing the body: the buffered stretch goes to the memory file, and a new, empty stretch
// begins at the stream's position.
void MetaStream::FlushWrites()
{
    if (!mpFile)
        return;
    // Only a dirty stretch is written. The seek is needed because the memory file's position may
    // have moved since the stretch began.
    if (mbIoDirty && mIoFill > 0) {
        mpFile->Seek(mIoStart, 0);
        if (mpFile->Write(mIoBuffer, mIoFill) != mIoFill)
            mbWriteFailed = true;
    }
    mbIoDirty = false;
    // The next stretch starts at the stream's position, not at the end of the fill. With a fill of
    // 100 and a position of 40 after a seek back, all 100 bytes are written, and the next writes
    // land at start+40.
    mIoStart += mIoPos;
    mIoFill = mIoPos = 0;
    mpFile->Seek(mIoStart, 0);
}

void MetaStream::WriteBuffered(const char* src, int len)
{
    // After the flush, the buffer is empty: data up to the buffer size is copied in, and anything
    // larger goes straight to the file.
    if (mIoPos + len > kIoBufferSize) {
        FlushWrites();
        if (len > kIoBufferSize) {
            if (mpFile->Write(src, len) != len)
                mbWriteFailed = true;
            mIoStart += len;
            return;
        }
    }
    memcpy(mIoBuffer + mIoPos, src, size_t(len));
    mIoPos += len;
    // mIoFill marks the furthest byte written, so a seek back followed by a shorter write keeps
    // the later bytes.
    if (mIoPos > mIoFill)
        mIoFill = mIoPos;
    mbIoDirty = true;
}

// Writing the file at Close: whole blocks are encoded in place and written in one piece; the
// final pass writes a short tail as it is. A stream whose writer cleared mbScrambled after Open
// (one followed by bytes of another kind, which a reader would take for scrambled blocks) is
// passed on plain.
void MetaStream::PassScrambledBlocks(bool final)
{
    const int blockSize = mLayout.mBlockSize;
    // For example, a fill of 1000 with 64-byte blocks encodes 960 bytes. A non-final pass leaves
    // the last 40 at the front of the buffer for the next pass.
    const int whole = mIoFill - mIoFill % blockSize;
    if (mbScrambled)
        MetaStreamScrambler::EncodeBlocks(*mpCipher, mLayout, mIoStart, mIoBuffer, whole / blockSize);
    const int pass = final ? mIoFill : whole;
    if (pass > 0 && mpFile->Write(mIoBuffer, pass) != pass)
        mbWriteFailed = true;
    // mIoStart advances by blocks here, giving the next EncodeBlocks call its block number.
    mIoStart += whole / blockSize;
    memmove(mIoBuffer, mIoBuffer + pass, size_t(mIoFill - pass));
    mIoFill -= pass;
}

void MetaStream::WriteScrambled(const char* src, int len)
{
    while (len > 0) {
        int take = kIoBufferSize - mIoFill;
        if (take > len)
            take = len;
        memcpy(mIoBuffer + mIoFill, src, size_t(take));
        mIoFill += take;
        src += take;
        len -= take;
        if (mIoFill == kIoBufferSize)
            PassScrambledBlocks(false);
    }
}

int MetaStream::WriteData(const char* src, int len)
{
    if (len <= 0 || !mpFile)
        return 0;
    // Data is encoded while CloseWrite writes the file, buffered into the memory body in write
    // mode, and written straight to the file otherwise.
    if (mbEncryptWrites)
        WriteScrambled(src, len);
    else if (mMode == eMetaStream_Write)
        WriteBuffered(src, len);
    else if (mpFile->Write(src, len) != len)
        mbWriteFailed = true;
    return len;
}

void MetaStream::SerializeRawThroughFile(void* value, int len)
{
    if (mMode == eMetaStream_Write) {
        WriteData(static_cast<const char*>(value), len);
        return;
    }
    int got = ReadData(static_cast<char*>(value), len);
    // What a short read could not deliver reads as zero, never as stale bytes.
    if (got < len)
        memset(static_cast<char*>(value) + got, 0, len - got);
}

template <class Text>
void MetaStream::SerializeTextThroughFile(Text& text)
{
    if (mMode == eMetaStream_Write) {
        // Text is a 32-bit length followed by that many bytes, with no terminator.
        uint32_t length = (uint32_t)text.size();
        serialize_uint32(length);
        SerializeRaw(const_cast<char*>(text.data()), (int)length);
        return;
    }
    uint32_t length = 0;
    serialize_uint32(length);
    if (length == 0)
        return;
    // The length is checked against the bytes left in the innermost block or the stream before
    // anything is allocated.
    if (length > (uint32_t)GetBytesLeft()) {
        MarkBad("a string runs past the end of its data");
        return;
    }
    // Whole in the buffer (most texts are short): taken from there in one piece.
    if (length <= uint32_t(mIoFill - mIoPos) && mpFile) {
        try {
            text.assign(mIoBuffer + mIoPos, length);
        } catch (const std::exception&) {
            MarkBad("no memory for a string");
            return;
        }
        mIoPos += int(length);
        return;
    }
    // The size a file states may be more than it delivers (a zip entry's catalogue size,
    // an archive entry whose blocks hold less), so the text grows as its bytes arrive:
    // a lying length costs no more memory than the bytes really read.
    Text read;
    try {
        if (length > read.max_size()) {
            MarkBad("a string too long to hold");
            return;
        }
        for (uint32_t done = 0; done < length;) {
            const uint32_t want = length - done < kTextChunk ? length - done : kTextChunk;
            read.resize(done + want);
            if (ReadData(read.data() + done, (int)want) != (int)want)
                return;  // ReadData marked the stream; the target stays as it was
            done += want;
        }
    } catch (const std::exception&) {
        MarkBad("no memory for a string");
        return;
    }
    // The target is replaced only when every byte arrived; a failed read leaves it as it was.
    text = std::move(read);
}

template void MetaStream::SerializeTextThroughFile<String>(String&);
template void MetaStream::SerializeTextThroughFile<TlsString>(TlsString&);

// --- positions and blocks --------------------------------------------------------

int MetaStream::TellEncrypting() const { return mpFile->Tell() + mIoFill; }

int MetaStream::SeekRead(int target)
{
    // Targets are clamped to the data between the magic and the stream end.
    if (target < mDataStart)
        target = mDataStart;
    if (target > mStreamEnd)
        target = mStreamEnd;
    if (target >= mIoStart && target <= mIoStart + mIoFill) {
        mIoPos = target - mIoStart;
        return Tell();
    }
    // Scrambler blocks are coded each by itself, so the stretch may start at any block.
    int start = target;
    if (mbScrambled) {
        const int blockSize = mLayout.mBlockSize;
        // For example, with 64-byte blocks, mDataStart 4 and a target of 200: (196 / 64) * 64 =
        // 192, so the read starts at 196 and the position lands 4 bytes in.
        start = mDataStart + (target - mDataStart) / blockSize * blockSize;
    }
    mpFile->Seek(start, 0);
    mIoStart = start;
    mIoFill = mIoPos = 0;
    // A target on a block boundary needs no fill now; the next read fills the buffer.
    if (target > start && FillReadBuffer())
        mIoPos = target - start < mIoFill ? target - start : mIoFill;
    return Tell();
}

int MetaStream::Seek(int position, int origin)
{
    if (!mpFile)
        return 0;
    // While the body is being written, positions are held in the buffer. Origin 2 flushes and
    // leaves the seek to the memory file.
    if (mMode == eMetaStream_Write && !mbEncryptWrites) {
        long long target = position;
        if (origin == 1)
            target += Tell();
        else if (origin != 0) {
            FlushWrites();
            mpFile->Seek(position, origin);
            mIoStart = mpFile->Tell();
            return mIoStart;
        }
        if (target < 0)
            target = 0;
        // A target inside the buffered stretch, its end included, only moves the position and
        // keeps the buffered bytes.
        if (target >= mIoStart && target <= mIoStart + mIoFill) {
            mIoPos = int(target - mIoStart);
            return Tell();
        }
        FlushWrites();
        mIoStart = mpFile->Seek(int(target), 0);
        return mIoStart;
    }
    // While CloseWrite is writing the real file, seeks go straight to that file.
    if (mMode != eMetaStream_Read)
        return mpFile->Seek(position, origin);
    if (!mbScrambled) {
        // A plain stream seeks as its file does; a target inside the buffer costs nothing.
        if (origin == 0 || origin == 1) {
            const long long target = origin == 0 ? (long long)position : (long long)Tell() + position;
            if (target >= mIoStart && target <= (long long)mIoStart + mIoFill) {
                mIoPos = int(target - mIoStart);
                return Tell();
            }
            // The sum is computed in 64 bits and clamped into int range for the file's Seek.
            position = target < INT_MIN ? INT_MIN : target > INT_MAX ? INT_MAX : int(target);
            origin = 0;
        }
        const int at = mpFile->Seek(position, origin);
        ResetReadBuffer();
        return at;
    }
    // For a scrambled stream, origin 2 counts back from mStreamEnd (position 10 gives mStreamEnd -
    // 10); an unknown origin leaves the position unchanged.
    long long target = position;
    if (origin == 1)
        target += Tell();
    else if (origin == 2)
        target = (long long)mStreamEnd - position;
    else if (origin != 0)
        return Tell();
    if (target < 0)
        target = 0;
    if (target > INT_MAX)
        target = INT_MAX;
    return SeekRead((int)target);
}

int MetaStream::GetBytesLeft() const
{
    if (mMode == eMetaStream_Write)
        return INT_MAX;
    // The end of the innermost open block bounds reads before the end of the stream does.
    int limit = mBlockStack.mSize > 0 ? mBlockStack[mBlockStack.mSize - 1].mBlockPosition : mStreamEnd;
    int left = limit - Tell();
    return left > 0 ? left : 0;
}

bool MetaStream::CheckElementCount(int count, int minBytes)
{
    if (mMode == eMetaStream_Write)
        return true;
    // The product is taken in 64 bits, so a count of 1000000000 with 12 bytes each cannot overflow
    // int.
    if (count < 0 || (minBytes > 0 && (long long)count * minBytes > GetBytesLeft())) {
        MarkBad("an element count runs past the end of its data");
        return false;
    }
    return true;
}

void MetaStream::MarkBad(const char* what)
{
    mErrorFlags |= kErrorBad;
    // The flag is set on every call, but only the first damage is logged.
    if (mbReportedBad)
        return;
    mbReportedBad = true;
    if (mMode == eMetaStream_Write)
        ConsoleBase::Log(0, "FileSystem") << "MetaStream"
                                          << ": \"" << mFullName << "\" is not written: " << what << ".\n";
    else
        ConsoleBase::Log(0, "FileSystem")
            << "MetaStream"
            << ": \"" << mFullName << "\" is damaged: " << what << " at " << Tell() << ".\n";
}

void MetaStream::BeginBlockThroughFile()
{
    // Writing pushes the block's start and writes a placeholder length word, which
    // EndBlockThroughFile later replaces with the real length.
    const int start = Tell();
    if (mMode == eMetaStream_Write) {
        mBlockStack.Push_Back(BlockInfo{start});
        int placeholder = start;
        serialize_int(placeholder);
        return;
    }
    const int limit = GetBytesLeft() + start;
    int length = 0;
    serialize_int(length);
    long long end = (long long)start + length;
    // The stored length counts its own 4-byte word, so anything under 4 cannot be right.
    if (length < 4 || end > limit) {
        MarkBad("a length block runs past the end of its data");
        // A damaged block is bounded by the enclosing limit, never below the current position, so
        // skipping to its end cannot move backwards.
        end = limit > Tell() ? limit : Tell();
    }
    mBlockStack.Push_Back(BlockInfo{(int)end});
}

void MetaStream::EndBlockThroughFile()
{
    if (mBlockStack.mSize == 0)
        return;
    const int position = mBlockStack[mBlockStack.mSize - 1].mBlockPosition;
    mBlockStack.Clear(mBlockStack.mSize - 1);
    if (mMode == eMetaStream_Write) {
        const int end = Tell();
        int length = end - position;
        // The length word still in the buffer is filled in there.
        if (!mbEncryptWrites && mpFile && position >= mIoStart && position - mIoStart <= mIoFill - 4) {
            // For example, a block started at 100 and ending at 180 stores 80 at offset 100 -
            // mIoStart in the buffer.
            memcpy(mIoBuffer + (position - mIoStart), &length, 4);
            mbIoDirty = true;
            return;
        }
        // The word has already left the buffer, so the stream seeks back to write it and then
        // returns to the end.
        Seek(position, 0);
        serialize_int(length);
        Seek(end, 0);
        return;
    }
    // Reading always resumes at the block's end, skipping members that this code did not read.
    if (Tell() != position)
        Seek(position, 0);
}

void MetaStream::SkipToEndOfCurrentBlock()
{
    if (mBlockStack.mSize > 0 && mMode == eMetaStream_Read)
        Seek(mBlockStack[mBlockStack.mSize - 1].mBlockPosition, 0);
}

// --- class versions -----------------------------------------------------------------

void MetaStream::AddVersion(const SerializedVersionInfo* info)
{
    if (info)
        AddVersion(info->mTypeSymbolCrc, info->mVersionCrc);
}

void MetaStream::AddVersionToTable(uint64_t typeSymbolCrc, uint32_t versionCrc)
{
    // A type already in the table keeps its first version; later versions of it are ignored.
    if (FindStreamVersion(typeSymbolCrc))
        return;
    if (mVersionInfo.Push_Back(MetaVersionInfo{typeSymbolCrc, versionCrc})) {
        mLastVersionIndex = mVersionInfo.mSize - 1;
        // The slot is a one-entry cache per hash bucket (the hash modulo kVersionSlots); a
        // collision simply overwrites it.
        mVersionSlots[typeSymbolCrc % kVersionSlots] = mLastVersionIndex;
    }
}

const MetaStream::MetaVersionInfo* MetaStream::GetStreamVersion(const MetaClassDescription* description) const
{
    return description ? GetStreamVersion(description->mNameHash) : nullptr;
}

const MetaStream::MetaVersionInfo* MetaStream::FindStreamVersion(uint64_t typeSymbolCrc) const
{
    // Slots change even through this const method. A slot that misses falls back to a linear scan,
    // and the slot then remembers the entry that was found.
    int& slot = mVersionSlots[typeSymbolCrc % kVersionSlots];
    if (slot < mVersionInfo.mSize && mVersionInfo[slot].mTypeSymbolCrc == typeSymbolCrc) {
        mLastVersionIndex = slot;
        return &mVersionInfo[slot];
    }
    for (int i = 0; i < mVersionInfo.mSize; ++i) {
        if (mVersionInfo[i].mTypeSymbolCrc == typeSymbolCrc) {
            mLastVersionIndex = i;
            slot = i;
            return &mVersionInfo[i];
        }
    }
    return nullptr;
}
