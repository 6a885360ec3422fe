#pragma once
// Binary object stream: the one format of resources, saves and preference files.
//
//   magic (4 bytes, plain) | version count | class version table | body
//
// Everything after the magic of a scrambled stream passes through the block
// scrambler (MetaStreamScrambler). Streams we write are always scrambled; the
// header is written at Close, in front of the body collected in memory, so the
// table lists every class met while writing.
//
// Reading never trusts the file: string lengths, element counts and block
// lengths are checked against the bytes left, a short read marks the stream bad
// (kErrorBad) with one console line, and callers test mErrorFlags afterwards.
// The bytes left are what the file states, which may be more than it delivers,
// so whatever a length sizes is grown as its bytes arrive, never reserved whole.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "core/containers/DCArrayNM.h"
#include "core/text/String.h"
#include "core/thread/Thread.h"
#include "meta/stream/MetaStreamScrambler.h"

class Blowfish;
class FileInterface;
class MetaClassDescription;
class SerializedVersionInfo;

// Allocator of TlsString: engine heap through the thread-local allocation calls,
// keeping short-lived texts off the string heap.
template <class T>
class TlsAllocator {
public:
    typedef T value_type;

    TlsAllocator() = default;
    template <class U>
    TlsAllocator(const TlsAllocator<U>&)
    {
    }

    // A request the engine heap cannot meet throws, as the standard containers expect.
    T* allocate(size_t count)
    {
        void* block = count <= size_t(INT_MAX) / sizeof(T) ? TlsAllocate(int(count * sizeof(T))) : nullptr;
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { TlsDeallocate(block); }

    template <class U>
    bool operator==(const TlsAllocator<U>&) const
    {
        return true;
    }
};

// Temporary text, such as a debug string read and thrown away.
typedef std::basic_string<char, std::char_traits<char>, TlsAllocator<char>> TlsString;

enum MetaOpenMode {
    eMetaStream_Read = 0,
    eMetaStream_Write = 1,
};

class MetaStream {
public:
    // Writing: the position of the block's length word. Reading: the block's end.
    struct BlockInfo {
        int32_t mBlockPosition;
    };

    struct MetaVersionInfo {
        uint64_t mTypeSymbolCrc;
        uint32_t mVersionCrc;
    };

    enum {
        kErrorBad = 2,  // bad header, missing or differing class version, bad data
    };

    // The magics as little-endian words.
    enum : uint32_t {
        kMagicVersion1 = 0x4D42494E,           // "NIBM"
        kMagicVersion1Scrambled = 0x4D424553,  // "SEBM"
        kMagicVersion2ScrambledA = 0x64AFDEFB,
        kMagicVersion2ScrambledB = 0xEB794091,
        kMagicVersion2ScrambledC = 0xFB4A1764,
        kMagicVersion3 = 0x4D545245,  // "ERTM"
        kMagicVersion3Scrambled = 0x64AFDEAA,
    };

    static constexpr int kMaxVersionEntries = 1000;

    MetaStream();
    ~MetaStream();
    MetaStream(const MetaStream&) = delete;
    MetaStream& operator=(const MetaStream&) = delete;

    bool Open(const String& name, MetaOpenMode mode, int offset, bool unused = false);
    // Writing into a file the caller holds open: Close writes the stream at the file's position
    // and leaves the file open (a save's image goes into the save's own file this way).
    bool OpenWriteInto(FileInterface* file, const String& name);
    // Writing: at Close, after the stream's bytes and before the file is closed, `writer` is
    // handed the file and the stream's length in bytes to append bytes of its own. It answers
    // false when the file took fewer bytes than given, which fails the Close (a file written
    // through a temporary then keeps its old contents).
    typedef bool (*TrailerWriter)(FileInterface* file, int streamLength, void* context);
    void SetTrailerWriter(TrailerWriter writer, void* context)
    {
        mpTrailerWriter = writer;
        mpTrailerContext = context;
    }
    bool Close();

