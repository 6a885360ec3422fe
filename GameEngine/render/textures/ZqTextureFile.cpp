// Reading and writing textures ("d3dtx"): the members, the DDS image and the blocks after it.
//
// After the members a stream holds an int32 byte count and that many bytes of a DDS file (the
// engine writes a count of 0), then, by the bits of mTextureDataFormats: 0x04 a JPEG block of
// mJPEGTextureDataSize bytes, 0x08 and 0x20 an embedded texture each, 0x10 a normal-map
// texture, 0x40 width x height x 3 bytes of RGB pixels. The engine writes the image as raw RGB
// read back from OpenGL.
//
// Nothing read is trusted: a count or size beyond the bytes the stream has left, a DDS block too
// short for its header, an image size OpenGL takes no image of, or mip levels that need more bytes
// than the block holds give the red 4 x 4 texture and a console line; sizes that leave the stream
// misaligned also mark it damaged, which fails the read. Nor are the members' width and height:
// writing raw RGB of more pixels than the texture holds fails with a line.

#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/device/ZqGL.h"
#include "render/textures/ZqScratch.h"
#include "render/textures/ZqTexture.h"
#include "render/textures/ZqTextureShared.h"
#include "resources/archive/Blowfish.h"
#include "resources/cache/CacheServices.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/cache/ObjCacheMgr.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// The bytes of a DDS block before its pixels. Every header offset the reader uses (12 height, 16
// width, 28 mip count, 80 to 107 the pixel format) falls inside them, so ReadDDS checks this
// length before it reads any of them.
constexpr int kDDSHeaderBytes = 128;
// At most this many bytes at the head of an encrypted image block are deciphered, and only whole
// 8-byte blocks. The rest is used as stored.
constexpr int kMaxEncipheredHead = 2048;
// A side held in 32 bits reaches 1 after at most 31 halvings, so no image needs more than 32
// levels. A larger count is refused before the level sizes are summed.
constexpr uint32_t kMaxMipLevels = 32;

// Pixel-format flags of the DDS header.
constexpr uint32_t kDDPFAlpha = 0x2;
// DDSFormatOf tests these flags in the order RGB, luminance, alpha, FourCC, so a header with
// several set takes the first that matches.
constexpr uint32_t kDDPFFourCC = 0x4;
constexpr uint32_t kDDPFRGB = 0x40;
constexpr uint32_t kDDPFLuminance = 0x20000;

// Per thread, the count of nested texture reads or writes now running. SerializeNested raises it
// around each nested call, so it is back to 0 once the outermost call returns.
thread_local int tEmbeddingDepth = 0;

// Little-endian, whatever the host byte order. The caller must have four bytes at p.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// How a DDS image goes to OpenGL: pixel format and type, or the compressed format.
struct DDSFormat {
    GLenum mFormat = 0;
    GLenum mType = 0;
    // Non-zero only for DXT images. LevelBytes and the upload choose their path by it, and in that
    // case mFormat and mType stay 0.
    GLenum mCompressed = 0;
    uint32_t mBitsPerPixel = 0;
    uint32_t mBlockBytes = 0;  // bytes per 4 x 4 block of a compressed image
};

// The red, green and blue masks of the header's pixel format. The alpha mask is checked by each
// caller, because each layout accepts its own alpha masks.
bool MasksAre(const uint8_t* header, uint32_t r, uint32_t g, uint32_t b)
{
    return ReadU32(header + 92) == r && ReadU32(header + 96) == g && ReadU32(header + 100) == b;
}

