/*
 * Checks the ZqZlib compress and uncompress wrappers against plain zlib working on raw deflate
 * streams. RefDeflate and RefInflate are the reference side. Uncompress fills the destination with
 * a marker byte and trims it to the reported length only on success. The tests cover streams made
 * elsewhere, round trips at levels -1 to 9, the status returned for damaged or foreign input with
 * the length left as passed, and a destination that is too small or a level that is out of range.
 */
#include "core/io/ZqZlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Byte buffers for zlib input and output.
typedef std::vector<unsigned char> Bytes;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A payload with runs and noise, so every level has something to do.
Bytes Payload(size_t size)
{
    // Alternating 700-byte blocks: even blocks take the top byte of a linear congruential
    // generator (noise), odd blocks cycle 'a' to 'g'; for example i = 700 gives 'a'.
    Bytes out(size);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (i / 700) % 2 ? (unsigned char)('a' + i % 7) : (unsigned char)(x >> 24);
    }
    return out;
}

// Plain zlib, raw streams: the reference the wrappers are checked against.
Bytes RefDeflate(const Bytes& in, int level)
{
    z_stream s{};
    // Window bits -15 select raw deflate, with no zlib header or Adler checksum.
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound sizes the buffer so that one Z_FINISH call completes the stream.
    Bytes out(deflateBound(&s, in.size()));
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

bool RefInflate(const Bytes& in, Bytes& out)
{
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK)
        return false;
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    // One Z_FINISH pass; Z_STREAM_END only when the whole stream fits into out's capacity, and out
    // is then cut to the bytes produced.
    const int status = inflate(&s, Z_FINISH);
    out.resize(s.total_out);
    inflateEnd(&s);
    return status == Z_STREAM_END;
}

int Uncompress(const Bytes& in, Bytes& out, unsigned long capacity)
{
    // The 0xEE fill exposes bytes the wrapper did not write; length goes in as the capacity and
    // comes back as the bytes produced.
    out.assign(capacity, 0xEE);
    unsigned long length = capacity;
    const int status = ZqZlibUncompress(out.data(), &length, in.data(), in.size());
    if (status == 0)
        out.resize(length);
    return status;
}

}  // namespace

// Goldens from python3: zlib.compressobj(6, zlib.DEFLATED, -15) of b"hello" gives
// cb48cdc9c90700; 01 0500 faff + "hello" is a hand-built stored block.
TEST(ZqZlib, InflatesRawDeflateMadeElsewhere)
{
    const Bytes fixedHuffman = {0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00};
    const Bytes stored = {0x01, 0x05, 0x00, 0xfa, 0xff, 'h', 'e', 'l', 'l', 'o'};
    // A fixed-Huffman block and a hand-built stored block, both decoding to "hello".
    for (const Bytes& in : {fixedHuffman, stored}) {
        Bytes out;
        ASSERT_EQ(Uncompress(in, out, 64), 0);
        EXPECT_EQ(out, B("hello"));
    }
    const Bytes big = Payload(200000);
    Bytes out;
    // The capacity exactly matches the output, so an exact fit must succeed.
    ASSERT_EQ(Uncompress(RefDeflate(big, 9), out, big.size()), 0);
    EXPECT_EQ(out, big);
}

TEST(ZqZlib, RoundTripsAtEveryLevel)
{
    const Bytes empty;
    for (const Bytes& in : {empty, B("x"), Payload(100000)}) {
        for (int level = -1; level <= 9; ++level) {
            // Input size plus 1% plus 64 bytes leaves room even for noise that does not compress.
            Bytes packed(in.size() + in.size() / 100 + 64);
            unsigned long length = packed.size();
            ASSERT_EQ(ZqZlibCompress(packed.data(), &length, in.data(), in.size(), level), 0) << level;
            packed.resize(length);
            // A raw stream: plain zlib's raw inflater takes it, so there is no header or checksum.
            Bytes ref(in.size() + 1);
            ASSERT_TRUE(RefInflate(packed, ref)) << level;
            EXPECT_EQ(ref, in) << level;
            Bytes out;
            ASSERT_EQ(Uncompress(packed, out, in.size()), 0) << level;
            EXPECT_EQ(out, in) << level;
        }
    }
}

TEST(ZqZlib, BadInputFailsCleanly)
{
    const Bytes in = Payload(20000);
    const Bytes good = RefDeflate(in, 6);
    Bytes corrupt = good;
    // 0x07 sets BFINAL and block type 3 in the first three bits.
    corrupt[0] = 0x07;  // block type 3 is reserved
    Bytes flipped = good;
    // Every 37th byte from offset 10 is flipped.
    for (size_t i = 10; i < flipped.size(); i += 37)
        flipped[i] ^= 0x5A;
    Bytes zlibWrapped(compressBound(in.size()));
    uLongf wrappedLength = zlibWrapped.size();
    // compress2 adds a zlib header and checksum, which the raw decoder must reject as a data
    // error.
    ASSERT_EQ(compress2(zlibWrapped.data(), &wrappedLength, in.data(), in.size(), 6), Z_OK);
    zlibWrapped.resize(wrappedLength);

    struct Case {
        const char* name;
        Bytes input;
        unsigned long capacity;
        int status;
    } cases[] = {
        {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2), in.size(), Z_DATA_ERROR},
        {"last byte cut", Bytes(good.begin(), good.end() - 1), in.size(), Z_DATA_ERROR},
        {"empty", Bytes(), in.size(), Z_DATA_ERROR},
        {"reserved block type", corrupt, in.size(), Z_DATA_ERROR},
        {"flipped bytes", flipped, in.size(), Z_DATA_ERROR},
        {"zlib header", zlibWrapped, in.size(), Z_DATA_ERROR},
        {"no room", good, in.size() - 1, Z_BUF_ERROR},
    };
    for (const Case& c : cases) {
        Bytes out(c.capacity);
        unsigned long length = c.capacity;
        EXPECT_EQ(ZqZlibUncompress(out.data(), &length, c.input.data(), c.input.size()), c.status) << c.name;
        EXPECT_EQ(length, c.capacity) << c.name;  // untouched on failure
    }
}

TEST(ZqZlib, CompressReportsATooSmallDestination)
{
    const Bytes in = Payload(5000);
    // Sixteen bytes cannot hold 5000 bytes of this payload at any level.
    Bytes out(16);
    unsigned long length = out.size();
    EXPECT_EQ(ZqZlibCompress(out.data(), &length, in.data(), in.size(), 9), Z_BUF_ERROR);
    // The failed call leaves the length as passed.
    EXPECT_EQ(length, 16ul);
    EXPECT_EQ(ZqZlibCompress(out.data(), &length, in.data(), in.size(), 42), Z_STREAM_ERROR);  // no such level
}
