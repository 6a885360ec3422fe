// A viewport agent's rectangle put on the real device: the device viewport is set from
// GetViewport (its top-left rows turned into OpenGL rows from the bottom, as the frame's passes
// do), a clear in a colour fills it on the back buffer, and the read-back shows exactly the
// expected pixels coloured, for relative, letter-boxed and absolute viewports.
//
// Expected rectangles are worked out by hand from the 1280 x 1024 window: letter-boxed to 16:9
// the game area is 1280 x 720 (1280 * 9 / 16), centred, so it starts 152 rows down.

#include "SceneTestHelpers.h"
#include "support/ServiceScope.h"

#include "GLWindowTestHelpers.h"
#include "Platforms/Linux/RenderDeviceGL.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Viewport.h"
#include "support/gl/GLTestContext.h"

#include <optional>
#include <vector>

namespace {

constexpr int kViewWidth = zqtest::GLTestContext::kWidth;
constexpr int kViewHeight = zqtest::GLTestContext::kHeight;

struct RectCase {
    const char* mName;
    bool mRelative;
    bool mLetterBoxed;
    Vector2 mOrigin, mSize;
    int mLeft, mTop, mWidth, mHeight;  // by hand (above)
};

// clang-format off
const RectCase kCases[] = {
    // 1280 * 0.25 = 320, 1024 * 0.5 = 512, 1280 * 0.5 = 640, 1024 * 0.25 = 256
    {"relative", true, false, Vector2(0.25f, 0.5f), Vector2(0.5f, 0.25f), 320, 512, 640, 256},
    // in the 1280 x 720 area at row 152: 640, 152 + 0, 640, 360
    {"relative letter-boxed", true, true, Vector2(0.5f, 0.0f), Vector2(0.5f, 0.5f), 640, 152, 640, 360},
    // 720 * 0.9 = 648 rows down the area, 720 * 0.1 = 72 high; 1280 * 0.1 = 128 wide
    {"relative letter-boxed, bottom", true, true, Vector2(0.0f, 0.9f), Vector2(0.1f, 0.1f), 0, 800, 128, 72},
    // truncated pixels; letter-boxing does not move an absolute viewport
    {"absolute", false, true, Vector2(10.9f, 20.2f), Vector2(100.7f, 50.5f), 10, 20, 100, 50},
};
// clang-format on

class GLViewportTest : public zqtest::SceneTest {
protected:
    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        mSaved16By9 = RenderDevice::m16By9RenderingEnabled;
        StartDevice(kViewWidth, kViewHeight);
        Viewport::InstallModule();
        mModule = NewSet("module_viewport.prop");
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
        Agent* agent = NewAgent("Screen", mpScene, {mModule});
        Agent::SetupNewAgents();
        mpViewport = GetAgentModule<RenderObject_Viewport>(*agent);
    }

    void TearDown() override
    {
        StopDevice();
        RenderDevice::sbForceAspectRatio = false;
        RenderDevice::m16By9RenderingEnabled = mSaved16By9;
        RenderDevice::mWindowSize = Vector2(float(kViewWidth), float(kViewHeight));
        SceneTest::TearDown();
        ShutdownAgentModules();
    }

    // The device believes its back buffer is width x height.
    void StartDevice(int width, int height)
    {
        mpBackBuffer = mDevice.emplace(width, height).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);
    }
    void StopDevice() { mDevice.reset(); }

    void SetKeys(const RectCase& c)
    {
        RenderDevice::sbForceAspectRatio = c.mLetterBoxed;
        RenderDevice::m16By9RenderingEnabled = c.mLetterBoxed;
        RenderDevice::SetGameContentAspectRatio(16.0f / 9.0f);
        PropertySet& runtime = *mpViewport->mpAgent->GetRuntimeProperties();
        runtime.SetKeyValue<bool>(Symbol("Viewport Relative"), c.mRelative);
        runtime.SetKeyValue<Vector2>(Symbol("Viewport Origin"), c.mOrigin);
        runtime.SetKeyValue<Vector2>(Symbol("Viewport Size"), c.mSize);
        PropertySet::UpdatePropertyChanges();
    }

    // The whole back buffer, RGBA rows from the bottom.
    static std::vector<uint8_t> ReadFrame() { return zqtest::ReadFrameBlock(0, 0, kViewWidth, kViewHeight); }

    zqtest::GLWindowServices mWindow;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    zqtest::GLNoEffectSystem mNoEffects;
    zqtest::ServiceScope<RenderEffectServices> mNoEffectsScope{&mNoEffects};
    Handle<PropertySet> mModule;
    Scene* mpScene = nullptr;
    RenderObject_Viewport* mpViewport = nullptr;
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
    bool mSaved16By9 = false;
};

TEST_F(GLViewportTest, TheViewportRectangleIsWhatTheDeviceFills)
{
    ASSERT_NE(mpViewport, nullptr);
    for (const RectCase& c : kCases) {
        SCOPED_TRACE(c.mName);
        SetKeys(c);
        ZqRenderViewport rect;
        mpViewport->GetViewport(rect);
        EXPECT_EQ(rect, ZqRenderViewport(c.mWidth, c.mHeight, c.mLeft, c.mTop, 0.0f, 1.0f));

        // Black everywhere, then the viewport in green, its top row turned into the GL row of its
        // bottom edge.
        RenderDevice::SetCurrentViewport(0, 0, kViewWidth, kViewHeight, 0.0f, 1.0f);
        RenderDevice::ClearColor(false, Color(0.0f, 0.0f, 0.0f, 1.0f));
        ZqRenderViewport device = rect;
        device.mY = kViewHeight - rect.mY - rect.mHeight;
        RenderDevice::SetCurrentViewport(device);
        RenderDevice::ClearColor(false, Color(0.0f, 1.0f, 0.0f, 1.0f));
        const std::vector<uint8_t> frame = ReadFrame();

        int wrong = 0, green = 0;
        for (int glRow = 0; glRow < kViewHeight; ++glRow) {
            const int top = kViewHeight - 1 - glRow;
            for (int x = 0; x < kViewWidth; ++x) {
                const uint8_t* p = &frame[(size_t(glRow) * kViewWidth + size_t(x)) * 4];
                const bool inside = x >= c.mLeft && x < c.mLeft + c.mWidth && top >= c.mTop && top < c.mTop + c.mHeight;
                const bool isGreen = p[0] == 0 && p[1] == 255 && p[2] == 0;
                const bool isBlack = p[0] == 0 && p[1] == 0 && p[2] == 0;
                green += isGreen;
                if (inside ? !isGreen : !isBlack)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(green, c.mWidth * c.mHeight);
    }
}

TEST_F(GLViewportTest, ALetterBoxedAreaBelowABarOffsetsARelativeViewport)
{
    // A 1280 x 800 back buffer letter-boxed to 16:9: the area is 1280 x 720 starting 40 rows
    // down, so origin (0.5, 0) and size (0.5, 0.5) cover 640, 40, 640, 360.
    StopDevice();
    StartDevice(1280, 800);
    SetKeys(RectCase{"", true, true, Vector2(0.5f, 0.0f), Vector2(0.5f, 0.5f), 0, 0, 0, 0});
    ZqRenderViewport rect;
    mpViewport->GetViewport(rect);
    EXPECT_EQ(rect, ZqRenderViewport(640, 360, 640, 40, 0.0f, 1.0f));
}

}  // namespace
