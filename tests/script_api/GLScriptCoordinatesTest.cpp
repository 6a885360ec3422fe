// Viewport and device positions of the Misc collection on the test window's device: a viewport set
// inside the back buffer, and a game window whose device rectangle is read back.

#include "script_api/ScriptApiTestHelpers.h"

#include "input/GameWindow.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/device/RenderDevice.h"

#include <optional>

namespace {

// A game window with a client area of 800 x 600.
class SizedWindow : public GameWindow_Mac {
public:
    SizedWindow() { ResizeClient(800, 600); }
};

class GLScriptCoordinates : public zqtest::ScriptApiTest {
protected:
    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }
    void SetUp() override
    {
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        ScriptApiTest::SetUp();
        mDevice.emplace(zqtest::GLTestContext::kWidth, zqtest::GLTestContext::kHeight);
        mViewportBefore = RenderDevice::mViewport;
        mpWindowBefore = GameWindow::smpGameWin;
        GameWindow::smpGameWin = nullptr;
    }
    void TearDown() override
    {
        delete mpWindow;
        GameWindow::smpGameWin = mpWindowBefore;
        RenderDevice::mViewport = mViewportBefore;
        mDevice.reset();
        ScriptApiTest::TearDown();
    }

    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderViewport mViewportBefore;
    GameWindow* mpWindowBefore = nullptr;
    GameWindow_Mac* mpWindow = nullptr;
};

TEST_F(GLScriptCoordinates, PositionsConvertBetweenTheViewportAndTheDevice)
{
    ASSERT_EQ(zqtest::GLTestContext::kWidth, 1280);
    ASSERT_EQ(zqtest::GLTestContext::kHeight, 1024);
    RenderDevice::mViewport = ZqRenderViewport(640, 512, 320, 256, 0.0f, 1.0f);
    EXPECT_EQ(Run("local v = GetViewportDimensions() return v.x, v.y, v.z"), "640,512,0");
    // Without a game window the conversions give nil.
    EXPECT_EQ(Run("return GetDeviceDimensions(), ViewportToDevice({x = 0, y = 0}), DeviceToViewport({x = 0, y = 0})"),
              "nil,nil,nil");

    mpWindow = new SizedWindow();
    ASSERT_EQ(GameWindow::smpGameWin, mpWindow);
    CRect device;
    mpWindow->GetDeviceRect(&device);
    ASSERT_GT(device.Width(), 0);
    EXPECT_EQ(Run("local v = GetDeviceDimensions() return v.x, v.y"),
              std::to_string(device.Width()) + "," + std::to_string(device.Height()));
    // The viewport's corners as fractions of the screen (the back buffer).
    EXPECT_EQ(Run("local a, b = ViewportToDevice({x = 0, y = 0}), ViewportToDevice({x = 1, y = 1}) "
                  "return a.x, a.y, b.x, b.y"),
              "0.25,0.25,0.75,0.75");
    // A device position in whole pixels of the device rectangle, then a fraction of the viewport.
    const int ax = int(0.5f * float(device.Width()));
    const int ay = int(0.5f * float(device.Height()));
    const std::string expected =
        std::to_string(float(ax - 320) / 640.0f) + ", " + std::to_string(float(ay - 256) / 512.0f);
    EXPECT_EQ(Run("local v = DeviceToViewport({x = 0.5, y = 0.5}) "
                  "return math.abs(v.x - (" +
                  std::to_string(ax) +
                  " - 320) / 640) < 1e-6, "
                  "math.abs(v.y - (" +
                  std::to_string(ay) + " - 256) / 512) < 1e-6"),
              "true,true")
        << expected;
}

}  // namespace
