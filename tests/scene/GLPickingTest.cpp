// Picking against real pixels: selectable boxes of a scene are drawn by OpenGL's fixed-function
// pipeline in flat colours, with the view camera's own view and projection matrices and the depth
// test, and the pixel under each probe names the agent FindSelectableObject must return (the
// background none). The drawing shares nothing with picking but the camera's matrices: OpenGL
// clips, projects and keeps the nearest surface, where picking casts a ray from the camera agent
// and keeps the nearest box it enters.
//
// The camera's matrices work on row vectors (p V P); loaded as they are stored, OpenGL reads them
// as their transposes on column vectors, which is the same product. Probes whose neighbourhood
// is not of one colour (box edges, where two boxes cut each other) are skipped.

#include "Platforms/Linux/RenderDeviceGL.h"
#include "core/debug/Metrics.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqRenderTarget.h"
#include "scene/GLWindowTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Selectable.h"
#include "support/gl/GLTestContext.h"

#include "scene/SceneTestHelpers.h"
#include "scene/modules/ViewCameraPicking.h"
#include "support/ServiceScope.h"

#include <SDL2/SDL_opengl.h>

#include <array>
#include <optional>

namespace {

constexpr int kPickWidth = zqtest::GLTestContext::kWidth;
constexpr int kPickHeight = zqtest::GLTestContext::kHeight;

struct BoxCase {
    const char* mName;
    Vector3 mAt;
    Quaternion mTurn;
    Vector3 mMin;
    Vector3 mMax;
    std::array<uint8_t, 3> mColor;
};

// Overlapping boxes at several depths, turned about several axes, one of them flat (widened to
// 0.001 by the module), one behind the camera. The camera stands at the origin looking down +z.
const BoxCase kBoxes[] = {
    {"wall", Vector3(0, 0, 40), Quaternion(), Vector3(-14, -10, -0.5f), Vector3(14, 10, 0.5f), {60, 60, 200}},
    {"crate",
     Vector3(-3, -1, 12),
     Quaternion(Vector3(0, 1, 0), 0.6f),
     Vector3(-1, -1, -1),
     Vector3(1, 1, 1),
     {200, 40, 40}},
    {"barrel",
     Vector3(2, 1, 10),
     Quaternion(Vector3(1, 1, 0), 0.5f),
     Vector3(-1, -2, -1),
     Vector3(1, 2, 1),
     {40, 200, 40}},
    {"cup",
     Vector3(1.2f, 0.4f, 6),
     Quaternion(Vector3(0, 0, 1), 0.3f),
     Vector3(-0.4f, -0.4f, -0.4f),
     Vector3(0.4f, 0.4f, 0.4f),
     {230, 230, 40}},
    {"sign",
     Vector3(-4, 3, 15),
     Quaternion(Vector3(1, 0, 0), 0.4f),
     Vector3(-2, -1, 0),
     Vector3(2, 1, 0),
     {200, 40, 200}},
    // Through the crate and the barrel, on to the wall.
    {"beam",
     Vector3(0, -1.2f, 14),
     Quaternion(Vector3(0.2f, 1, 0.3f), 0.9f),
     Vector3(-7, -0.3f, -0.3f),
     Vector3(7, 0.3f, 0.3f),
     {40, 200, 200}},
    {"behind", Vector3(0, 0, -6), Quaternion(), Vector3(-3, -3, -3), Vector3(3, 3, 3), {250, 140, 20}},
};

class GLPicking : public zqtest::SceneTest {
protected:
    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        mpBackBuffer = mDevice.emplace(kPickWidth, kPickHeight).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);

