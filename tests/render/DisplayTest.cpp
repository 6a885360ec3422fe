// Display modes, sizes and letter-boxing, the context glue's present rule, and render-resource
// accounting: what needs no OpenGL context. Expected rectangles are worked out by hand from the
// 16:9 ratio (1280 / (16/9) = 720 rows, 1024 - 720 = 304, half of it 152).

#include <gtest/gtest.h>

#include "Platforms/Linux/RenderDeviceGL.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqRenderResource.h"

#include <vector>

namespace {

// Builds a mode record field by field. Safety defaults to true and stretching to false, so most
// cases give only size, depth and rate, and only the rejection cases set the last two.
RenderDeviceGL_DisplayMode Mode(long w, long h, long bits, long hz, bool safe = true, bool stretched = false)
{
    RenderDeviceGL_DisplayMode mode;
    mode.mWidth = w;
    mode.mHeight = h;
    mode.mBitsPerPixel = bits;
    mode.mRefreshRate = hz;
    mode.mbSafeForHardware = safe;
    mode.mbStretched = stretched;
    return mode;
}

// One filtering case: a name for failure messages, the modes offered, and the modes expected to
// survive in order. Only width, height and refresh rate are compared below.
struct ModeCase {
    const char* mName;
    std::vector<RenderDeviceGL_DisplayMode> mAvailable;
    std::vector<RenderDeviceGL_DisplayMode> mExpected;  // sizes, bits and rates in order
};

// Together the cases pin down FilterDisplayModes at 32 bits. For one size, a higher rate replaces
// a lower one whichever comes first, and equal rates keep both entries. Other depths, unsafe modes
// and stretched modes are dropped. Survivors are ordered by pixel count and then by rate; the
// sorting case has 307200, 921600, 1310720 and 2073600 pixels. An empty input gives an empty
// result.
TEST(DisplayModeTest, UsefulModesFromInjectedLists)
{
    const ModeCase cases[] = {
        {"higher rate replaces", {Mode(1024, 768, 32, 60), Mode(1024, 768, 32, 75)}, {Mode(1024, 768, 32, 75)}},
        {"lower rate dropped", {Mode(1024, 768, 32, 75), Mode(1024, 768, 32, 60)}, {Mode(1024, 768, 32, 75)}},
        {"equal rates both stay",
         {Mode(1024, 768, 32, 60), Mode(1024, 768, 32, 60)},
         {Mode(1024, 768, 32, 60), Mode(1024, 768, 32, 60)}},
        {"other depth, unsafe, stretched skipped",
         {Mode(800, 600, 16, 60), Mode(800, 600, 32, 60, false), Mode(800, 600, 32, 60, true, true),
          Mode(640, 480, 32, 60)},
         {Mode(640, 480, 32, 60)}},
        {"sorted by pixels, then rate",
         {Mode(1920, 1080, 32, 60), Mode(640, 480, 32, 72), Mode(1280, 1024, 32, 60), Mode(1280, 720, 32, 50)},
         {Mode(640, 480, 32, 72), Mode(1280, 720, 32, 50), Mode(1280, 1024, 32, 60), Mode(1920, 1080, 32, 60)}},
        {"none", {}, {}},
    };
    for (const ModeCase& c : cases) {
        const std::vector<RenderDeviceGL_DisplayMode> useful = RenderDevice::FilterDisplayModes(c.mAvailable, 32);
        // ASSERT rather than EXPECT, so a count mismatch stops before the loop indexes past the
        // end of mExpected.
        ASSERT_EQ(useful.size(), c.mExpected.size()) << c.mName;
        for (size_t i = 0; i < useful.size(); ++i) {
            EXPECT_EQ(useful[i].mWidth, c.mExpected[i].mWidth) << c.mName << " #" << i;
            EXPECT_EQ(useful[i].mHeight, c.mExpected[i].mHeight) << c.mName << " #" << i;
            EXPECT_EQ(useful[i].mRefreshRate, c.mExpected[i].mRefreshRate) << c.mName << " #" << i;
        }
    }
}

// Forces a 16:9 content ratio for each test. TearDown switches only the forcing flag back off and
// leaves the ratio value set.
class AspectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderDevice::sbForceAspectRatio = true;
        RenderDevice::sfGameContentAspectRatio = 16.0f / 9.0f;
    }
    void TearDown() override { RenderDevice::sbForceAspectRatio = false; }
};