    int ReadData(char* dst, int len);
    int WriteData(const char* src, int len);
    int Tell() const
    {
        if (!mpFile)
            return 0;
        return mbEncryptWrites ? TellEncrypting() : mIoStart + mIoPos;
    }
    int Seek(int position, int origin);

    // A block's length word lies in the buffer most of the time: read, or kept free and filled
    // in there, inline. These fast paths are forced inline: in a unity batch the compiler's
    // limit on a large unit's growth would otherwise leave them calls, a third of a read.
    [[gnu::always_inline]] void BeginBlock()
    {
        if (mpFile && mBlockStack.mSize < mBlockStack.mCapacity) {
            if (mMode == eMetaStream_Read && mIoFill - mIoPos >= 4) {
                const int start = mIoStart + mIoPos;
                const int limit =
                    mBlockStack.mSize > 0 ? mBlockStack[mBlockStack.mSize - 1].mBlockPosition : mStreamEnd;
                int32_t length;
                memcpy(&length, mIoBuffer + mIoPos, 4);
                if (length >= 4 && (long long)start + length <= (limit > start ? limit : start)) {
                    mIoPos += 4;
                    mBlockStack[mBlockStack.mSize++] = BlockInfo{start + length};
                    return;
                }
            } else if (mMode == eMetaStream_Write && !mbEncryptWrites && mIoPos + 4 <= kIoBufferSize) {
                int32_t placeholder = mIoStart + mIoPos;
                mBlockStack[mBlockStack.mSize++] = BlockInfo{placeholder};
                SerializeRaw(&placeholder, 4);
                return;
            }
        }
        BeginBlockThroughFile();
    }
    [[gnu::always_inline]] void EndBlock()
    {
        const int top = mBlockStack.mSize - 1;
        if (top >= 0 && mpFile && !mbEncryptWrites) {
            const int position = mBlockStack[top].mBlockPosition;
            const int at = mIoStart + mIoPos;
            if (mMode == eMetaStream_Read && at == position) {
                mBlockStack.mSize = top;
                return;
            }
            if (mMode == eMetaStream_Write && position >= mIoStart && position - mIoStart <= mIoFill - 4) {
                const int32_t length = at - position;
                memcpy(mIoBuffer + (position - mIoStart), &length, 4);
                mbIoDirty = true;
                mBlockStack.mSize = top;
                return;
            }
        }
        EndBlockThroughFile();
    }
    void SkipToEndOfCurrentBlock();

    void AddVersion(const SerializedVersionInfo* info);
    const MetaVersionInfo* GetStreamVersion(const MetaClassDescription* description) const;
    // The same by the class's name hash. Objects of one class tend to come in runs, so the entry
    // found or added last is tried first, inline.
    [[gnu::always_inline]] void AddVersion(uint64_t typeSymbolCrc, uint32_t versionCrc)
    {
        if (!(mLastVersionIndex < mVersionInfo.mSize &&
              mVersionInfo[mLastVersionIndex].mTypeSymbolCrc == typeSymbolCrc))
            AddVersionToTable(typeSymbolCrc, versionCrc);
    }
    [[gnu::always_inline]] const MetaVersionInfo* GetStreamVersion(uint64_t typeSymbolCrc) const
    {
        if (mLastVersionIndex < mVersionInfo.mSize && mVersionInfo[mLastVersionIndex].mTypeSymbolCrc == typeSymbolCrc)
            return &mVersionInfo[mLastVersionIndex];
        return FindStreamVersion(typeSymbolCrc);
    }
    // Whether members are framed in length blocks: always when writing; when reading, as the file
    // says (archives may store streams without them).
    bool HasBlocking() const { return mMode == eMetaStream_Write || (mpFile && mbFileBlocking); }
    // Whether the objects streamed should report load progress: the loading screen can only be
    // shown while the render device is up, so a stream opened without it reports none.
    bool ReportsProgress() const { return mbReportProgress; }

