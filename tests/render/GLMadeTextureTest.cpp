// Textures made in code, read back from OpenGL: the diffuse environment discs, gradients (the
// cartoon shades among them), the bump lookup and smooth-light ramps, the device's static
// textures, and the sampler setters. Expected pixels come from tools/fixtures/made_texture_model.py, a
// single-precision model written apart from the engine.

#include "core/thread/Thread.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/textures/ZqTexture.h"
#include "support/MemoryFileSysScope.h"

namespace {

using zqtest::MemoryFileSysScope;

// The fixture initialises the main thread, then the device. Its helpers bind a texture through
// zqgl, query it, and unbind again, so each check reads one texture's state and leaves binding 0
// behind.
class GLMadeTextureTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        // InitMainThread runs before the base SetUp, so the main thread is already initialised
        // when the device test sets up.
        Thread::InitMainThread();
        zqtest::GLDeviceTest::SetUp();
    }

    static std::string Golden(const std::string& name)
    {
        // Fixture names carry their parameters, such as env_128_40.grey or gradient_64_3.row, and
        // are read from under texture/made/.
        return MemoryFileSysScope::ReadFixture("texture/made/" + name);
    }

    // Level 0 of a texture as RGBA bytes, rows in OpenGL's order.
    static std::vector<uint8_t> Texels(const ZqTexture& texture)
    {
        // The buffer holds four bytes per texel over the whole level; the width is cast to size_t
        // first, so the product is formed in size_t.
        std::vector<uint8_t> texels(size_t(texture.mWidth) * texture.mHeight * 4);
        zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
        // Pack alignment 1 makes GetTexImage write rows back to back, so row y starts at byte
        // y*width*4, the offset that ExpectRows and the tests use.
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // Unbinding leaves target 0 bound, so later zqgl calls in a test do not act on this
        // texture by accident.
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }

    static GLint Parameter(const ZqTexture& texture, GLenum name)
    {
        GLint value = 0;
        zqgl.BindTexture(GL_TEXTURE_2D, texture.GetGLTexture());
        zqgl.GetTexParameteriv(GL_TEXTURE_2D, name, &value);
        zqgl.BindTexture(GL_TEXTURE_2D, 0);
        return value;
    }

    // Every row of the texture is the golden row.
    static void ExpectRows(const ZqTexture& texture, const std::string& golden)
    {
        const std::vector<uint8_t> texels = Texels(texture);
        const std::vector<uint8_t> row(golden.begin(), golden.end());
        // A golden row must be exactly width*4 bytes; for width 64 that is 256. The assert stops
        // the test before the comparison could read past the row.
        ASSERT_EQ(row.size(), size_t(texture.mWidth) * 4);
        for (uint32_t y = 0; y < texture.mHeight; ++y)
            ASSERT_TRUE(std::equal(row.begin(), row.end(), texels.begin() + long(y * row.size()))) << "row " << y;
    }
};