// The OpenGL form of the header's pixel format; false for a layout the reader does not know.
bool DDSFormatOf(const uint8_t* header, DDSFormat& out)
{
    const uint32_t flags = ReadU32(header + 80);
    const uint32_t fourCC = ReadU32(header + 84);
    const uint32_t bits = ReadU32(header + 88);
    const uint32_t alpha = ReadU32(header + 104);
    // Kept even for compressed images, where LevelBytes ignores it.
    out.mBitsPerPixel = bits;
    // Returns true so that each match ends in a single return.
    auto set = [&out](GLenum format, GLenum type) {
        out.mFormat = format;
        out.mType = type;
        return true;
    };
    if (flags & kDDPFRGB) {
        switch (bits) {
        case 32:
            // Masks R 0xFF0000, G 0xFF00, B 0xFF put the bytes in memory as B, G, R, A, which
            // GL_BGRA with the reversed 8_8_8_8 type reads. An alpha mask of 0 is taken as the
            // same layout.
            if (MasksAre(header, 0xFF0000, 0xFF00, 0xFF) && (alpha == 0xFF000000u || alpha == 0))
                return set(GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
            if (MasksAre(header, 0xFF, 0xFF00, 0xFF0000) && (alpha == 0xFF000000u || alpha == 0))
                return set(GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV);
            if (MasksAre(header, 0x3FF, 0xFFC00, 0x3FF00000) && alpha == 0xC0000000u)
                return set(GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
            if (MasksAre(header, 0x3FF00000, 0xFFC00, 0x3FF) && alpha == 0xC0000000u)
                return set(GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV);
            return false;
        case 24:
            // Only the blue, green, red byte order is accepted at 24 bits.
            if (MasksAre(header, 0xFF0000, 0xFF00, 0xFF) && alpha == 0)
                return set(GL_BGR, GL_UNSIGNED_BYTE);
            return false;
        case 16:
            // At 16 bits, three layouts are accepted: 5-6-5 without alpha, 1-5-5-5 with alpha
            // either 0 or the top bit, and 4-4-4-4.
            if (MasksAre(header, 0xF800, 0x7E0, 0x1F) && alpha == 0)
                return set(GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
            if (MasksAre(header, 0x7C00, 0x3E0, 0x1F) && (alpha == 0 || alpha == 0x8000))
                return set(GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
            if (MasksAre(header, 0xF00, 0xF0, 0xF) && (alpha == 0xF000 || alpha == 0))
                return set(GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
            return false;
        case 8:
            if (MasksAre(header, 0xE0, 0x1C, 0x3) && alpha == 0)
                return set(GL_RGB, GL_UNSIGNED_BYTE_3_3_2);
            return false;
        default:
            return false;
        }
    }
    if (flags & kDDPFLuminance) {
        // An alpha mask of 0xFF00 puts luminance in the low byte and alpha in the high byte of
        // each pixel. At 8 bits no mask is checked.
        if (bits == 16 && alpha == 0xFF00)
            return set(GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
        if (bits == 8)
            return set(GL_LUMINANCE, GL_UNSIGNED_BYTE);
        return false;
    }
    if (flags & kDDPFAlpha) {
        if (bits == 8)
            return set(GL_ALPHA, GL_UNSIGNED_BYTE);
        return false;
    }
    if (flags & kDDPFFourCC) {
        // DXT2 takes DXT3's OpenGL format and DXT4 takes DXT5's. DXT1 stores 8 bytes per 4 x 4
        // block and the others store 16.
        switch (fourCC) {
        case ZqTexture::kD3DFormatDXT1:
            out.mCompressed = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            out.mBlockBytes = 8;
            return true;
        case ZqTexture::kD3DFormatDXT2:
        case ZqTexture::kD3DFormatDXT3:
            out.mCompressed = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            out.mBlockBytes = 16;
            return true;
        case ZqTexture::kD3DFormatDXT4:
        case ZqTexture::kD3DFormatDXT5:
            out.mCompressed = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            out.mBlockBytes = 16;
            return true;
        default:
            return false;
        }
    }
    // With no known flag, ReadDDS makes the red texture without a console line.
    return false;
}

// Bytes of one level: the 4 x 4 blocks that cover a compressed image (a side that is not a
// multiple of 4 takes a whole block at its edge, as OpenGL counts them), whole bytes per row of
// the others.
uint64_t LevelBytes(const DDSFormat& format, uint32_t width, uint32_t height)
{
    // Example: DXT1 at 5 x 3 gives (8 / 4 = 2) x (6 / 4 = 1) blocks x 8 = 16 bytes.
    if (format.mCompressed)
        return (uint64_t(width) + 3) / 4 * ((uint64_t(height) + 3) / 4) * format.mBlockBytes;
    // Example: 24 bits at 5 x 3 gives (120 + 7) / 8 = 15 bytes per row, x 3 rows = 45. Rows carry
    // no padding.
    return (uint64_t(width) * format.mBitsPerPixel + 7) / 8 * uint64_t(height);
}

// Runs the serialize operation on a texture inside another's stream, refusing to go deeper
// than kMaxEmbeddingDepth.
bool SerializeNested(MetaStream& stream, ZqTexture* texture)
{
    // The outermost texture calls with depth 0, so four levels of textures nested below it are
    // served and a fifth is refused. MarkBad damages the stream.
    if (tEmbeddingDepth >= ZqTexture::kMaxEmbeddingDepth) {
        stream.MarkBad("textures embedded too deep");
        return false;
    }
    ++tEmbeddingDepth;
    const MetaOpResult result =
        PerformMetaOperation(texture, MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription(), nullptr,
                             eMetaOpSerialize, &ZqTexture::MetaOperation_Serialize, &stream);
    // Lowered on each return, so a refused or failed nested call leaves the count as it found it.
    --tEmbeddingDepth;
    // When reading, a nested read that damaged the stream fails even if the operation reported
    // success. When writing, only the operation's result counts.
    return result != eMetaOp_Fail && !(stream.IsRead() && stream.IsBad());
}

}  // namespace

// SerializeImage applies this to mD3DFormat when reading, so from then on mD3DFormat holds an
// OpenGL internal format. ReadDDS compares compressed formats against it and passes it to
// TexImage2D. Example: kD3DFormatDXT5 gives GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, and an unlisted code
// gives unsized GL_RGB.
int ZqTexture::GLFormatFromD3DFormat(int32_t d3dFormat)
{
    switch (d3dFormat) {
    case 20:
    case 22:
    case 33:
        return GL_RGB8;
    case 21:
    case 32:
        return GL_RGBA8;
    case 23:
    case 24:
        return GL_RGB5;
    case 25:
        return GL_RGB5_A1;
    case 26:
        return GL_RGBA4;
    case 27:
        return GL_R3_G3_B2;
    case 28:
        return GL_ALPHA8;
    case 30:
        return GL_RGB4;
    case 31:
    case 35:
        return GL_RGB10_A2;
    case 50:
        return GL_LUMINANCE8;
    case 51:
        return GL_LUMINANCE8_ALPHA8;
    case kD3DFormatDXT1:
        return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case kD3DFormatDXT2:
    case kD3DFormatDXT3:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case kD3DFormatDXT4:
    case kD3DFormatDXT5:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default:
        return GL_RGB;
    }
}

void ZqTexture::MakeBadImageTexture(const char* reason)
{
    if (reason)
        ConsoleBase::Log(0) << "Texture \"" << mName << "\" " << reason << "\n";
    // Saved before CreateSolidTexture, whose Free empties the description. Afterwards eTxDataGL
    // comes from the solid texture and every other bit from this saved value.
    const int blocks = mTextureDataFormats.mFlags;
    // Opaque red.
    CreateSolidTexture(Color(1.0f, 0.0f, 0.0f, 1.0f));
    // The blocks that follow in the stream are still there to read.
    mTextureDataFormats.mFlags = (mTextureDataFormats.mFlags & eTxDataGL) | (blocks & ~eTxDataGL);
}

bool ZqTexture::ReadDDS(const uint8_t* data, int size)
{
    // ReadDDS returns true on every path. A block that cannot be used shows only as the red
    // texture.
    if (size < kDDSHeaderBytes) {
        MakeBadImageTexture("has a DDS image shorter than its header");
        return true;
    }
    DDSFormat format;
    // Also refused: a compressed layout that differs from the one the members state, for example a
    // header with DXT1 under members that say DXT5. No console line is written.
    if (!DDSFormatOf(data, format) || (format.mCompressed && GLint(format.mCompressed) != mD3DFormat)) {
        MakeBadImageTexture(nullptr);
        return true;
    }
    // DDS stores height before width. A mip count of 0 is read as one level.
    const uint32_t height = ReadU32(data + 12);
    const uint32_t width = ReadU32(data + 16);
    const uint32_t mipCount = std::max(1u, ReadU32(data + 28));
    // Not negative, since size is at least kDDSHeaderBytes here.
    const uint64_t dataBytes = uint64_t(size - kDDSHeaderBytes);
    const uint8_t* pixels = data + kDDSHeaderBytes;

    // OpenGL takes no image without pixels, none with a side past its largest texture, and none
    // whose side is negative as its signed size.
    GLint largest = 0;
    zqgl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // If the query reports nothing, only the INT_MAX bound applies.
    const uint32_t limit = largest > 0 ? uint32_t(largest) : uint32_t(INT_MAX);
    if (width == 0 || height == 0 || width > limit || height > limit) {
        MakeBadImageTexture(("has an image of " + std::to_string(width) + " x " + std::to_string(height) +
                             ", a size OpenGL takes no image of")
                                .c_str());
        return true;
    }
    // Every level must lie inside the block before anything is uploaded.
    if (mipCount > kMaxMipLevels) {
        MakeBadImageTexture("has more mip levels than any image can have");
        return true;
    }
    // The total is checked after each level, so the loop stops at the first level that runs past
    // the end of the block. Example: a 4 x 4 DXT1 image with 3 levels needs 8 + 8 + 8 = 24 bytes,
    // since 4 x 4, 2 x 2 and 1 x 1 each take one block.
    uint64_t needed = 0;
    for (uint32_t level = 0, w = width, h = height; level < mipCount; ++level) {
        needed += LevelBytes(format, w, h);
        if (needed > dataBytes) {
            MakeBadImageTexture("has mip levels that pass the end of its image data");
            return true;
        }
        // Halved as OpenGL does, never below 1. Example: 5 x 3, then 2 x 1, then 1 x 1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }

    GLuint name = 0;
    zqgl.GenTextures(1, &name);
    // SetGLTexture deletes any texture the record held before.
    SetGLTexture(name);
    zqgl.BindTexture(GL_TEXTURE_2D, name);
    // DDS rows are tightly packed. With the default alignment of 4, a 15-byte row of five 24-bit
    // pixels would be read as 16 bytes.
    zqgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Reads from `pixels`, which the mip loop advances. Compressed data goes with its byte count.
    // Other data gives mD3DFormat as the internal format and the header's layout as the source
    // layout.
    auto upload = [&](uint32_t level, uint32_t w, uint32_t h, uint64_t bytes) {
        if (format.mCompressed)
            zqgl.CompressedTexImage2D(GL_TEXTURE_2D, GLint(level), format.mCompressed, GLsizei(w), GLsizei(h), 0,
                                      GLsizei(bytes), pixels);
        else
            zqgl.TexImage2D(GL_TEXTURE_2D, GLint(level), mD3DFormat, GLsizei(w), GLsizei(h), 0, format.mFormat,
                            format.mType, pixels);
    };
    // The file carries its own levels. _UpdateParameters runs on the bound texture with the new
    // level count, then each level is uploaded in turn and its bytes are added to the VRAM
    // estimate, which starts from 0.
    if (mipCount >= 2) {
        mNumMipLevels = mipCount;
        _UpdateParameters();
        SetEstimatedVramUsage(0);
        for (uint32_t level = 0, w = width, h = height; level < mipCount; ++level) {
            const uint64_t bytes = LevelBytes(format, w, h);
            upload(level, w, h, bytes);
            AddEstimatedVramUsage(uint32_t(bytes));
            pixels += bytes;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    } else {
        // A single stored level gets a generated chain only when the members ask for more than one
        // level, say it is mipmapped, and the image is not compressed.
        const bool generate = mNumMipLevels > 1 && mbIsMipMapped && !format.mCompressed;
        if (!generate) {
            mNumMipLevels = 1;
            _UpdateParameters();
            SetEstimatedVramUsage(uint32_t(dataBytes));
        } else {
            _UpdateParameters();
            // Set before the upload, so uploading level 0 builds the chain. The estimate adds a
            // third for the smaller levels. Example: 3000 block bytes are counted as 4000.
            zqgl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
            SetEstimatedVramUsage(uint32_t(dataBytes * 4 / 3));
        }
        // Only level 0 is sent, with its computed size. Any bytes after it are left unused.
        upload(0, width, height, LevelBytes(format, width, height));
    }
    // Leaves the active unit with no 2D texture bound, as the creation routines do.
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool ZqTexture::SerializeImage(MetaStream& stream)
{
    int32_t bytes = 0;
    // Writing always puts a count of 0 and no DDS bytes.
    if (stream.IsWrite()) {
        stream.serialize_int32(bytes);
        return true;
    }
    // Converted before the count is read, so it holds an OpenGL format even when no image follows.
    mD3DFormat = GLFormatFromD3DFormat(mD3DFormat);
    stream.serialize_int32(bytes);
    // A count the stream cannot deliver fails the read without a red texture.
    if (stream.IsBad())
        return false;
    // A count beyond the stream makes the red texture, damages the stream and fails the read.
    if (bytes < 0 || bytes > stream.GetBytesLeft()) {
        MakeBadImageTexture(
            ("has an image of " + std::to_string(bytes) + " bytes, more than its stream holds").c_str());
        stream.MarkBad("a texture image runs past the end of its data");
        return false;
    }
    // Make room first when the heap could not hold the image twice; the read goes on either way.
    const int64_t free = CacheHeapServices::Get().GetHeapSize() - ObjCacheMgr::GetHeapInUse(-1);
    // Example: 3,000,000 image bytes with 4,000,000 bytes free asks the cache to reclaim
    // 2,000,000. The request is capped at UINT32_MAX.
    if (free < 2 * int64_t(bytes)) {
        ObjCacheMgr::ReclaimMemory(uint32_t(std::min<int64_t>(2 * int64_t(bytes) - free, UINT32_MAX)), -1, nullptr,
                                   false);
        zqgl.Flush();
    }
    char* block = nullptr;
    bool fromTempBuffer = false;
    // The thread's temp buffer is used when it is free and large enough, otherwise the heap.
    // fromTempBuffer records where the block must go back to. A count of 0 allocates nothing.
    if (bytes > 0) {
        if (!Thread::IsTempBufferLocked() && Thread::GetTempBufferSize() >= bytes) {
            block = Thread::LockTempBuffer();
            fromTempBuffer = block != nullptr;
        }
        if (!block)
            block = static_cast<char*>(MacHeap::Alloc(bytes));
        if (!block) {
            MakeBadImageTexture("has an image too large for the engine heap");
            stream.MarkBad("no memory for a texture image");
            return false;
        }
    }
    // Only a full delivery counts as read.
    const bool read = bytes == 0 || stream.ReadData(block, bytes) == bytes;
    // Deciphered in place before ReadDDS parses the header. Example: 3000 bytes decipher 2048, 100
    // bytes decipher 96, and fewer than 8 bytes decipher none.
    if (read && bytes > 0 && mbEncrypted) {
        Blowfish cipher;
        cipher.Reset();
        cipher.Decrypt(block, unsigned(std::min(bytes - bytes % 8, kMaxEncipheredHead)));
    }
    // A short read gives the red texture and fails the serialize. A count of 0 only logs, and the
    // texture keeps no image. Otherwise ReadDDS runs, and its result needs no check.
    if (!read)
        MakeBadImageTexture("has an image its stream could not deliver");
    else if (bytes == 0)
        ConsoleBase::Log(0) << "Texture "
                            << "\"" << mName << "\""
                            << " has no DirectX data!\n";
    else
        ReadDDS(reinterpret_cast<const uint8_t*>(block), bytes);
    // The block goes back to wherever it came from.
    if (fromTempBuffer)
        Thread::ReleaseTempBuffer();
    else
        MacHeap::Free(block);
    return read;
}

bool ZqTexture::SerializeRawRGB(MetaStream& stream)
{
    // The working size, which MetaOperation_Serialize copies from the members before the blocks
    // run. The product is formed in 64 bits. Example: 1024 x 512 x 3 = 1,572,864 bytes.
    const uint64_t bytes = uint64_t(mCurrentWidth) * uint64_t(mCurrentHeight) * 3;
    if (stream.IsWrite()) {
        if (bytes == 0)
            return true;
        // The members' size is written as OpenGL holds it: a wider or taller image is cut to it,
        // a size the image does not hold (the members of a file stating any size) is refused.
        const GLuint texture = GetGLTexture();
        GLint glWidth = 0, glHeight = 0;
        // Without an OpenGL texture the held size stays 0 x 0, so any non-zero stated size is
        // refused below.
        if (texture) {
            zqgl.BindTexture(GL_TEXTURE_2D, texture);
            zqgl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &glWidth);
            zqgl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &glHeight);
        }
        glWidth = std::max(glWidth, 0);
        glHeight = std::max(glHeight, 0);
        // Example: members stating 256 x 256 on a texture holding 128 x 256 are refused, which
        // fails the whole serialize.
        if (mCurrentWidth > uint32_t(glWidth) || mCurrentHeight > uint32_t(glHeight)) {
            ConsoleBase::Log(0) << "Texture \"" << mName << "\" states " << mCurrentWidth << " x " << mCurrentHeight
                                << " pixels but holds " << glWidth << " x " << glHeight << ": not written as raw RGB\n";
            zqgl.BindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
        const uint64_t glBytes = uint64_t(glWidth) * uint64_t(glHeight) * 3;
        // WriteData takes an int count.
        if (bytes > uint64_t(INT_MAX) || glBytes > uint64_t(INT_MAX)) {
            zqgl.BindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
        // One buffer holds the stated size for output and one holds OpenGL's full level 0 for the
        // read-back.
        ZqScratch scratch{int64_t(bytes)};
        ZqScratch readBack{int64_t(glBytes)};
        uint8_t* out = scratch.Bytes();
        uint8_t* gl = readBack.Bytes();
        if (!out || (!gl && glBytes > 0)) {
            zqgl.BindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
        // Zeroed, so every byte written has a set value.
        std::memset(out, 0, size_t(bytes));
        if (glBytes > 0) {
            // Packed rows of glWidth x 3 bytes, matching the row indexing below. Example: 5 pixels
            // give 15 bytes, not 16.
            zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, gl);
            // The top-left rectangle of the stated size is copied. Example: holding 256 x 128 and
            // stating 200 x 100, each of 100 rows copies 600 bytes from offset y x 768 to y x 600.
            const uint32_t rows = std::min<uint32_t>(mCurrentHeight, uint32_t(glHeight));
            const size_t rowBytes = size_t(std::min<uint32_t>(mCurrentWidth, uint32_t(glWidth))) * 3;
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(out + size_t(y) * mCurrentWidth * 3, gl + size_t(y) * size_t(glWidth) * 3, rowBytes);
        }
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        // Succeeds only if the stream takes every byte.
        return stream.WriteData(reinterpret_cast<const char*>(out), int(bytes)) == int(bytes);
    }
    // The size is checked before anything is allocated. A size too large gives the red texture and
    // damages the stream.
    if (bytes > uint64_t(stream.GetBytesLeft())) {
        MakeBadImageTexture(
            ("has " + std::to_string(bytes) + " bytes of raw pixels, more than its stream holds").c_str());
        stream.MarkBad("raw texture pixels run past the end of their data");
        return false;
    }
    // A size of 0 reads nothing and makes no texture.
    if (bytes == 0)
        return true;
    ZqScratch scratch{int64_t(bytes)};
    char* pixels = scratch.Get();
    // Failing here returns false without a red texture and without marking the stream.
    if (!pixels || stream.ReadData(pixels, int(bytes)) != int(bytes))
        return false;
    // The new name replaces any texture the record held.
    GLuint name = 0;
    zqgl.GenTextures(1, &name);
    SetGLTexture(name);
    zqgl.BindTexture(GL_TEXTURE_2D, name);
    zqgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    zqgl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, GLsizei(mCurrentWidth), GLsizei(mCurrentHeight), 0, GL_RGB,
                    GL_UNSIGNED_BYTE, pixels);
    SetEstimatedVramUsage(uint32_t(bytes));
    // One level, with linear filtering and edge clamping set here directly, not through
    // mSamplerState or _UpdateParameters. LOD 0 to 0 keeps sampling on level 0.
    zqgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 0.0f);
    zqgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 0.0f);
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    // The image is a plain single-level texture whatever the members said.
    mNumMipLevels = 1;
    mType = eTxTypeOrdinary;
    return true;
}

bool ZqTexture::SerializeBlocks(MetaStream& stream, int blocks)
{
    // Blocks are handled in stream order: JPEG, embedded slot 0, embedded slot 1, normal map, raw
    // RGB. `blocks` holds the bits taken before the image was read.
    const bool reading = stream.IsRead();
    if (blocks & eTxDataJPEG) {
        if (reading) {
            // The record is held by this texture alone here, because MetaOperation_Serialize
            // releases a shared one before reading. The old JPEG data is freed before new data is
            // read.
            Shared& shared = Own();
            MacHeap::Free(shared.mpJPEGData);
            shared.mpJPEGData = nullptr;
            if (mJPEGTextureDataSize < 0 || mJPEGTextureDataSize > stream.GetBytesLeft()) {
                MakeBadImageTexture(("has a JPEG block of " + std::to_string(mJPEGTextureDataSize) +
                                     " bytes, more than its stream holds")
                                        .c_str());
                mJPEGTextureDataSize = 0;
                stream.MarkBad("a texture's JPEG block runs past the end of its data");
                return false;
            }
            // A size of 0 with the JPEG bit reads nothing and leaves no JPEG data.
            if (mJPEGTextureDataSize > 0) {
                shared.mpJPEGData = MacHeap::Alloc(mJPEGTextureDataSize);
                // A failed allocation or a short read zeroes the size and fails the serialize.
                if (!shared.mpJPEGData || stream.ReadData(static_cast<char*>(shared.mpJPEGData),
                                                          mJPEGTextureDataSize) != mJPEGTextureDataSize) {
                    mJPEGTextureDataSize = 0;
                    MetaStream::SetWriteback();
                    return false;
                }
            }
        } else if (mJPEGTextureDataSize > 0 && GetJPEGData()) {
            // Writing happens only when both a size and data are present.
            if (stream.WriteData(static_cast<const char*>(GetJPEGData()), mJPEGTextureDataSize) !=
                mJPEGTextureDataSize) {
                mJPEGTextureDataSize = 0;
                MetaStream::SetWriteback();
            }
        }
    }
    // Slot 0 belongs to bit 0x08 and slot 1 to bit 0x20.
    const int embeddedBits[2] = {eTxDataEmbedded1, eTxDataEmbedded2};
    for (int slot = 0; slot < 2; ++slot) {
        if (!(blocks & embeddedBits[slot]))
            continue;
        if (reading) {
            Shared& shared = Own();
            // When reading, the old embedded texture is deleted and an empty one is read in its
            // place.
            delete shared.mpEmbedded[slot];
            shared.mpEmbedded[slot] = new ZqTexture();
        }
        // When writing, the texture exists, since MetaOperation_Serialize cleared the bit of an
        // empty slot. A failure here ends the remaining blocks.
        if (!SerializeNested(stream, GetEmbeddedTexture(slot)))
            return false;
    }
    if (blocks & eTxDataNormalMap) {
        if (reading) {
            ZqTexture* variant = new ZqTexture();
            Shared& shared = Own();
            // Keyed by the detail brightness. A variant already stored under the same key is
            // deleted, and the new one goes into the record before it is read, so the record owns
            // it even if the read fails.
            if (ZqTexture** old = shared.mNormalMaps.ValueAtKey(mDetailMapBrightness))
                delete *old;
            shared.mNormalMaps.insert(mDetailMapBrightness, variant);
            if (!SerializeNested(stream, variant))
                return false;
        } else if (!SerializeNested(stream, GetNormalMapVariant(mDetailMapBrightness))) {
            return false;
        }
    }
    // Raw RGB comes last, and its result is the result.
    if (blocks & eTxDataRawRGB)
        return SerializeRawRGB(stream);
    return true;
}

MetaOpResult ZqTexture::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData)
{
    ZqTexture* texture = static_cast<ZqTexture*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!texture || !stream)
        return eMetaOp_Fail;
    if (stream->IsWrite()) {
        // When the test passes, every bit of the mask is cleared, including eTxDataGL and
        // eTxDataJPEG, and only 0x40 is set. This changes the texture itself. Example: 0x0D
        // becomes 0x48, because 0x08 lies outside the mask and stays.
        if (texture->mTextureDataFormats.Test(eTxDataWrittenAsRaw)) {
            texture->mTextureDataFormats.Clear(eTxDataWrittenAsRaw);
            texture->mTextureDataFormats.Set(eTxDataRawRGB);
        }
        // A block bit without its texture would promise bytes the stream never gets.
        if (!texture->GetEmbeddedTexture(0))
            texture->mTextureDataFormats.Clear(eTxDataEmbedded1);
        if (!texture->GetEmbeddedTexture(1))
            texture->mTextureDataFormats.Clear(eTxDataEmbedded2);
        if (!texture->GetNormalMapVariant(texture->mDetailMapBrightness))
            texture->mTextureDataFormats.Clear(eTxDataNormalMap);
    } else if (texture->mpShared && texture->mpShared->mHolders > 1) {
        // Reading replaces what the texture owns; copies keep what they share.
        texture->Release();
    }
    // The members are read or written in the order InternalGetMetaClassDescription lists them.
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail)
        return eMetaOp_Fail;

    // Set on writing too, where SerializeRawRGB uses it as the size to write.
    texture->mCurrentWidth = texture->mWidth;
    texture->mCurrentHeight = texture->mHeight;
    // Given to the embedded and normal-map textures the record holds at this point.
    for (int slot = 0; slot < 2; ++slot) {
        if (ZqTexture* embedded = texture->GetEmbeddedTexture(slot))
            embedded->mbEmbedMipMaps = texture->mbEmbedMipMaps;
    }
    if (texture->mpShared) {
        for (auto& variant : texture->mpShared->mNormalMaps)
            variant.second->mbEmbedMipMaps = texture->mbEmbedMipMaps;
    }

    // Captured before the image, so the blocks follow what the members declare whatever image
    // handling does to the flags afterwards.
    const int blocks = texture->mTextureDataFormats.mFlags;
    // Without texture data no image count is read or written, but the blocks still follow.
    if (!texture->mbHasTextureData)
        ConsoleBase::Log(0) << "\"" << texture->mName << "\""
                            << " has no texture data.\n";
    else if (!texture->SerializeImage(*stream))
        return eMetaOp_Fail;
    if (!texture->SerializeBlocks(*stream, blocks))
        return eMetaOp_Fail;
    // A read fails if anything along the way damaged the stream.
    return stream->IsRead() && stream->IsBad() ? eMetaOp_Fail : eMetaOp_Succeed;
}

MetaOpResult ZqTexture::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void* pUserData)
{
    ZqTexture* texture = static_cast<ZqTexture*>(pObj);
    HandleObjectInfo* record = static_cast<HandleObjectInfo*>(pUserData);
    if (!texture || !record)
        return eMetaOp_Fail;
    // Only the object itself is counted on the heap. VRAM is the estimate the uploads left.
    record->SetHeapUsage(unsigned(sizeof(ZqTexture)));
    record->SetVramUsage(texture->GetEstimatedVramUsage());
    return eMetaOp_Succeed;
}

MetaOpResult ZqTexture::MetaOperation_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*)
{
    return eMetaOp_Succeed;
}