    void serialize_int(int& value) { SerializeRaw(&value, 4); }
    void serialize_int32(int32_t& value) { SerializeRaw(&value, 4); }
    void serialize_uint32(uint32_t& value) { SerializeRaw(&value, 4); }
    void serialize_uint(unsigned int& value) { SerializeRaw(&value, 4); }
    void serialize_int16(int16_t& value) { SerializeRaw(&value, 2); }
    void serialize_uint16(uint16_t& value) { SerializeRaw(&value, 2); }
    void serialize_int8(int8_t& value) { SerializeRaw(&value, 1); }
    void serialize_uint8(uint8_t& value) { SerializeRaw(&value, 1); }
    void serialize_uint64(uint64_t& value) { SerializeRaw(&value, 8); }
    void serialize_float(float& value) { SerializeRaw(&value, 4); }
    void serialize_double(double& value) { SerializeRaw(&value, 8); }
    void serialize_bytes(char* bytes, int len) { SerializeRaw(bytes, len); }
    [[gnu::always_inline]] void serialize_String(String& text) { SerializeText(text); }
    void serialize_TlsString(TlsString& text) { SerializeText(text); }

    // Reading only: bytes between the position and the end of the stream.
    int GetBytesLeft() const;
    // Reading only: whether `count` elements of at least `minBytes` each can still
    // follow; otherwise marks the stream bad and says so. Writing: always true.
    bool CheckElementCount(int count, int minBytes);
    // Sets kErrorBad; the first fault of a stream also writes a console line. A writing stream
    // marked bad writes nothing when it closes: the file it would replace keeps its old bytes.
    void MarkBad(const char* what);

    bool IsRead() const { return mMode == eMetaStream_Read; }
    bool IsWrite() const { return mMode == eMetaStream_Write; }
    bool IsBad() const { return (mErrorFlags & kErrorBad) != 0; }
    // The stream's file, up to date: bytes still held in the stream's buffer for writing are
    // handed to it first.
    FileInterface* GetFile() const
    {
        if (mbIoDirty)
            const_cast<MetaStream*>(this)->FlushWrites();
        return mpFile;
    }

    static void Initialize() {}
    static void Shutdown() {}
    static void SetWriteback() {}

    FileInterface* mpFile;
    String mFullName;
    String mFileName;
    MetaOpenMode mMode;
    DCArrayNM<BlockInfo> mBlockStack;
    DCArrayNM<MetaVersionInfo> mVersionInfo;
    String mFolderName;
    uint32_t mErrorFlags;
    bool mbScrambled;
    Blowfish* mpCipher;  // made on first use: plain streams need none
    MetaStreamScrambleLayout mLayout;
    int mDataStart;        // file position just after the magic
    int mStreamEnd;        // reading: file size at Open
    bool mbEncryptWrites;  // only while Close writes table and body
    bool mbWriteFailed;    // the file took fewer bytes than given
    bool mbReportedBad;
    bool mbFileBlocking;           // reading: the file's answer at Open
    bool mbReportProgress;         // the render device was up at Open (or the stream was never opened)
    FileInterface* mpWriteTarget;  // OpenWriteInto's file, left open by Close
    TrailerWriter mpTrailerWriter;
    void* mpTrailerContext;