TEST_F(GLMadeTextureTest, DiffuseEnvironmentDiscs)
{
    // Two levels, 127 and 40, are each built and compared against their own grey fixture.
    for (int level : {127, 40}) {
        SCOPED_TRACE(level);
        std::unique_ptr<ZqTexture> disc(CreateDiffuseEnvMap(128, uint8_t(level)));
        EXPECT_EQ(disc->mWidth, 128u);
        EXPECT_EQ(disc->mNumMipLevels, 1u);
        // The disc is stored as GL_RGB. Reading it back as RGBA makes OpenGL fill alpha with 255,
        // which the loop below expects.
        EXPECT_EQ(disc->mD3DFormat, GL_RGB);
        const std::vector<uint8_t> texels = Texels(*disc);
        const std::string grey = Golden("env_128_" + std::to_string(level) + ".grey");
        // A grey fixture holds one byte per texel: 128*128 = 16384.
        ASSERT_EQ(grey.size(), 128u * 128);
        int wrong = 0;
        // Mismatching texels are counted rather than asserted one by one, so a failure reports how
        // many of the 16384 differ.
        for (size_t i = 0; i < grey.size(); ++i) {
            const int want = uint8_t(grey[i]);
            if (texels[4 * i] != want || texels[4 * i + 1] != want || texels[4 * i + 2] != want ||
                texels[4 * i + 3] != 255)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GLMadeTextureTest, GradientsInFlatBands)
{
    const struct {
        unsigned long mWidth, mSteps;
    } cases[] = {{64, 3}, {64, 5}, {10, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mSteps);
        ZqTexture gradient;
        ASSERT_TRUE(gradient.CreateHorizontalGradientTexture(c.mWidth, 3, Color(0.7f, 0.7f, 0.7f, 1.0f),
                                                             Color(1.0f, 1.0f, 1.0f, 1.0f), c.mSteps));
        // The estimate is width*4 bytes per row times 3 rows; for width 64 that is 768.
        EXPECT_EQ(gradient.GetEstimatedVramUsage(), uint32_t(c.mWidth * 4 * 3));
        EXPECT_EQ(gradient.mD3DFormat, GL_RGBA);
        ExpectRows(gradient, Golden("gradient_" + std::to_string(c.mWidth) + "_" + std::to_string(c.mSteps) + ".row"));
    }
    // Fewer than two steps make one flat band of the first colour.
    ZqTexture flat;
    // A step count of 0 is below two, giving one flat band of the first colour. The expected
    // bytes, 127 and 63, match 0.5*255 = 127.5 and 0.25*255 = 63.75 cut down, and 2.0 comes out
    // clamped at 255.
    flat.CreateHorizontalGradientTexture(4, 1, Color(0.5f, 0.25f, 2.0f, 1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(Texels(flat),
              (std::vector<uint8_t>{127, 63, 255, 255, 127, 63, 255, 255, 127, 63, 255, 255, 127, 63, 255, 255}));
}

TEST_F(GLMadeTextureTest, LookupRamps)
{
    ZqTexture bump;
    ASSERT_TRUE(bump.SetupBumpLookup(256, 256));
    EXPECT_EQ(bump.mType, ZqTexture::eTxTypeBumpLookup);
    // 256*4*256 = 262144 bytes for the 256 by 256 lookup.
    EXPECT_EQ(bump.GetEstimatedVramUsage(), 256u * 4 * 256);
    ExpectRows(bump, Golden("bump_256.row"));
    const GLuint name = bump.GetGLTexture();
    // A second setup on the same object returns false and leaves the GL name and the 256 width as
    // they were.
    EXPECT_FALSE(bump.SetupBumpLookup(16, 16));
    EXPECT_EQ(bump.GetGLTexture(), name);
    EXPECT_EQ(bump.mWidth, 256u);

    ZqTexture smooth;
    ASSERT_TRUE(smooth.CreateSmoothLightTexture());
    // The estimate of 512 is 256 by 2 texels at one byte each; the loop below reads exactly those
    // two rows.
    EXPECT_EQ(smooth.GetEstimatedVramUsage(), 512u);
    EXPECT_EQ(Parameter(smooth, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(smooth, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    const std::vector<uint8_t> texels = Texels(smooth);
    // In both rows, the red byte of texel x equals x, a ramp from 0 to 255.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(texels[size_t(y * 256 + x) * 4], x) << x << ", " << y;
}

// The device's static textures after a start: names, the made ones, the six cartoon shades
// (the gradients of 2 to 7 steps, clamped), and what GetToonTexture answers.
TEST_F(GLMadeTextureTest, StaticTexturesOfTheDevice)
{
    ASSERT_NE(RenderDevice::mpBumpLightMapTexture, nullptr);
    // The device's bump light map matches the same golden row as a bump lookup made at 256.
    ExpectRows(*RenderDevice::mpBumpLightMapTexture, Golden("bump_256.row"));
    EXPECT_EQ(std::string(RenderDevice::mpDiffuseEnvMap->mName.c_str()), "Static Diffuse Env Map");
    EXPECT_EQ(std::string(RenderDevice::mpDiffuseBumpLightmapEnvMap->mName.c_str()),
              "Static Diffuse Bump Lightmap Env Map");
    EXPECT_EQ(Texels(*RenderDevice::mpDiffuseEnvMap)[4 * (63 * 128 + 63)], 253);
    EXPECT_EQ(Texels(*RenderDevice::mpDiffuseBumpLightmapEnvMap)[0], 87);
    EXPECT_EQ(RenderDevice::mpSmoothLightTexture->mHeight, 2u);
    EXPECT_EQ(Texels(*RenderDevice::mpBlackTx)[0], 127);
    // Shade counts 2 to 7 each have their own texture, named ToonTexture_N and matching the
    // 64-wide gradient fixture of N steps.
    for (unsigned long shades = 2; shades <= 7; ++shades) {
        SCOPED_TRACE(shades);
        ZqTexture* toon = RenderDevice::GetToonTexture(shades);
        ASSERT_NE(toon, nullptr);
        EXPECT_EQ(std::string(toon->mName.c_str()), "ToonTexture_" + std::to_string(shades));
        EXPECT_EQ(Parameter(*toon, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(Parameter(*toon, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        ExpectRows(*toon, Golden("gradient_64_" + std::to_string(shades) + ".row"));
    }
    // The texture for 4 shades sits at index 2 of mpToonTexture. The counts 0, 1 and 9 are
    // answered with that same texture.
    for (unsigned long other : {0ul, 1ul, 4ul, 9ul})
        EXPECT_EQ(RenderDevice::GetToonTexture(other), RenderDevice::mpToonTexture[2]);

    // After release, the static pointers are null and GetToonTexture answers null as well.
    RenderDevice::ReleaseEngineObjects();
    EXPECT_EQ(RenderDevice::mpBumpLightMapTexture, nullptr);
    EXPECT_EQ(RenderDevice::mpDiffuseEnvMap, nullptr);
    EXPECT_EQ(RenderDevice::mpSmoothLightTexture, nullptr);
    EXPECT_EQ(RenderDevice::GetToonTexture(4), nullptr);
}

TEST_F(GLMadeTextureTest, SamplerSettersAndUpdates)
{
    ZqTexture texture;
    texture.CreateTexture(8, 8, true, false, false);
    texture.SetWrapU(eTxWrapBorder);
    texture.SetWrapV(eTxWrapClamp);
    texture.SetFiltered(false);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(texture.mSamplerState.Word(), 0x002u);

    const uint8_t patch[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The 2 by 2 patch lands at x 3, y 5. Row 5 of the patch starts at byte (5*8+3)*4 = 172 and
    // row 6 at (6*8+3)*4 = 204, each spanning 8 bytes. UpdateTexture takes a non-const pointer,
    // which is why the const patch is cast.
    texture.UpdateTexture(3, 5, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, const_cast<uint8_t*>(patch));
    const std::vector<uint8_t> texels = Texels(texture);
    EXPECT_EQ(std::vector<uint8_t>(texels.begin() + (5 * 8 + 3) * 4, texels.begin() + (5 * 8 + 5) * 4),
              std::vector<uint8_t>(patch, patch + 8));
    EXPECT_EQ(std::vector<uint8_t>(texels.begin() + (6 * 8 + 3) * 4, texels.begin() + (6 * 8 + 5) * 4),
              std::vector<uint8_t>(patch + 8, patch + 16));
}

}  // namespace
