// The Render and Texture collections without a display: the quality tables (levels offered per
// pixel-shader version, the toon quality and level each effect level applies, the shadow quality
// stored), the render delay, the aspect ratio's forcing, a display without modes, and textures'
// pixel copies (filled here, as loading leaves them empty) read and tested for overlap through the
// scripts against a python model.

#include "script_api/ScriptApiTestHelpers.h"

#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"

#include <fstream>
#include <sstream>

namespace {

class LuaRenderTextureTest : public zqtest::ScriptApiTest {
protected:
    void TearDown() override
    {
        RenderDevice::mPixelShaderVersion = mPixelShaderVersion;
        RenderDevice::mRenderDelayFrames = 0;
        RenderDevice::mbEnableRendering = true;
        RenderDevice::sbForceAspectRatio = false;
        RenderDevice::SetGameContentAspectRatio(mAspectRatio);
        ZqEffectsManager::mEffectQuality = mEffectQuality;
        ZqAfterEffectManager::mShadowQuality = mShadowQuality;
        ZqAfterEffectManager::mToonShaderQuality = mToonQuality;
        ScriptApiTest::TearDown();
    }
    // A texture in the cache whose pixel copy holds the pixels, a row at a time from the top.
    ZqTexture* AddTexture(const char* name, int width, int height, std::initializer_list<Color8> pixels)
    {
        ZqTexture* texture =
            static_cast<ZqTexture*>(MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription()->New());
        texture->mWidth = uint32_t(width);
        texture->mHeight = uint32_t(height);
        texture->mPixelsWidth = width;
        texture->mPixelsHeight = height;
        for (const Color8& pixel : pixels)
            texture->mPixels.Push_Back(pixel);
        mpCache->AddCachedObject<ZqTexture>(name, texture);
        return texture;
    }

    const int mPixelShaderVersion = RenderDevice::mPixelShaderVersion;
    const float mAspectRatio = RenderDevice::sfGameContentAspectRatio;
    const int mEffectQuality = ZqEffectsManager::mEffectQuality;
    const int mShadowQuality = ZqAfterEffectManager::mShadowQuality;
    const int mToonQuality = ZqAfterEffectManager::mToonShaderQuality;
};

TEST_F(LuaRenderTextureTest, QualityLevelsFollowThePixelShaderVersion)
{
    const struct {
        int mVersion;
        const char* mLevels;
    } kCases[] = {{-1, ""},
                  {0, ""},
                  {1, "1=1 2=2 3=3 "},
                  {2, "1=1 2=2 3=3 4=4 5=5 6=6 "},
                  {3, "1=1 2=2 3=3 4=4 5=5 6=6 7=7 8=8 9=9 "},
                  {5, "1=1 2=2 3=3 4=4 5=5 6=6 7=7 8=8 9=9 "}};
    for (const auto& c : kCases) {
        RenderDevice::mPixelShaderVersion = c.mVersion;
        EXPECT_EQ(Run("local t, s = RenderGetQualityLevels(), '' "
                      "for k = -1, 12 do if t[k] then s = s .. k .. '=' .. t[k] .. ' ' end end "
                      "local n = 0 for _ in pairs(t) do n = n + 1 end "
                      "return s, n"),
                  std::string(c.mLevels) + "," +
                      std::to_string(std::count(c.mLevels, c.mLevels + strlen(c.mLevels), '=')))
            << "version " << c.mVersion;
    }
}

// Each level's toon quality; the level is kept whatever it is.
TEST_F(LuaRenderTextureTest, EffectLevelsSetTheToonQualityAndAreKept)
{
    const int kToon[] = {3, 3, 3, 3, 2, 0, 0, 1, 1, 0, 3};  // levels 0..10
    for (int level = 0; level <= 10; ++level) {
        EXPECT_EQ(Run("return RenderSetCurQualityLevel(" + std::to_string(level) + "), RenderGetCurQualityLevel()"),
                  "true," + std::to_string(level));
        EXPECT_EQ(ZqAfterEffectManager::mToonShaderQuality, kToon[level]) << "level " << level;
    }
}

TEST_F(LuaRenderTextureTest, ShadowQualityIsStoredReversed)
{
    const int kStored[][2] = {{-5, 2}, {0, 2}, {1, 1}, {2, 0}, {3, 0}};
    for (const auto& c : kStored) {
        Run("RenderSetFXShadowsRenderingQuality(" + std::to_string(c[0]) + ")");
        EXPECT_EQ(ZqAfterEffectManager::mShadowQuality, c[1]) << c[0];
    }
    Run("RenderAfterEffectsOnOff(false)");
    EXPECT_FALSE(ZqAfterEffectManager::mFXAfterEffectsOn);
    Run("RenderAfterEffectsOnOff(true)");
    EXPECT_TRUE(ZqAfterEffectManager::mFXAfterEffectsOn);
}

// A shorter delay leaves the wait as it is; rendering counts only once the wait ran out and while
// enabled.
TEST_F(LuaRenderTextureTest, DelayOnlyGrowsAndRenderingWaitsForIt)
{
    EXPECT_EQ(Run("RenderDelay(3) RenderDelay(1) return RenderIsRendering()"), "false");
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 3);
    RenderDevice::mRenderDelayFrames = 0;
    EXPECT_EQ(Run("return RenderIsRendering()"), "true");
    EXPECT_EQ(Run("RenderEnable(false) return RenderIsRendering()"), "false");
    EXPECT_EQ(Run("RenderEnable(true) return RenderIsRendering()"), "true");
}

