// Texture streams read into OpenGL textures and drawn 1:1: every DDS layout the reader knows,
// mip chains, generated mipmaps, enciphered heads, the blocks after the image, the red texture
// for images that cannot be used, writing as raw RGB, loading through the object cache.
//
// The streams come from tools/fixtures/make_d3dtx_fixtures.py around the DDS images of
// tools/fixtures/make_dds_fixtures.py (ImageMagick's DXT1, DXT5, BGRA and BGR, and the published layout
// for the rest); the pixels each level must show come from the same generator (decoded by
// Pillow and ImageMagick, or expanded from the bits it wrote). llvmpipe may differ by one unit
// on DXT colours and on expansions of 4- and 5-bit channels.

#include "core/thread/Thread.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/Handle.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryFileSysScope.h"

namespace {

using zqtest::MemoryFileSysScope;

class GLTextureFileTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        zqtest::GLDeviceTest::SetUp();
        Meta::InitializeIntrinsics();
        MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription();
        mpFiles = std::make_unique<MemoryFileSysScope>();
        mpFiles->mLines.mLines.clear();
    }

    void TearDown() override
    {
        mpFiles.reset();
        zqtest::GLDeviceTest::TearDown();
    }

    static std::string Fixture(const std::string& name)
    {
        return MemoryFileSysScope::ReadFixture("texture/d3dtx/" + name + ".d3dtx");
    }

    static std::string Expected(const std::string& name, int level)
    {
        return MemoryFileSysScope::ReadFixture("texture/dds/" + name + ".L" + std::to_string(level) + ".rgba");
    }

    // Reads a stream held in memory into the texture; the result of the serialize operation.
    bool ReadBytes(const std::string& bytes, ZqTexture& texture, const std::string& name = "t.d3dtx")
    {
        mpFiles->AddFile(name, bytes);
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&texture, MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result != eMetaOp_Fail;
    }

    bool Read(const std::string& fixture, ZqTexture& texture) { return ReadBytes(Fixture(fixture), texture); }

    // The stream a texture writes.
    std::string Write(ZqTexture& texture)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open("data/out.d3dtx", eMetaStream_Write, 0));
        EXPECT_EQ(eMetaOp_Succeed,
                  PerformMetaOperation(&texture, MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription(),
                                       nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream));
        EXPECT_TRUE(stream.Close());
        return mpFiles->mpData->mFiles["out.d3dtx"];
    }

    static GLint LevelParameter(GLuint texture, int level, GLenum name)
    {
        GLint value = -1;
        zqgl.BindTexture(GL_TEXTURE_2D, texture);
        zqgl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        return value;
    }

    // Level `level` of the texture drawn 1:1 at the bottom-left corner, nearest filtering, read
    // back with the bottom row first (the first row of the image).
    std::vector<uint8_t> DrawLevel(ZqTexture& texture, int level, int width, int height)
    {
        texture.SetFiltered(false);
        zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
        zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        const uint8_t black[4] = {0, 0, 0, 0};
        ClearTo(black);
        DrawTextured(texture.GetGLTexture(), 0, 0, width, height);
        zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
        zqgl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        return ReadBlock(0, 0, width, height);
    }

    // Every channel within `tolerance` of the expected bytes.
    static ::testing::AssertionResult PixelsNear(const std::vector<uint8_t>& actual, const std::string& expected,
                                                 int width, int tolerance = 1)
    {
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
        int wrong = 0;
        std::string first;
        for (size_t i = 0; i < actual.size(); ++i) {
            const int want = uint8_t(expected[i]);
            if (std::abs(int(actual[i]) - want) > tolerance && wrong++ == 0) {
                const size_t pixel = i / 4;
                first = "pixel (" + std::to_string(pixel % width) + ", " + std::to_string(pixel / width) +
                        ") channel " + std::to_string(i % 4) + " is " + std::to_string(actual[i]) + ", expected " +
                        std::to_string(want);
            }
        }
        if (wrong)
            return ::testing::AssertionFailure() << wrong << " channels differ; " << first;
        return ::testing::AssertionSuccess();
    }

    static bool IsSolidRed(const ZqTexture& texture)
    {
        if (texture.mWidth != 4 || texture.mHeight != 4 || !texture.GetGLTexture())
            return false;
        uint8_t texels[16 * 4] = {};
        zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        for (int i = 0; i < 16; ++i) {
            if (texels[4 * i] != 255 || texels[4 * i + 1] != 0 || texels[4 * i + 2] != 0 || texels[4 * i + 3] != 255)
                return false;
        }
        return true;
    }

    std::unique_ptr<MemoryFileSysScope> mpFiles;
};