        Camera::InstallModule();
        mCameraModule = NewSet("module_camera.prop");
        PropertySet& camera = *mCameraModule.ObjectPointer();
        camera.SetKeyValue<float>(Symbol("Field of View"), 60.0f);
        camera.SetKeyValue<float>(Symbol("Clip Plane - Near"), 0.5f);
        camera.SetKeyValue<float>(Symbol("Clip Plane - Far"), 100.0f);
        camera.SetKeyValue<bool>(Symbol("Camera Push"), true);
        mSelectableModule = NewSet("module_selectable.prop");
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
        // The default layer a scene makes on activation: the camera's push lands there.
        mpScene->CreateCameraLayer(mpScene->mName, 0);
    }

    void TearDown() override
    {
        mDevice.reset();
        SceneTest::TearDown();
        Camera::Shutdown();
        ShutdownAgentModules();
    }

    Agent* AddBox(const BoxCase& c)
    {
        Agent* agent = NewAgent(c.mName, mpScene, {mSelectableModule});
        agent->GetNode()->SetWorldTransform(Transform(c.mTurn, c.mAt));
        SceneSet(agent).SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMinKey), c.mMin);
        SceneSet(agent).SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), c.mMax);
        return agent;
    }

    // The scene viewport (letter-boxed to 16:9 or the whole window), cleared.
    static ZqRect StartScene(bool letterBoxed)
    {
        RenderDevice::sbForceAspectRatio = letterBoxed;
        RenderDevice::SetGameContentAspectRatio(16.0f / 9.0f);
        RenderDevice::SetCurrentViewport(0, 0, kPickWidth, kPickHeight, 0.0f, 1.0f);
        RenderDevice::ClearAll();
        EXPECT_TRUE(RenderDevice::BeginScene());
        RenderDevice::EndScene();
        return RenderDevice::GetCurrentLogicalViewport();
    }

    // Each box's twelve triangles (both faces) at its agent's node, in its colour, nearest kept.
    static void DrawBoxes(Camera& camera, const std::vector<std::pair<Agent*, const BoxCase*>>& boxes)
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(&camera.GetProjectionMatrix().m[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(&camera.GetViewMatrix().m[0][0]);
        // Corner i takes the maximum in x with bit 0, in y with bit 1, in z with bit 2.
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        glBegin(GL_TRIANGLES);
        for (const auto& [agent, box] : boxes) {
            const Transform& world = agent->GetNode()->GetGlobalTransform();
            Vector3 corner[8];
            for (int i = 0; i < 8; ++i) {
                const Vector3 local(i & 1 ? box->mMax.x : box->mMin.x, i & 2 ? box->mMax.y : box->mMin.y,
                                    i & 4 ? box->mMax.z : box->mMin.z);
                corner[i] = local * world;
            }
            glColor4ub(box->mColor[0], box->mColor[1], box->mColor[2], 255);
            for (const auto& f : faces) {
                for (int i : {f[0], f[1], f[2], f[0], f[2], f[3]})
                    glVertex3f(corner[i].x, corner[i].y, corner[i].z);
            }
        }
        glEnd();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glPopAttrib();
        glFinish();
    }

    // The back buffer as RGB rows from the top.
    static std::vector<std::array<uint8_t, 3>> ReadFrame()
    {
        RenderDevice::_BindCurrentFrameBuffer();
        std::vector<uint8_t> bytes(size_t(kPickWidth) * kPickHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kPickWidth, kPickHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<std::array<uint8_t, 3>> rows(size_t(kPickWidth) * kPickHeight);
        for (int y = 0; y < kPickHeight; ++y) {
            for (int x = 0; x < kPickWidth; ++x) {
                const uint8_t* p = &bytes[(size_t(kPickHeight - 1 - y) * kPickWidth + size_t(x)) * 4];
                rows[size_t(y) * kPickWidth + size_t(x)] = {p[0], p[1], p[2]};
            }
        }
        return rows;
    }

    zqtest::GLWindowServices mWindow;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    zqtest::GLNoEffectSystem mNoEffects;
    zqtest::ServiceScope<RenderEffectServices> mNoEffectsScope{&mNoEffects};
    // Picking asks the scenes' real view cameras.
    ViewCameraPicking mPicking;
    zqtest::ServiceScope<PickCameraServices> mPickingScope{&mPicking};
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
    Handle<PropertySet> mCameraModule;
    Handle<PropertySet> mSelectableModule;
    Scene* mpScene = nullptr;
};

TEST_F(GLPicking, ThePixelUnderEachProbeNamesThePickedAgent)
{
    std::vector<std::pair<Agent*, const BoxCase*>> boxes;
    for (const BoxCase& c : kBoxes)
        boxes.emplace_back(AddBox(c), &c);
    Agent* eye = NewAgent("eye", mpScene, {mCameraModule});
    Agent::SetupNewAgents();
    // Turned a little off the boxes' axes, so no face is seen edge on.
    eye->GetNode()->SetWorldTransform(Transform(Quaternion(Vector3(0.3f, 1, 0.1f), 0.05f), Vector3(0, 0, 0)));
    Camera* camera = GetAgentModule<Camera>(*eye);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(mpScene->GetViewCamera(), camera);
    for (const auto& [agent, box] : boxes)
        ASSERT_NE(GetAgentModule<Selectable>(*agent), nullptr) << box->mName;

    std::map<std::array<uint8_t, 3>, Agent*> byColor{{{0, 0, 0}, nullptr}};
    for (const auto& [agent, box] : boxes)
        byColor[box->mColor] = agent;

    for (bool letterBoxed : {false, true}) {
        SCOPED_TRACE(letterBoxed ? "letter-boxed" : "whole window");
        // A frame of its own: the camera builds its projection once a frame.
        ++Metrics::mFrameNum;
        const ZqRect screen = StartScene(letterBoxed);
        EXPECT_EQ(screen.mBottom - screen.mTop, letterBoxed ? 720 : kPickHeight);
        DrawBoxes(*camera, boxes);
        const std::vector<std::array<uint8_t, 3>> frame = ReadFrame();
        auto at = [&](int x, int y) { return frame[size_t(y) * kPickWidth + size_t(x)]; };

        std::map<Agent*, int> agreed;
        int probes = 0, mismatches = 0;
        constexpr int kStep = 7, kMargin = 2;
        for (int y = screen.mTop + kMargin; y < screen.mBottom - kMargin; y += kStep) {
            for (int x = screen.mLeft + kMargin; x < screen.mRight - kMargin; x += kStep) {
                const std::array<uint8_t, 3> color = at(x, y);
                bool uniform = true;
                for (int dy = -kMargin; dy <= kMargin && uniform; ++dy) {
                    for (int dx = -kMargin; dx <= kMargin && uniform; ++dx)
                        uniform = at(x + dx, y + dy) == color;
                }
                if (!uniform)
                    continue;
                auto named = byColor.find(color);
                ASSERT_NE(named, byColor.end()) << "a colour no box has at " << x << ", " << y;
                ++probes;
                Ptr<Selectable> picked = Selectable::FindSelectableObject(x, y, true);
                Agent* pickedAgent = picked ? picked->mpAgent.Get() : nullptr;
                if (pickedAgent != named->second) {
                    if (++mismatches <= 10) {
                        ADD_FAILURE() << "pixel " << x << ", " << y << " shows "
                                      << (named->second ? named->second->GetName().c_str() : "nothing")
                                      << ", picking found "
                                      << (pickedAgent ? pickedAgent->GetName().c_str() : "nothing");
                    }
                } else {
                    ++agreed[pickedAgent];
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "of " << probes << " probes";
        // Every box in front of the camera is seen somewhere, and so is the background.
        for (const auto& [agent, box] : boxes) {
            if (std::string(box->mName) == "behind")
                EXPECT_EQ(agreed[agent], 0);
            else
                EXPECT_GT(agreed[agent], 20) << box->mName;
        }
        EXPECT_GT(agreed[nullptr], 20);
    }
}

}  // namespace