TEST_F(AspectTest, ForcedViewportsAndBars)
{
    // The 800 x 600 row is worked like the 1024-row one: 800 / (16/9) = 450 rows, leaving 150
    // spare, so each bar is 75 rows and the lower bar starts at 75 + 450 = 525. At 2560 x 1080 the
    // height limits: 1080 * 16/9 = 1920 columns, centred at 320, and no top or bottom bars are
    // reported.
    const struct {
        int mWidth, mHeight;
        int mView[4];  // x, y, w, h
        bool mbBars;
        int mUp[4], mDown[4];
    } cases[] = {
        {1280, 1024, {0, 152, 1280, 720}, true, {0, 0, 1280, 152}, {0, 872, 1280, 152}},
        {800, 600, {0, 75, 800, 450}, true, {0, 0, 800, 75}, {0, 525, 800, 75}},
        {1920, 1080, {0, 0, 1920, 1080}, false, {}, {}},
        {2560, 1080, {320, 0, 1920, 1080}, false, {}, {}},
        {1280, 722, {0, 1, 1280, 720}, false, {}, {}},  // bars of 1 row are not painted
    };
    for (const auto& c : cases) {
        int v[4];
        RenderDevice::Compute_ForcedAspectRatio_Viewport(c.mWidth, c.mHeight, v[0], v[1], v[2], v[3]);
        EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(c.mView, c.mView + 4)) << c.mWidth << "x" << c.mHeight;
        // Zeroed so the arrays hold defined values when no bars are reported; they are compared
        // only when bars are expected.
        int up[4] = {};
        int down[4] = {};
        EXPECT_EQ(RenderDevice::ComputeLetterBoxViewportUP(c.mWidth, c.mHeight, up[0], up[1], up[2], up[3]), c.mbBars);
        EXPECT_EQ(RenderDevice::ComputeLetterBoxViewportDown(c.mWidth, c.mHeight, down[0], down[1], down[2], down[3]),
                  c.mbBars);
        if (c.mbBars) {
            EXPECT_EQ(std::vector<int>(up, up + 4), std::vector<int>(c.mUp, c.mUp + 4));
            EXPECT_EQ(std::vector<int>(down, down + 4), std::vector<int>(c.mDown, c.mDown + 4));
        }
    }
}

// With 16:9 rendering off, the viewport is the whole 1280 x 1024 window. With it on, the viewport
// is letter-boxed to 1280 x 720 at row 152. The static flag is switched off again at the end.
TEST_F(AspectTest, AdjustedViewportOnlyWith16By9Rendering)
{
    ZqRenderViewport viewport;
    RenderDevice::m16By9RenderingEnabled = false;
    RenderDevice::ComputeAdjustedViewport(1280, 1024, viewport);
    EXPECT_EQ(viewport, ZqRenderViewport(1280, 1024, 0, 0, 0.0f, 1.0f));
    RenderDevice::m16By9RenderingEnabled = true;
    RenderDevice::ComputeAdjustedViewport(1280, 1024, viewport);
    EXPECT_EQ(viewport, ZqRenderViewport(1280, 720, 0, 152, 0.0f, 1.0f));
    RenderDevice::m16By9RenderingEnabled = false;
}

TEST(ContextGlueTest, PresentFollowsTheReadyFlag)
{
    // No context is current in this process and the ready flag starts true. Present answers with
    // the ready flag: false once it is cleared, true again once it is set.
    ASSERT_EQ(RenderDeviceGL_ObjC_GetCurrentContext(), nullptr);
    EXPECT_TRUE(RenderDeviceGL_ObjC_GetContextReady());
    EXPECT_TRUE(RenderDeviceGL_ObjC_Present());  // nothing set: nothing flushed, still presented
    RenderDeviceGL_ObjC_SetContextReady(false);
    EXPECT_FALSE(RenderDeviceGL_ObjC_Present());
    RenderDeviceGL_ObjC_SetContextReady(true);
    EXPECT_TRUE(RenderDeviceGL_ObjC_Present());
}

