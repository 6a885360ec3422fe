#include "core/io/ZqZlib.h"

#include "core/memory/MacHeap.h"

#include <climits>
#include <libdeflate.h>
#include <zlib.h>

namespace {

const char kZlibVersion[] = "1.2.1";
const int kRawWindowBits = -15;
const int kMemLevel = 8;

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
    if (status != Z_STREAM_END) {
        deflateEnd(&stream);
        return status == Z_OK ? Z_BUF_ERROR : status;
    }
    *destLen = stream.total_out;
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
        return status == Z_OK ? Z_BUF_ERROR : status;
    }
    *destLen = stream.total_out;
    return inflateEnd(&stream);
}

// Whole blocks of known size are inflated with libdeflate, which does it in one pass over
// buffers it is given whole: the same bytes as zlib, in about half the time. Its memory comes
// from the engine heap, as zlib's does.
static void* ZqDeflateAlloc(size_t size) { return size <= size_t(INT_MAX) ? C_AllocMemory(int(size)) : nullptr; }

static void ZqDeflateFree(void* block) { C_FreeMemory(block); }

int ZqInflateBlock(unsigned char* dest, unsigned long destLen, const unsigned char* source, unsigned long sourceLen)
{
    static const bool sAllocatorSet = [] {
        libdeflate_set_memory_allocator(ZqDeflateAlloc, ZqDeflateFree);
        return true;
    }();
    (void)sAllocatorSet;
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        return Z_MEM_ERROR;
    const libdeflate_result result = libdeflate_deflate_decompress(inflater, source, sourceLen, dest, destLen, nullptr);
    libdeflate_free_decompressor(inflater);
    return result == LIBDEFLATE_SUCCESS ? Z_OK : Z_DATA_ERROR;
}