// A ratio set alone counts once forcing is on; forcing sets 16/9 again.
TEST_F(LuaRenderTextureTest, AspectRatioCountsWhileForced)
{
    RenderDevice::sbForceAspectRatio = false;
    const std::string own = Run("return RenderGetAspectRatio()");
    EXPECT_EQ(Run("RenderSetAspectRatio(1.25) return RenderGetAspectRatio()"), own);
    EXPECT_EQ(Run("RenderForce_16_by_9_AspectRatio(false) return RenderGetAspectRatio()"), "1.7777778");
    EXPECT_EQ(Run("RenderSetAspectRatio(1.25) return RenderGetAspectRatio()"), "1.25");
}

// No display modes here: no value at all, not an empty table; no resolution is testable.
TEST_F(LuaRenderTextureTest, NoDisplayModesGiveNoValue)
{
    EXPECT_EQ(Run("return select('#', RenderGetDisplayResolutions())"), "0");
    EXPECT_EQ(Run("return TestResolution(1024, 768), RenderGetScreenResolution().x ~= nil"), "false,true");
}

// Small textures' pixel copies read and tested for overlap through the scripts, against
// tools/fixtures/texture_pixels_model.py (tests/data/texture/pixels/expected.txt): pixels by their
// byte order and outside the copy, collisions stretched finer and coarser, touching and apart, and
// the placed test at offsets and scales (0 among them); without a copy or a texture, nothing.
TEST_F(LuaRenderTextureTest, PixelsAndCollisionsMatchTheModel)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/texture/pixels/expected.txt");
    ASSERT_TRUE(in) << "no texture/pixels/expected.txt";
    int checked = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::string code, want;
        if (kind == "texture") {
            std::string name, pixel;
            int width = 0, height = 0;
            words >> name >> width >> height;
            ZqTexture* texture = AddTexture((name + ".d3dtx").c_str(), width, height, {});
            while (words >> pixel) {
                const unsigned long bgra = std::stoul(pixel, nullptr, 16);
                texture->mPixels.Push_Back(
                    Color8{uint8_t(bgra >> 24), uint8_t(bgra >> 16), uint8_t(bgra >> 8), uint8_t(bgra)});
            }
            continue;
        }
        if (kind == "pixel") {
            std::string name, u, v;
            words >> name >> u >> v >> want;
            code = "local c = TextureGetPixel('" + name + "', " + u + ", " + v + ") return c.r, c.g, c.b, c.a";
        } else if (kind == "collision") {
            std::string a, b, p[8];
            words >> a >> p[0] >> p[1] >> p[2] >> p[3] >> b >> p[4] >> p[5] >> p[6] >> p[7] >> want;
            code = "return TextureTestCollision('" + a + "', {x=" + p[0] + ", y=" + p[1] + "}, {x=" + p[2] +
                   ", y=" + p[3] + "}, '" + b + "', {x=" + p[4] + ", y=" + p[5] + "}, {x=" + p[6] + ", y=" + p[7] +
                   "})";
        } else if (kind == "collision2") {
            std::string a, b, x, y, scale;
            words >> a >> b >> x >> y >> scale >> want;
            code = "return TextureTestCollision2('" + a + "', '" + b + "', {x=" + x + ", y=" + y + "}, " + scale + ")";
        } else {
            continue;
        }
        ++checked;
        EXPECT_EQ(Run(code), want) << code;
    }
    EXPECT_GT(checked, 0);
}

// The flag alone changes: the texture's GL state is not touched (it has none here).
TEST_F(LuaRenderTextureTest, MipMappingFlag)
{
    ZqTexture* texture = AddTexture("pic.d3dtx", 1, 1, {{0, 0, 0, 255}});
    texture->mbIsMipMapped = false;
    EXPECT_EQ(Run("local before = TextureGetMipMapping('pic') TextureSetMipMapping('pic', true) "
                  "return before, TextureGetMipMapping('pic'), TextureGetMipMapping('nothing')"),
              "false,true,nil");
    EXPECT_TRUE(texture->mbIsMipMapped);
}

}  // namespace