    // The stream moves bytes to and from its file in large pieces through a buffer of its own.
    // The buffer holds the stretch of the file from mIoStart, mIoFill bytes long, with the
    // stream's position mIoPos bytes into it. Reading: the file stands just after the stretch,
    // and a scrambled stream's stretch starts on a scrambler block and holds its blocks decoded
    // (a short tail block is stored as it is). Writing the body: the stretch has bytes the file
    // lacks while mbIoDirty. Writing a scrambled file at Close: the stretch collects whole
    // blocks, encoded in place when it is passed on; mIoStart then counts blocks written.
    enum { kIoBufferSize = 8192 };  // a multiple of every scrambler block size
    int mIoStart;
    int mIoFill;
    int mIoPos;
    bool mbIoDirty;
    // The version entry found or added last: objects of one class tend to come in runs.
    mutable int mLastVersionIndex;
    // Beyond the last, the entry last found for each of a few classes, by the low bits of their
    // name's hash: objects whose members take turns among classes (a triangle, its flags, its
    // edges) find their entries without a walk of the table. Each is checked before it is used.
    enum { kVersionSlots = 8 };
    mutable int mVersionSlots[kVersionSlots];
    char mIoBuffer[kIoBufferSize];

private:
    // The common case inline: the bytes lie in the read buffer, or fit into the write buffer.
    [[gnu::always_inline]] void SerializeRaw(void* value, int len)
    {
        if (len > 0 && mpFile) {
            if (mMode == eMetaStream_Read) {
                if (mIoFill - mIoPos >= len) {
                    memcpy(value, mIoBuffer + mIoPos, size_t(len));
                    mIoPos += len;
                    return;
                }
            } else if (mMode == eMetaStream_Write && !mbEncryptWrites && mIoPos + len <= kIoBufferSize) {
                memcpy(mIoBuffer + mIoPos, value, size_t(len));
                mIoPos += len;
                if (mIoPos > mIoFill)
                    mIoFill = mIoPos;
                mbIoDirty = true;
                return;
            }
        }
        SerializeRawThroughFile(value, len);
    }
    void SerializeRawThroughFile(void* value, int len);
    int TellEncrypting() const;
    // Texts that lie whole in the buffer, or fit into it, inline; the rest through the file.
    template <class Text>
    [[gnu::always_inline]] void SerializeText(Text& text)
    {
        if (mpFile && mMode == eMetaStream_Read && mIoFill - mIoPos >= 4) {
            uint32_t length;
            memcpy(&length, mIoBuffer + mIoPos, 4);
            const int inBuffer = mIoFill - mIoPos - 4;
            const int limit = mBlockStack.mSize > 0 ? mBlockStack[mBlockStack.mSize - 1].mBlockPosition : mStreamEnd;
            const int left = limit - (mIoStart + mIoPos + 4);
            if (length <= uint32_t(inBuffer) && (length == 0 || int(length) <= left)) {
                mIoPos += 4;
                if (length > 0) {
                    try {
                        // Emptied and appended to: within the text's storage that is a plain copy,
                        // without the overlap checks of assign.
                        text.clear();
                        text.append(mIoBuffer + mIoPos, length);
                    } catch (const std::exception&) {
                        MarkBad("no memory for a string");
                        return;
                    }
                    mIoPos += int(length);
                }
                return;
            }
        } else if (mpFile && mMode == eMetaStream_Write && !mbEncryptWrites &&
                   size_t(mIoPos) + 4 + text.size() <= size_t(kIoBufferSize)) {
            uint32_t length = uint32_t(text.size());
            SerializeRaw(&length, 4);
            SerializeRaw(const_cast<char*>(text.data()), int(length));
            return;
        }
        SerializeTextThroughFile(text);
    }
    template <class Text>
    void SerializeTextThroughFile(Text& text);
    void AddVersionToTable(uint64_t typeSymbolCrc, uint32_t versionCrc);
    const MetaVersionInfo* FindStreamVersion(uint64_t typeSymbolCrc) const;
    void BeginBlockThroughFile();
    void EndBlockThroughFile();
    bool ReadVersionTable(int version);
    // Reading: drops the buffer, so the next read fills it from the file's position.
    void ResetReadBuffer();
    bool FillReadBuffer();
    int SeekRead(int target);
    void FlushWrites();
    void WriteBuffered(const char* src, int len);
    void WriteScrambled(const char* src, int len);
    void PassScrambledBlocks(bool final);
    void ResetScrambler();
    bool CloseWrite();
};
