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

#include "core/DCArrayNM.h"
#include "core/String.h"
#include "core/Thread.h"
#include "meta/MetaStreamScrambler.h"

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

    void BeginBlock();
    void EndBlock();
    void SkipToEndOfCurrentBlock();

    void AddVersion(const SerializedVersionInfo* info);
    const MetaVersionInfo* GetStreamVersion(const MetaClassDescription* description) const;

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
    void serialize_String(String& text) { SerializeText(text); }
    void serialize_TlsString(TlsString& text) { SerializeText(text); }

    // Reading only: bytes between the position and the end of the stream.
    int GetBytesLeft() const;
    // Reading only: whether `count` elements of at least `minBytes` each can still
    // follow; otherwise marks the stream bad and says so. Writing: always true.
    bool CheckElementCount(int count, int minBytes);
    // Sets kErrorBad; the first fault of a stream also writes a console line.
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
    char mIoBuffer[kIoBufferSize];

private:
    // The common case inline: the bytes lie in the read buffer, or fit into the write buffer.
    void SerializeRaw(void* value, int len)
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
    template <class Text>
    void SerializeText(Text& text);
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
