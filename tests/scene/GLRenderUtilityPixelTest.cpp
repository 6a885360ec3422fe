// The render utility's pixels on the device started on the test window (1280 x 1024), drawing
// through real assembly-program effects written by tools/fixtures/make_effect_fixtures.py: "Text" is
// textprojected.zqfxb (the position through sWorldViewProjectionMatrix, the texel of unit 0 times
// the tint) and the full-screen effect is fullscreen.zqfxb (greys 40 and 60, then the render
// target added). Each case draws on a black, transparent back buffer and reads pixels back.
//
// The expected rectangles come from the operations' screen rules worked by hand, not from the
// code: a full-screen rectangle fills the viewport with the image's top row at the top; keeping
// 16:9 on a 4:3 viewport shows texture columns u in 0.125 .. 0.875 across the viewport, so of an
// image of eight columns the outer two never show and the inner six are 1024 / 6 pixels wide each;
// a billboard covers pixels position .. position + scale, rows counted from the bottom; the circle
// at window pixel (x, y) (rows from the top) covers rows H - y - h .. H - y from the bottom, x
// clamped to the window; a render target (its first row the bottom one, as OpenGL draws) shows
// upright.

#include "GLEffectSystemTestHelpers.h"
#include "RenderUtilityTestHelpers.h"

#include "effects/after/ZqAfterEffectManager.h"
#include "render/textures/ZqTexture.h"
#include "scene/GLWindowTestHelpers.h"
#include "scene/modules/Camera.h"
#include "scene/render/RenderUtility.h"
#include "support/gl/GLTestContext.h"

#include <functional>

namespace {

using zqtest::Pixel;

constexpr int kUtilW = zqtest::GLTestContext::kWidth;
constexpr int kUtilH = zqtest::GLTestContext::kHeight;

// The game window covers the whole back buffer; the effect system runs.

// Four colours of a 2 x 2 image, its top row first.
const Pixel kTopLeft{255, 0, 0, 255}, kTopRight{0, 255, 0, 255}, kBottomLeft{0, 0, 255, 255},
    kBottomRight{255, 255, 0, 255};
// Eight columns: the outer two red, the inner six shades of blue.
Pixel Column(int k) { return k == 0 || k == 7 ? Pixel{255, 0, 0, 255} : Pixel{0, 20 * k, 200, 255}; }

class GLRenderUtilityPixelTest : public zqtest::GLEffectSystemTest {
protected:
    void SetUp() override
    {
        zqtest::GLEffectSystemTest::SetUp();
        ASSERT_TRUE(ZqEffectsManager::IsRunning());
        mMemory->AddFile("text.zqfxb", zqtest::EffectFixture("textprojected.zqfxb"));
        mMemory->AddFile("fullscreen.zqfxb", zqtest::EffectFixture("fullscreen.zqfxb"));
        mMemory->AddFile("dimselection.d3dtx", zqtest::MemoryFileSysScope::ReadFixture("texture/d3dtx/bgr24.d3dtx"));
        RenderDevice::ResetViewport();
        const uint8_t clear[4] = {0, 0, 0, 0};
        ClearTo(clear);
    }

    void TearDown() override
    {
        ZqAfterEffectBufferManager::smpBuffers[0] = nullptr;
        zqtest::GLEffectSystemTest::TearDown();
    }