// Each layout: the OpenGL format it becomes, its levels with their sizes, the estimate (the
// level sizes of the DDS layout added up by hand), and every level's pixels.
TEST_F(GLTextureFileTest, ImagesOfEveryLayoutShowTheirPixels)
{
    const struct {
        const char* mName;
        GLint mFormat;
        uint32_t mLevels;
        int mWidth, mHeight;
        uint32_t mEstimate;
    } cases[] = {
        {"dxt1_mips", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 6, 32, 16, 256 + 64 + 16 + 8 + 8 + 8},
        {"dxt3_mips", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 16, 8, 128 + 32 + 16 + 16},
        {"dxt5_mips", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 6, 32, 16, 512 + 128 + 32 + 16 + 16 + 16},
        {"bgr24", GL_RGB8, 1, 13, 7, 13 * 7 * 3},
        {"rgba32", GL_RGBA8, 1, 9, 5, 9 * 5 * 4},
        {"rgb565", GL_RGB5, 1, 15, 6, 15 * 6 * 2},
        {"argb1555", GL_RGB5_A1, 1, 7, 4, 7 * 4 * 2},
        {"argb4444", GL_RGBA4, 1, 8, 6, 8 * 6 * 2},
        {"rgb332", GL_R3_G3_B2, 1, 11, 3, 11 * 3},
        {"a8", GL_ALPHA8, 1, 5, 5, 5 * 5},
        {"l8", GL_LUMINANCE8, 1, 13, 3, 13 * 3},
        {"a8l8", GL_LUMINANCE8_ALPHA8, 1, 6, 4, 6 * 4 * 2},
        {"a2b10g10r10", GL_RGB10_A2, 1, 6, 3, 6 * 3 * 4},
        {"a2r10g10b10", GL_RGB10_A2, 1, 6, 3, 6 * 3 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        ZqTexture texture;
        ASSERT_TRUE(Read(c.mName, texture));
        EXPECT_EQ(texture.mD3DFormat, c.mFormat);
        EXPECT_EQ(texture.mNumMipLevels, c.mLevels);
        EXPECT_EQ(texture.GetEstimatedVramUsage(), c.mEstimate);
        EXPECT_TRUE(texture.mbHasTextureData);
        for (uint32_t level = 0, w = c.mWidth, h = c.mHeight; level < c.mLevels; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            EXPECT_EQ(LevelParameter(texture.GetGLTexture(), int(level), GL_TEXTURE_WIDTH), GLint(w));
            EXPECT_EQ(LevelParameter(texture.GetGLTexture(), int(level), GL_TEXTURE_HEIGHT), GLint(h));
            EXPECT_TRUE(
                PixelsNear(DrawLevel(texture, int(level), int(w), int(h)), Expected(c.mName, int(level)), int(w)));
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    EXPECT_TRUE(mpFiles->mLines.mLines.empty()) << mpFiles->mLines.mLines.front();
}

TEST_F(GLTextureFileTest, LevelsOfALargeChainAndGeneratedMipmaps)
{
    // 256 x 128 DXT5 in 9 levels: 64 x 32 blocks of 16 bytes down to one block.
    ZqTexture chain;
    ASSERT_TRUE(Read("dxt5_256x128", chain));
    EXPECT_EQ(chain.mNumMipLevels, 9u);
    EXPECT_EQ(chain.GetEstimatedVramUsage(), 32768u + 8192 + 2048 + 512 + 128 + 32 + 16 + 16 + 16);
    for (int level = 0; level < 9; ++level) {
        EXPECT_EQ(LevelParameter(chain.GetGLTexture(), level, GL_TEXTURE_WIDTH), std::max(1, 256 >> level));
        EXPECT_EQ(LevelParameter(chain.GetGLTexture(), level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                  std::max(1, (256 >> level) / 4) * std::max(1, (128 >> level) / 4) * 16);
    }

    // One stored level of 32-bit BGRA, eight wanted: OpenGL makes the others; the estimate is
    // 4/3 of the image.
    ZqTexture generated;
    ASSERT_TRUE(Read("bgra32_generated", generated));
    EXPECT_EQ(generated.mD3DFormat, GL_RGBA8);
    EXPECT_EQ(generated.mNumMipLevels, 8u);
    EXPECT_EQ(generated.GetEstimatedVramUsage(), 20u * 12 * 4 * 4 / 3);
    GLint generate = 0;
    zqgl.BindTexture(GL_TEXTURE_2D, generated.GetGLTexture());
    zqgl.GetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(generate, GL_TRUE);
    EXPECT_EQ(LevelParameter(generated.GetGLTexture(), 2, GL_TEXTURE_WIDTH), 5);
    EXPECT_TRUE(PixelsNear(DrawLevel(generated, 0, 20, 12), Expected("bgra32", 0), 20, 0));
}

// Enciphered heads: all of a 1,000-byte image, the first 2,048 bytes of a 5,000-byte one.
TEST_F(GLTextureFileTest, EncipheredHeadsReadAsThePlainImage)
{
    const struct {
        const char* mName;
        const char* mPlain;
        int mWidth, mHeight;
    } cases[] = {{"l8_1000_enciphered", "l8_1000", 109, 8}, {"l8_5000_enciphered", "l8_5000", 203, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        ZqTexture texture;
        ASSERT_TRUE(Read(c.mName, texture));
        EXPECT_TRUE(texture.mbEncrypted);
        EXPECT_TRUE(PixelsNear(DrawLevel(texture, 0, c.mWidth, c.mHeight), Expected(c.mPlain, 0), c.mWidth, 0));
    }
}

// Images that cannot be used give the red 4 x 4 texture: a layout the reader does not know or a
// compressed image the members do not announce quietly, damage with a line naming the texture;
// an image count beyond the stream also fails the read.
TEST_F(GLTextureFileTest, UnusableImagesGiveTheRedTexture)
{
    const struct {
        const char* mName;
        const char* mLine;  // null: no line
        bool mbReads;
    } cases[] = {
        {"dxt5_as_argb", nullptr, true},
        {"unknown_masks", nullptr, true},
        {"short_dds", "Texture \"short_dds\" has a DDS image shorter than its header", true},
        {"mips_past_data", "Texture \"mips_past_data\" has mip levels that pass the end of its image data", true},
        {"count_past_end", "Texture \"count_past_end\" has an image of", false},
        // 6 x 6 needs 2 x 2 blocks; the image holds one.
        {"dxt1_6x6_short", "Texture \"dxt1_6x6_short\" has mip levels that pass the end of its image data", true},
        {"dxt1_width_0", "Texture \"dxt1_width_0\" has an image of 0 x 4, a size OpenGL takes no image of", true},
        {"dxt1_width_negative",
         "Texture \"dxt1_width_negative\" has an image of 2147483648 x 4, a size OpenGL takes no image of", true},
        {"dxt1_width_huge", "Texture \"dxt1_width_huge\" has an image of 1048576 x 4, a size OpenGL takes no image of",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mpFiles->mLines.mLines.clear();
        ZqTexture texture;
        EXPECT_EQ(Read(c.mName, texture), c.mbReads);
        EXPECT_TRUE(IsSolidRed(texture));
        if (c.mLine)
            EXPECT_TRUE(mpFiles->mLines.Saw(c.mLine));
        else
            EXPECT_TRUE(mpFiles->mLines.mLines.empty());
    }
}

// A compressed image whose sides are not multiples of 4 takes whole blocks at the edges: 6 x 6
// is 2 x 2 solid blocks, red and green over blue and white (first rows first).
TEST_F(GLTextureFileTest, CompressedSidesTakeWholeBlocks)
{
    ZqTexture texture;
    ASSERT_TRUE(Read("dxt1_6x6", texture));
    EXPECT_EQ(LevelParameter(texture.GetGLTexture(), 0, GL_TEXTURE_WIDTH), 6);
    EXPECT_EQ(LevelParameter(texture.GetGLTexture(), 0, GL_TEXTURE_HEIGHT), 6);
    EXPECT_EQ(texture.GetEstimatedVramUsage(), 4u * 8);
    const uint8_t blocks[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    std::string want;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            want.append(reinterpret_cast<const char*>(blocks[(y / 4) * 2 + x / 4]), 4);
    EXPECT_TRUE(PixelsNear(DrawLevel(texture, 0, 6, 6), want, 6, 0));
    EXPECT_TRUE(mpFiles->mLines.mLines.empty()) << mpFiles->mLines.mLines.front();
}

// Raw RGB pixels after an empty image (as the engine writes), and a texture without data.
TEST_F(GLTextureFileTest, RawPixelsAndTheMissingImageLines)
{
    ZqTexture raw;
    ASSERT_TRUE(Read("raw_rgb", raw));
    EXPECT_TRUE(mpFiles->mLines.Saw("Texture \"raw_rgb\" has no DirectX data!"));
    EXPECT_EQ(raw.GetEstimatedVramUsage(), 5u * 3 * 3);
    EXPECT_EQ(raw.mNumMipLevels, 1u);
    std::vector<uint8_t> texels(5 * 3 * 3);
    zqgl.BindTexture(GL_TEXTURE_2D, raw.GetGLTexture());
    zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    GLint wrap = 0, filter = 0;
    zqgl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    zqgl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(filter, GL_LINEAR);
    for (int y = 0; y < 3; ++y)  // the generator's pattern, in file order
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(texels[(y * 5 + x) * 3 + c], (7 * x + 31 * y + 3 * c) % 256);

    ZqTexture none;
    ASSERT_TRUE(Read("no_texture_data", none));
    EXPECT_TRUE(mpFiles->mLines.Saw("\"no_texture_data\" has no texture data."));
    EXPECT_EQ(none.GetGLTexture(), 0u);
}

// A JPEG block, the second embedded texture and a normal map before raw pixels; copies share
// them and the last holder deletes them (the sanitizer sees a second deletion).
TEST_F(GLTextureFileTest, BlocksAfterTheImageSharedByCopies)
{
    auto texture = std::make_unique<ZqTexture>();
    ASSERT_TRUE(Read("blocks", *texture));
    ASSERT_EQ(texture->mJPEGTextureDataSize, 37);
    const uint8_t* jpeg = static_cast<const uint8_t*>(texture->GetJPEGData());
    ASSERT_NE(jpeg, nullptr);
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(jpeg[i], i);
    EXPECT_EQ(texture->GetEmbeddedTexture(0), nullptr);
    ZqTexture* inner = texture->GetEmbeddedTexture(1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(std::string(inner->mName.c_str()), "inner");
    EXPECT_EQ(inner->mD3DFormat, GL_LUMINANCE8);
    ZqTexture* normal = texture->GetNormalMapVariant(0.5f);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(std::string(normal->mName.c_str()), "normal");
    EXPECT_EQ(texture->GetNormalMapVariant(0.25f), nullptr);
    // The raw pixels came last and replaced the image.
    EXPECT_EQ(LevelParameter(texture->GetGLTexture(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
    EXPECT_EQ(texture->mTextureDataFormats.mFlags, 0x01 | 0x04 | 0x20 | 0x10 | 0x40);

    const GLuint name = texture->GetGLTexture();
    const GLuint innerName = inner->GetGLTexture();
    {
        ZqTexture copy(*texture);
        EXPECT_EQ(copy.GetEmbeddedTexture(1), inner);
        EXPECT_EQ(copy.GetJPEGData(), jpeg);
        texture.reset();
        EXPECT_TRUE(zqgl.IsTexture(name));
        EXPECT_TRUE(zqgl.IsTexture(innerName));
        EXPECT_EQ(copy.GetNormalMapVariant(0.5f), normal);
    }
    EXPECT_FALSE(zqgl.IsTexture(name));
    EXPECT_FALSE(zqgl.IsTexture(innerName));
}

TEST_F(GLTextureFileTest, TexturesEmbeddedTooDeepAreRefused)
{
    ZqTexture texture;
    EXPECT_FALSE(Read("embedded_too_deep", texture));
    EXPECT_TRUE(mpFiles->mLines.Saw("textures embedded too deep"));
}

// Writing: the image goes out as raw RGB read back from OpenGL (formats 0x01 become 0x40) after
// an empty DDS block; reading that stream back says so and rebuilds the texture. A captured back
// buffer keeps the screen's top row first.
TEST_F(GLTextureFileTest, WrittenAsRawRGBAndReadBack)
{
    const uint8_t bottom[4] = {10, 20, 30, 255};
    const uint8_t top[4] = {200, 150, 100, 255};
    ClearTo(bottom);
    const float upper[12] = {-1, 0, 0, 1, 0, 0, -1, 1, 0, 1, 1, 0};
    RenderDevice::SetRenderStateBlock(OpenBlock());
    DrawStrip(upper, 4, top);

    ZqTexture capture;
    ASSERT_TRUE(capture.CaptureBackBuffer());
    EXPECT_EQ(capture.GetEstimatedVramUsage(), uint32_t(kWidth) * kHeight * 3);
    EXPECT_EQ(capture.mD3DFormat, 20);
    EXPECT_EQ(capture.mWidth, uint32_t(kWidth));
    std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 3);
    zqgl.BindTexture(GL_TEXTURE_2D, capture.GetGLTexture());
    zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(std::vector<int>(texels.begin(), texels.begin() + 3), (std::vector<int>{200, 150, 100}));
    EXPECT_EQ(std::vector<int>(texels.end() - 3, texels.end()), (std::vector<int>{10, 20, 30}));

    ASSERT_EQ(capture.mTextureDataFormats.mFlags, 0x01);
    const std::string written = Write(capture);
    EXPECT_EQ(capture.mTextureDataFormats.mFlags, 0x40);
    {
        // The members, an int32 0, then the pixels as OpenGL holds them, and nothing more.
        mpFiles->AddFile("layout.d3dtx", written);
        MetaStream stream;
        ASSERT_TRUE(stream.Open("layout.d3dtx", eMetaStream_Read, 0));
        ZqTexture members;
        EXPECT_EQ(Meta::MetaOperation_Serialize(
                      &members, MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription(), nullptr, &stream),
                  eMetaOp_Succeed);
        EXPECT_EQ(members.mTextureDataFormats.mFlags, 0x40);
        EXPECT_EQ(members.mWidth, uint32_t(kWidth));
        int32_t count = -1;
        stream.serialize_int32(count);
        EXPECT_EQ(count, 0);
        std::vector<uint8_t> stored(texels.size());
        EXPECT_EQ(stream.ReadData(reinterpret_cast<char*>(stored.data()), int(stored.size())), int(stored.size()));
        EXPECT_TRUE(stored == texels);
        EXPECT_EQ(stream.GetBytesLeft(), 0);
        stream.Close();
    }

    ZqTexture back;
    ASSERT_TRUE(ReadBytes(written, back));
    EXPECT_TRUE(mpFiles->mLines.Saw("has no DirectX data!"));
    std::vector<uint8_t> again(texels.size());
    zqgl.BindTexture(GL_TEXTURE_2D, back.GetGLTexture());
    zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, again.data());
    zqgl.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_TRUE(again == texels);

    // A texture read from a DDS image writes the same way; its block bits go with it.
    ZqTexture compressed;
    ASSERT_TRUE(Read("dxt1_mips", compressed));
    const std::string rewritten = Write(compressed);
    ZqTexture reread;
    ASSERT_TRUE(ReadBytes(rewritten, reread));
    EXPECT_TRUE(PixelsNear(DrawLevel(reread, 0, 32, 16), Expected("dxt1_mips", 0), 32));
}

// Members that state more pixels than the texture holds (no image at all, or a narrower one) are
// not written as raw RGB: the write fails with a line instead of inventing the missing pixels.
TEST_F(GLTextureFileTest, WritingRefusesSizesTheImageDoesNotHold)
{
    const struct {
        const char* mName;
        const char* mLine;
    } cases[] = {
        {"raw_size_unheld",
         "Texture \"raw_size_unheld\" states 20000 x 20000 pixels but holds 0 x 0: not written as raw RGB"},
        {"l8_size_unheld",
         "Texture \"l8_size_unheld\" states 4000 x 3 pixels but holds 13 x 3: not written as raw RGB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        ZqTexture texture;
        ASSERT_TRUE(Read(c.mName, texture));
        mpFiles->mLines.mLines.clear();
        MetaStream stream;
        ASSERT_TRUE(stream.Open("data/out.d3dtx", eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(&texture, MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription(),
                                       nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Fail);
        stream.Close();
        EXPECT_TRUE(mpFiles->mLines.Saw(c.mLine));
    }
}

// Through a handle: the cache loads the stream, names the texture after its record and records
// the texture's memory; with the engine heap reported full the cache is asked for room first, and
// with the temporary buffer taken the image is read into a heap block. Both loads succeed.
TEST_F(GLTextureFileTest, LoadsThroughTheObjectCache)
{
    class SmallHeap : public CacheHeapServices {
    public:
        int64_t GetHeapSize() override { return mbSmall ? 1 : CacheHeapServices::GetHeapSize(); }
        bool mbSmall = false;
    } services;
    zqtest::CacheDefaultsScope defaults;
    zqtest::ServiceScope<CacheHeapServices> heap(&services);
    auto cache = std::make_unique<ObjCacheMgr>();
    mpFiles->AddFile("cached.d3dtx", Fixture("l8"));
    mpFiles->AddFile("small.d3dtx", Fixture("rgb565"));
    {
        Handle<ZqTexture> handle("cached.d3dtx");
        ZqTexture* texture = handle.ObjectPointer();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->mName.c_str()), "l8");
        EXPECT_EQ(handle.GetHandleObjectInfo()->mVramUsageKB, 1);  // 39 bytes, in whole kilobytes
        EXPECT_TRUE(PixelsNear(DrawLevel(*texture, 0, 13, 3), Expected("l8", 0), 13, 0));

        services.mbSmall = true;
        Thread::LockTempBuffer();
        Handle<ZqTexture> small("small.d3dtx");
        ASSERT_NE(small.ObjectPointer(), nullptr);
        Thread::ReleaseTempBuffer();
        services.mbSmall = false;
        EXPECT_TRUE(mpFiles->mLines.Saw("Reclaimed "));
        EXPECT_TRUE(PixelsNear(DrawLevel(*small.ObjectPointer(), 0, 15, 6), Expected("rgb565", 0), 15));
    }
    cache.reset();
}

}  // namespace
