/*
 * Runs raw deflate and inflate with zlib in a single call, taking memory from the engine
 * allocator. Each call checks that both lengths fit zlib's 32-bit counts and sets up a stream over
 * the caller's buffers. It then runs the stream to its end in one Z_FINISH step and writes the
 * produced size back only on success.
 */
#include "core/ZqZlib.h"

#include "core/MacHeap.h"

#include <climits>
#include <zlib.h>

namespace {

const char kZlibVersion[] = "1.2.1";
// Negative window bits select raw deflate data, with no zlib header or checksum and a 32 KiB
// window.
const int kRawWindowBits = -15;
const int kMemLevel = 8;

// The product is formed in 64 bits so it cannot wrap. Zero-sized requests and ones above INT_MAX
// fail with Z_NULL, since the engine allocator takes an int.
voidpf ZqZalloc(voidpf, uInt items, uInt size)
{
    const unsigned long long bytes = (unsigned long long)items * size;
    if (bytes == 0 || bytes > (unsigned long long)INT_MAX)
        return Z_NULL;
    return C_AllocMemory(int(bytes));
}

void ZqZfree(voidpf, voidpf block) { C_FreeMemory(block); }

// zlib counts in 32 bits: longer buffers cannot be passed in one call.
bool FitsZlib(unsigned long length) { return length <= (unsigned long)UINT_MAX; }

// zlib refuses a null output even with no room asked for: an empty one gets a
// place to point at.
void InitStream(z_stream& stream, unsigned char* dest, unsigned long destLen, const unsigned char* source,
                unsigned long sourceLen, unsigned char* empty)
{
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = uInt(sourceLen);
    stream.next_out = dest ? dest : empty;
    stream.avail_out = dest ? uInt(destLen) : 0;
    stream.zalloc = &ZqZalloc;
    stream.zfree = &ZqZfree;
    stream.opaque = Z_NULL;
}

}  // namespace

int ZqZlibCompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen,
                   int level)
{
    if (!destLen || !FitsZlib(*destLen) || !FitsZlib(sourceLen))
        return Z_STREAM_ERROR;
    z_stream stream;
    unsigned char empty[1];
    InitStream(stream, dest, *destLen, source, sourceLen, empty);
    int status = deflateInit2_(&stream, level, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY, kZlibVersion,
                               int(sizeof(z_stream)));
    if (status != Z_OK)
        return status;
    status = deflate(&stream, Z_FINISH);
    // Output that stopped before the stream end means dest was too small, so Z_OK is reported as
    // Z_BUF_ERROR.
    if (status != Z_STREAM_END) {
        deflateEnd(&stream);
        return status == Z_OK ? Z_BUF_ERROR : status;
    }
    *destLen = stream.total_out;
    // On success the result is deflateEnd's status, which is Z_OK when the stream ends cleanly.
    return deflateEnd(&stream);
}

int ZqZlibUncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen)
{
    if (!destLen || !FitsZlib(*destLen) || !FitsZlib(sourceLen))
        return Z_STREAM_ERROR;
    z_stream stream;
    unsigned char empty[1];
    InitStream(stream, dest, *destLen, source, sourceLen, empty);
    int status = inflateInit2_(&stream, kRawWindowBits, kZlibVersion, int(sizeof(z_stream)));
    if (status != Z_OK)
        return status;
    status = inflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END) {
        inflateEnd(&stream);
        // Input that ran out before the stream ended is bad data, not a small buffer.
        if (status == Z_NEED_DICT || (status == Z_BUF_ERROR && stream.avail_in == 0))
            return Z_DATA_ERROR;
        // Other failures pass through unchanged, and a full output with input still left turns
        // Z_OK into Z_BUF_ERROR.
        return status == Z_OK ? Z_BUF_ERROR : status;
    }
    *destLen = stream.total_out;
    return inflateEnd(&stream);
}