TEST(ContextGlueTest, SizeChangesRequestReinitialisationAndHoldPresenting)
{
    // Setting the current size again changes nothing. A different size is stored, requests
    // re-initialisation and clears the ready flag, so the glue refuses to present.
    RenderDevice::mbReInitializeDevice = false;
    const Vector2 old = RenderDevice::mWindowSize;
    RenderDevice::SetWindowSize(old);
    EXPECT_FALSE(RenderDevice::mbReInitializeDevice);
    EXPECT_TRUE(RenderDeviceGL_ObjC_GetContextReady());

    RenderDevice::SetWindowSize(Vector2(1024.0f, 600.0f));
    EXPECT_TRUE(RenderDevice::mbReInitializeDevice);
    EXPECT_FALSE(RenderDeviceGL_ObjC_Present());
    EXPECT_EQ(RenderDevice::mWindowSize, Vector2(1024.0f, 600.0f));

    // A refused present leaves the request for a later one.
    RenderDevice::Present();
    EXPECT_TRUE(RenderDevice::mbReInitializeDevice);

    // The full-screen size follows the same rule: the same value leaves the request clear, and a
    // new value sets it.
    RenderDevice::mbReInitializeDevice = false;
    RenderDevice::SetFullScreenSize(RenderDevice::mFullScreenSize);
    EXPECT_FALSE(RenderDevice::mbReInitializeDevice);
    RenderDevice::SetFullScreenSize(Vector2(1280.0f, 1024.0f));
    EXPECT_TRUE(RenderDevice::mbReInitializeDevice);
    RenderDevice::mbReInitializeDevice = false;
    // The size and the ready flag are static, so both are put back for the tests that follow.
    RenderDevice::mWindowSize = old;
    RenderDeviceGL_ObjC_SetContextReady(true);
}

// Set replaces a resource's estimate (100, then 40), while Add adds to it (40 + 20 = 60). A copy
// brings its own 60 to the total (120). Destroying both returns the total and the list length to
// their starting values. Each new resource is appended at the list's tail.
TEST(RenderResourceTest, EstimatesAndLists)
{
    const uint32_t before = ZqRenderResource::smTotalEstimatedVramUsage;
    const int listed = ZqRenderResource::smResourceList.size();
    {
        ZqRenderResource resource;
        EXPECT_EQ(ZqRenderResource::smResourceList.mpTail, &resource);
        resource.SetEstimatedVramUsage(100);
        resource.SetEstimatedVramUsage(40);
        resource.AddEstimatedVramUsage(20);
        EXPECT_EQ(ZqRenderResource::smTotalEstimatedVramUsage, before + 60);
        ZqRenderResource copy(resource);
        EXPECT_EQ(ZqRenderResource::smTotalEstimatedVramUsage, before + 120);
    }
    EXPECT_EQ(ZqRenderResource::smTotalEstimatedVramUsage, before);
    EXPECT_EQ(ZqRenderResource::smResourceList.size(), listed);

    // While smDeviceReset is nonzero, a new resource goes on the pending list instead of the main
    // one. The flag is cleared before the resource is destroyed, and afterwards the pending list
    // is empty.
    ZqRenderResource::smDeviceReset = 1;
    {
        ZqRenderResource pending;
        EXPECT_EQ(ZqRenderResource::smPendingResourceList.mpTail, &pending);
        EXPECT_EQ(ZqRenderResource::smResourceList.size(), listed);
        ZqRenderResource::smDeviceReset = 0;
    }
    EXPECT_TRUE(ZqRenderResource::smPendingResourceList.empty());
    EXPECT_EQ(ZqRenderResource::smResourceList.size(), listed);
}

}  // namespace