    // A w x h RGBA texture of the pixels, rows in the given order, unfiltered.
    static void Fill(ZqTexture& texture, int w, int h, const std::vector<Pixel>& pixels)
    {
        std::vector<uint8_t> bytes;
        for (const Pixel& p : pixels)
            bytes.insert(bytes.end(), {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), uint8_t(p[3])});
        texture.SetFiltered(false);
        texture.UpdateTexture(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    }
};

// A pixel (x, y from the bottom row) and what it must read.
struct Probe {
    int mX, mY;
    Pixel mExpected;
};

TEST_F(GLRenderUtilityPixelTest, QuadsLandOnTheirRectangles)
{
    // The four-colour image, stored top row first as texture files are.
    ZqTexture four;
    ASSERT_TRUE(four.CreateTexture(2, 2, true, false, false));
    Fill(four, 2, 2, {kTopLeft, kTopRight, kBottomLeft, kBottomRight});
    ZqTexture stripes;
    ASSERT_TRUE(stripes.CreateTexture(8, 1, true, false, false));
    std::vector<Pixel> columns;
    for (int k = 0; k < 8; ++k)
        columns.push_back(Column(k));
    Fill(stripes, 8, 1, columns);
    ZqTexture solid;
    ASSERT_TRUE(solid.CreateSolidTexture(Color(0.0f, 1.0f, 0.0f, 1.0f)));

    const Pixel black{0, 0, 0, 0};
    const Color white(1, 1, 1, 1);
    struct Case {
        const char* mName;
        std::function<void()> mDraw;
        std::vector<Probe> mProbes;
    };
    // 16:9 on the 1024 x 768 viewport at the bottom left: column k (1..6) spans
    // x = (k - 1) * 1024 / 6 .. k * 1024 / 6.
    const Case cases[] = {
        {"full screen upright",
         [&] { RenderUtility::DrawRectFullScreen(&four, white, false); },
         {{0, kUtilH - 1, kTopLeft},
          {kUtilW / 2 - 1, kUtilH / 2, kTopLeft},
          {kUtilW - 1, kUtilH - 1, kTopRight},
          {kUtilW / 2, kUtilH / 2, kTopRight},
          {0, 0, kBottomLeft},
          {kUtilW / 2 - 1, kUtilH / 2 - 1, kBottomLeft},
          {kUtilW - 1, 0, kBottomRight},
          {kUtilW / 2, kUtilH / 2 - 1, kBottomRight}}},
        {"tinted",
         [&] { RenderUtility::DrawRectFullScreen(&four, Color(0.5f, 1.0f, 1.0f, 1.0f), false); },
         {{0, kUtilH - 1, {128, 0, 0, 255}}, {kUtilW - 1, 0, {128, 255, 0, 255}}}},
        {"16:9 on 4:3 keeps the middle three quarters",
         [&] {
             RenderDevice::SetCurrentViewport(0, 0, 1024, 768, 0.0f, 1.0f);
             RenderUtility::DrawRectFullScreen(&stripes, white, true);
             RenderDevice::ResetViewport();
         },
         {{0, 0, Column(1)},
          {169, 767, Column(1)},
          {172, 400, Column(2)},
          {512, 10, Column(4)},
          {851, 10, Column(5)},
          {855, 10, Column(6)},
          {1023, 767, Column(6)},
          {1024, 0, black},
          {0, 768, black}}},
        {"stretched shows every column",
         [&] { RenderUtility::DrawRectFullScreen(&stripes, white, false); },
         {{0, 0, Column(0)}, {kUtilW / 8, 0, Column(1)}, {kUtilW - 1, kUtilH - 1, Column(7)}}},
        {"billboard from position to position + scale",
         [&] {
             RenderUtility::RenderBillboard(&solid, Vector2(float(kUtilW), float(kUtilH)), Vector3(100, 200, 0),
                                            Vector3(64, 32, 1), Color(1, 1, 1, 1), kBlendNormal);
         },
         {{100, 200, {0, 255, 0, 255}},
          {163, 231, {0, 255, 0, 255}},
          {99, 200, black},
          {164, 231, black},
          {100, 199, black},
          {163, 232, black}}},
        {"billboard alpha blended",
         [&] {
             RenderUtility::RenderBillboard(&solid, Vector2(float(kUtilW), float(kUtilH)), Vector3(10, 10, 0),
                                            Vector3(20, 20, 1), Color(1, 1, 1, 0.5f), kBlendAlpha);
         },
         {{10, 10, {0, 128, 0, 64}}, {30, 10, black}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const uint8_t clear[4] = {0, 0, 0, 0};
        ClearTo(clear);
        c.mDraw();
        for (const Probe& p : c.mProbes)
            EXPECT_TRUE(zqtest::Near(ReadPixel(p.mX, p.mY), p.mExpected)) << "at " << p.mX << ", " << p.mY;
    }
}

// The circle at window pixel (x, y) of the 1280 x 1024 window: the rectangle x .. x + w, rows
// H - y - h .. H - y from the bottom; x below 0 is clamped to 0. The dim-selection texture has
// blue 40 or 230 in every texel and is opaque.
TEST_F(GLRenderUtilityPixelTest, AlphaCircleOnItsRectangle)
{
    struct Circle {
        int mX, mY, mWidth, mHeight;
        int mLeft, mBottom;  // where it must land
    };
    const Circle circles[] = {{300, 100, 50, 40, 300, kUtilH - 140}, {-10, 100, 64, 64, 0, kUtilH - 164}};
    for (const Circle& c : circles) {
        SCOPED_TRACE(c.mX);
        const uint8_t clear[4] = {0, 0, 0, 0};
        ClearTo(clear);
        RenderUtility::DrawAlphaCircle(c.mX, c.mY, c.mWidth, c.mHeight);
        const int right = c.mLeft + c.mWidth - 1, top = c.mBottom + c.mHeight - 1;
        for (auto [x, y] : {std::pair{c.mLeft, c.mBottom}, {right, c.mBottom}, {c.mLeft, top}, {right, top}}) {
            const Pixel inside = ReadPixel(x, y);
            EXPECT_GE(inside[2], 39) << "inside at " << x << ", " << y;
            EXPECT_EQ(inside[3], 255) << "inside at " << x << ", " << y;
        }
        for (auto [x, y] :
             {std::pair{c.mLeft - 1, c.mBottom}, {right + 1, top}, {c.mLeft, c.mBottom - 1}, {right, top + 1}}) {
            if (x >= 0) {
                EXPECT_EQ(ReadPixel(x, y), (Pixel{0, 0, 0, 0})) << "outside at " << x << ", " << y;
            }
        }
    }
}

// A 2 x 2 render target, filled as OpenGL draws (bottom row first), through the full-screen
// effect: upright over the viewport. Pass 2 alone adds it to the black buffer; every pass adds it
// to the grey 60 of pass 1.
TEST_F(GLRenderUtilityPixelTest, RenderTargetThroughFullScreenEffect)
{
    ZqRenderTarget* target = new ZqRenderTarget();  // the device's list releases it
    ASSERT_TRUE(target->CreateRenderTarget(2, 2, false, false, false, false));
    const Pixel bottomLeft{200, 0, 0, 255}, bottomRight{0, 200, 0, 255}, topLeft{0, 0, 200, 255},
        topRight{100, 100, 100, 255};
    Fill(target->mTexture, 2, 2, {bottomLeft, bottomRight, topLeft, topRight});
    ZqAfterEffectBufferManager::smpBuffers[0] = target;  // sRenderTargetMap
    Handle<ZqEffectBinary> effect("fullscreen.zqfxb");
    ASSERT_NE(effect.ObjectPointer(), nullptr);

    auto plus = [](Pixel p, int grey) {
        for (int i = 0; i < 3; ++i)
            p[i] = std::min(255, p[i] + grey);
        return p;
    };
    struct PassCase {
        int mPass;
        int mGrey;  // what the passes before the render target left
    };
    for (const PassCase& c : {PassCase{2, 0}, PassCase{-1, 60}}) {
        SCOPED_TRACE(c.mPass);
        const uint8_t clear[4] = {0, 0, 0, 0};
        ClearTo(clear);
        RenderUtility::DrawFullScreenEffect(effect, c.mPass);
        const Probe probes[] = {{0, 0, plus(bottomLeft, c.mGrey)},
                                {kUtilW - 1, 0, plus(bottomRight, c.mGrey)},
                                {0, kUtilH - 1, plus(topLeft, c.mGrey)},
                                {kUtilW - 1, kUtilH - 1, plus(topRight, c.mGrey)},
                                {kUtilW / 2 - 1, kUtilH / 2 - 1, plus(bottomLeft, c.mGrey)},
                                {kUtilW / 2, kUtilH / 2, plus(topRight, c.mGrey)}};
        for (const Probe& p : probes)
            EXPECT_TRUE(zqtest::Near(ReadPixel(p.mX, p.mY), p.mExpected)) << "at " << p.mX << ", " << p.mY;
    }
    // Pass 0 alone: its grey everywhere.
    RenderUtility::DrawFullScreenEffect(effect, 0);
    EXPECT_TRUE(zqtest::Near(ReadPixel(kUtilW / 2, kUtilH / 2), Pixel{40, 40, 40, 255}));
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
