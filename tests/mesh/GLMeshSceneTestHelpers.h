#pragma once
// Scene tests on the real device: the lights fixture (a scene, light and camera modules) with the
// render device started on the test window (1280 x 1024, the game window covering it), the effect
// system running, the "Text" effect (tools/fixtures/make_effect_fixtures.py's textprojected: the position
// through the world-view-projection matrix, the texel times the tint) and an opaque dim-selection
// texture (blue 40 or 230 in every texel) in the data folder.

#include "scene/LightTestHelpers.h"
#include "support/ServiceScope.h"

#include "Platforms/Linux/RenderDeviceGL.h"
#include "effects/ZqEffectsManager.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"
#include "scene/GLWindowTestHelpers.h"
#include "support/MemoryFileSysScope.h"
#include "support/gl/GLTestContext.h"

#include <optional>
#include <vector>

namespace zqtest {

class GLMeshSceneTest : public LightTest {
protected:
    static constexpr int kW = GLTestContext::kWidth;
    static constexpr int kH = GLTestContext::kHeight;

    using WindowServices = GLWindowServices;

    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        LightTest::SetUp();
        ASSERT_NE(GLTestContext::Window(), nullptr) << "no OpenGL context";
        AddFile("text.zqfxb", MemoryFileSysScope::ReadFixture("effect/textprojected.zqfxb"));
        AddFile("dimselection.d3dtx", MemoryFileSysScope::ReadFixture("texture/d3dtx/bgr24.d3dtx"));
        mpBackBuffer = mDevice.emplace(kW, kH).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);
        RenderDevice::ResetViewport();
    }

    void TearDown() override
    {
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mDevice.reset();
        LightTest::TearDown();
    }

    // The whole back buffer, RGBA rows from the bottom.
    static std::vector<uint8_t> ReadFrame() { return zqtest::ReadFrameBlock(0, 0, kW, kH); }

    WindowServices mWindow;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
};

}  // namespace zqtest