MetaOpResult ZqTexture::MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
{
    // Writes -1 to the float the caller passes, when one is given.
    if (pUserData)
        *static_cast<float*>(pUserData) = -1.0f;
    return eMetaOp_Succeed;
}

MetaOpResult ZqTexture::MetaOperation_SetObjectName(void* pObj, const MetaClassDescription*,
                                                    const MetaMemberDescription*, void* pUserData)
{
    ZqTexture* texture = static_cast<ZqTexture*>(pObj);
    const String* name = static_cast<const String*>(pUserData);
    if (!texture || !name)
        return eMetaOp_Fail;
    // Only mName changes.
    texture->mName = *name;
    return eMetaOp_Succeed;
}

void ZqTexture::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static, so the descriptions outlive this call. sMembers holds exactly the 27 members
    // described below.
    static MetaMemberDescription sMembers[27];
    static MetaEnumValue sAlphaModes[4];
    static MetaEnumValue sWiiFormats[3];
    static MetaOperationDescription sAddToCache, sAddToChoreInst, sGetLength, sSerialize, sSetObjectName;
    // The extension of texture files.
    pDesc->mExtension = "d3dtx";
    // This order is the stored order of the members, so reordering these lines changes the file
    // layout.
    int m = 0;
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mSamplerState, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mName, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mImportName, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mToolProps, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mbHasTextureData, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mbIsMipMapped, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mbEmbedMipMaps, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mNumMipLevels, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mD3DFormat, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mWidth, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mHeight, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mWiiForceWidth, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mWiiForceHeight, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mbWiiForceUncompressed, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mType, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mTextureDataFormats, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mTplTexutreDataSize, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mTplAlphaDataSize, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mJPEGTextureDataSize, 0);
    MetaMemberDescription& alphaMode = sMembers[m++];
    // Stored as an int, with names for its four values.
    ZQ_META_MEMBER(pDesc, alphaMode, ZqTexture, mAlphaMode, kMetaMember_EnumInt);
    alphaMode.AddEnumValue(&sAlphaModes[0], "eTxAlphaUnkown", eTxAlphaUnkown);
    alphaMode.AddEnumValue(&sAlphaModes[1], "eTxNoAlpha", eTxNoAlpha);
    alphaMode.AddEnumValue(&sAlphaModes[2], "eTxAlphaTest", eTxAlphaTest);
    alphaMode.AddEnumValue(&sAlphaModes[3], "eTxAlphaBlend", eTxAlphaBlend);
    MetaMemberDescription& wiiFormat = sMembers[m++];
    ZQ_META_MEMBER(pDesc, wiiFormat, ZqTexture, mWiiTextureFormat, kMetaMember_EnumInt);
    wiiFormat.AddEnumValue(&sWiiFormats[0], "eTxWiiFormatDefault", eTxWiiFormatDefault);
    wiiFormat.AddEnumValue(&sWiiFormats[1], "eTxWiiFormatAlphaOnly", eTxWiiFormatAlphaOnly);
    wiiFormat.AddEnumValue(&sWiiFormats[2], "eTxWiiFormatRGBA24", eTxWiiFormatRGBA24);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mbAlphaHDR, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mbEncrypted, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mDetailMapBrightness, 0);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mNormalMapFmt, 0);
    // Described, but marked not to be serialized.
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mbEnablePreview, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, sMembers[m++], ZqTexture, mbForcePreviewRebuild, kMetaMember_NotSerialized);

    // Each operation record is static, and install gives it its id and function before handing it
    // to pDesc.
    auto install = [pDesc](MetaOperationDescription& op, int id, MetaOperation fn) {
        op.mId = id;
        op.mpOpFn = fn;
        pDesc->InstallSpecializedMetaOperation(&op);
    };
    install(sAddToCache, eMetaOpAddToCache, &MetaOperation_AddToCache);
    install(sAddToChoreInst, eMetaOpAddToChoreInst, &MetaOperation_AddToChoreInst);
    install(sGetLength, eMetaOpGetLength, &MetaOperation_GetLength);
    install(sSerialize, eMetaOpSerialize, &MetaOperation_Serialize);
    install(sSetObjectName, eMetaOpSetObjectName, &MetaOperation_SetObjectName);
}
