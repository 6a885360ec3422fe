// The Render and Texture collections without a display: the quality tables (levels offered per
// pixel-shader version, the toon quality and level each effect level applies, the shadow quality
// stored), the render delay, the aspect ratio's forcing, a display without modes, and textures'
// pixel copies read and tested for overlap through the scripts (the copies filled here; the
// sampling itself is the texture tests' own).

#include "script_api/ScriptApiTestHelpers.h"

#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"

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

// Bytes lie blue, green, red, alpha; the colour takes red from the third. Outside the texture, and
// on a texture without a pixel copy, every channel is 0; without the texture, opaque black.
TEST_F(LuaRenderTextureTest, PixelsReadAsColours)
{
    AddTexture("pic.d3dtx", 2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {10, 20, 51, 0}});
    AddTexture("blank.d3dtx", 4, 4, {});
    const char* const kColour = "local c = TextureGetPixel(%s) "
                                "return math.floor(c.r * 255 + 0.5), math.floor(c.g * 255 + 0.5), "
                                "math.floor(c.b * 255 + 0.5), math.floor(c.a * 255 + 0.5)";
    const struct {
        const char* mArguments;
        const char* mBytes;
    } kCases[] = {{"'pic', 0, 0", "0,0,255,255"},      {"'pic', 0.75, 0", "0,255,0,255"},
                  {"'pic', 0.49, 0.5", "255,0,0,255"}, {"'pic.d3dtx', 0.5, 0.99", "51,20,10,0"},
                  {"'pic', 1, 0", "0,0,0,0"},          {"'pic', 0, 1", "0,0,0,0"},
                  {"'pic', -0.5, 0", "0,0,0,0"},       {"'blank', 0.5, 0.5", "0,0,0,0"},
                  {"'missing', 0.5, 0.5", "0,0,0,255"}};
    for (const auto& c : kCases) {
        char code[400];
        std::snprintf(code, sizeof(code), kColour, c.mArguments);
        EXPECT_EQ(Run(code), c.mBytes) << c.mArguments;
    }
    EXPECT_EQ(Run("local c = TextureGetPixel('pic', 0.5, 0.99) return c.r"), "0.20000002");  // 51 x float(1 / 255)
}

// The scripts hand both textures and their places in order; a texture that cannot be loaded gives 0.
TEST_F(LuaRenderTextureTest, CollisionsPassTheirArgumentsInOrder)
{
    const Color8 solid{0, 0, 0, 255}, clear{0, 0, 0, 0};
    ZqTexture* a = AddTexture("a.d3dtx", 2, 2, {solid, clear, clear, clear});
    ZqTexture* b = AddTexture("b.d3dtx", 3, 1, {solid, solid, clear});
    const struct {
        Vector2 mPositionA, mSizeA, mPositionB, mSizeB;
    } kPlaces[] = {
        {{0, 0}, {2, 2}, {0, 0}, {3, 1}}, {{0, 0}, {4, 4}, {1, 0}, {3, 2}}, {{5, 5}, {2, 2}, {0, 0}, {3, 1}}};
    for (const auto& p : kPlaces) {
        char code[300];
        std::snprintf(code, sizeof(code),
                      "return TextureTestCollision('a', {x=%g, y=%g}, {x=%g, y=%g}, 'b', {x=%g, y=%g}, {x=%g, y=%g})",
                      p.mPositionA.x, p.mPositionA.y, p.mSizeA.x, p.mSizeA.y, p.mPositionB.x, p.mPositionB.y,
                      p.mSizeB.x, p.mSizeB.y);
        const int expected = ZqTexture::TestCollision(*a, p.mPositionA, p.mSizeA, *b, p.mPositionB, p.mSizeB);
        EXPECT_EQ(Run(code), std::to_string(expected)) << code;
    }
    EXPECT_GT(ZqTexture::TestCollision(*a, {0, 0}, {4, 4}, *b, {1, 0}, {3, 2}), 0);
    for (const char* place : {"{x=0, y=0}, 1", "{x=-1, y=0}, 2", "{x=1, y=1}, 0.5"}) {
        Vector2 offset;
        float scale;
        std::sscanf(place, "{x=%f, y=%f}, %f", &offset.x, &offset.y, &scale);
        EXPECT_EQ(Run(std::string("return TextureTestCollision2('a', 'b', ") + place + ")"),
                  std::to_string(ZqTexture::TestCollision2(*a, *b, offset, scale)))
            << place;
        EXPECT_EQ(Run(std::string("return TextureTestCollision2('b', 'a', ") + place + ")"),
                  std::to_string(ZqTexture::TestCollision2(*b, *a, offset, scale)))
            << place;
    }
    EXPECT_EQ(Run("return TextureTestCollision('a', {x=0, y=0}, {x=2, y=2}, 'nothing', {x=0, y=0}, {x=2, y=2})"), "0");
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
