// One frame with a shadow, drawn for real through the frame's after-effect path (the only one that
// draws the shadow-buffer passes): a ground quad that receives shadows, a smaller quad above it
// that casts them, a directional light that casts shadows, an orthographic scene camera, and the
// levels after effect at intensity 1 (a copy of the scene into the back buffer) so that the path
// runs. The meshes are tests/data/shadow_picture/quad.d3dmesh; the effects are the "shadowpic_"
// programs of tools/fixtures/make_effect_fixtures.py (the shadow map writes the light-space depth as
// colour, the shadow buffer drops what is not behind it and multiplies the rest by the scene's
// shadow colour).
//
// The expectations come from tools/fixtures/shadow_picture_model.py, which builds the light camera
// fitted to the caster and all the matrices itself from their definitions: the light camera's
// view and projection rows, and the picture as three polygons in window pixels (the ground, the
// caster, the caster's footprint on the ground). Every pixel more than one pixel away from a
// polygon's edge must have the colour of its region. The same scene drawn without after effects,
// or at shadow quality 2, keeps the footprint lit.

#include "scene/LightTestHelpers.h"
#include "support/ServiceScope.h"

#include "Platforms/Linux/RenderDeviceGL.h"
#include "core/memory/MacHeap.h"
#include "effects/EffectServices.h"
#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffect.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "input/GameWindow.h"
#include "lifecycle/GameRender.h"
#include "mesh/RenderObject_Mesh.h"
#include "mesh/ZqCullingModes.h"
#include "mesh/ZqMeshShadowLightManager.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"
#include "render/device/ZqRenderTargetManager.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/D3DMesh.h"
#include "support/KeyValueText.h"
#include "support/MemoryFileSysScope.h"
#include "support/gl/GLTestContext.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kW = zqtest::GLTestContext::kWidth;
constexpr int kH = zqtest::GLTestContext::kHeight;

std::string Fixture(const std::string& path) { return zqtest::MemoryFileSysScope::ReadFixture(path); }

// The model's lines: key, then numbers.
std::map<std::string, std::vector<double>> Model()
{
    return zqtest::ReadKeyValues(Fixture("shadow_picture/shadow_picture.txt"));
}

// A convex polygon, counter-clockwise in window pixels.
class Polygon {
public:
    explicit Polygon(const std::vector<double>& xy)
    {
        const size_t n = xy.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            Edge e;
            e.mAX = xy[2 * i];
            e.mAY = xy[2 * i + 1];
            e.mEX = xy[2 * ((i + 1) % n)] - e.mAX;
            e.mEY = xy[2 * ((i + 1) % n) + 1] - e.mAY;
            e.mLength = std::sqrt(e.mEX * e.mEX + e.mEY * e.mEY);
            mEdges.push_back(e);
        }
    }
    // The smallest signed distance of p to the edges' lines: positive inside, and within a pixel
    // of the outline whenever the outline is within a pixel. (The edges are worked out once: the
    // check calls this for every pixel of the frame.)
    double Inside(double x, double y) const
    {
        double least = 1e30;
        for (const Edge& e : mEdges) {
            const double d = (e.mEX * (y - e.mAY) - e.mEY * (x - e.mAX)) / e.mLength;
            if (d < least)
                least = d;
        }
        return least;
    }

private:
    struct Edge {
        double mAX, mAY, mEX, mEY, mLength;
    };
    std::vector<Edge> mEdges;
};

class GLShadowPictureTest : public zqtest::LightTest {
protected:
    class WindowServices : public RenderWindowServices {
    public:
        bool HasGameWindow() override { return true; }
        bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
        {
            left = top = 0;
            right = kW;
            bottom = kH;
            return true;
        }
    };

    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        LightTest::SetUp();
        mModel = Model();
        ASSERT_FALSE(mModel.empty());
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        // The mesh library's culling modes: the shadow culling mode decides which meshes receive
        // shadows.
        InstallCullingModes();
        ASSERT_NE(dynamic_cast<ZqCullingModeShadows*>(ZqRenderCullingManager::GetCullingMode(2)), nullptr);
        mpWindowBefore = GameWindow::smpGameWin;
        mpGameWindow = new GameWindow_Mac();
        GameWindow::smpGameWin = mpGameWindow;

        // The effects under the names the catalogue asks for, and the after effects, before the
        // device starts the effect system and prepares the after effects.
        for (const auto& entry : std::filesystem::directory_iterator(std::string(ZQ_TEST_DATA_DIR) + "/effect")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("shadowpic_", 0) == 0 || name.rfind("FX_", 0) == 0)
                AddFile(Lower(name.rfind("shadowpic_", 0) == 0 ? name.substr(10) : name).c_str(),
                        Fixture("effect/" + name));
        }
        mpBackBuffer = mDevice.emplace(kW, kH).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);
        RenderDevice::ResetViewport();
        ASSERT_TRUE(ZqEffectsManager::IsRunning());
        ASSERT_TRUE(ZqAfterEffectManager::PrepareAfterEffects());
        ZqAfterEffectBufferManager::Init();
        mSavedTechnique = ZqEffectsManager::mCurrentTechnique;
        mSavedShadowQuality = ZqAfterEffectManager::mShadowQuality;
        mSavedIntensity = ZqAfterEffectManager::mFXIntensity;
        ZqEffectsManager::mCurrentTechnique = ZqEffectTechnique(0);
        ZqAfterEffectManager::mShadowQuality = 0;

        AddFile("quad.d3dmesh", Fixture("shadow_picture/quad.d3dmesh"));
        MakeTexture("quad.d3dtx", mModel.at("ground_texel"));
        MakeTexture("caster.d3dtx", mModel.at("caster_texel"));
        Scene::msActiveSceneList.push_back(mpScene);
    }

    void TearDown() override
    {
        Scene::msActiveSceneList.remove(mpScene);
        if (mpScene && mpScene->mpShadowLightManager)
            mpScene->mpShadowLightManager->End();
        mMeshes.clear();
        mhMesh.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        ZqAfterEffectBufferManager::EndFrame();
        ZqAfterEffectManager::EndFrame();
        ZqAfterEffectManager::ReleaseAllAfterEffect();
        ZqEffectsManager::mCurrentTechnique = mSavedTechnique;
        ZqAfterEffectManager::mShadowQuality = mSavedShadowQuality;
        ZqAfterEffectManager::mFXIntensity = mSavedIntensity;
        ZqRenderTargetManager::FreeAllRenderTargets();
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mDevice.reset();
        delete mpGameWindow;
        GameWindow::smpGameWin = mpWindowBefore;
        LightTest::TearDown();
        RemoveCullingModes();
    }

    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    void MakeTexture(const char* name, const std::vector<double>& rgba)
    {
        // On the engine heap, as the cache deletes it.
        ZqTexture* texture = new (MacHeap::Alloc(int(sizeof(ZqTexture)))) ZqTexture();
        ASSERT_TRUE(texture->CreateTexture(1, 1, true, false, false));
        uint8_t bytes[4] = {uint8_t(rgba.at(0)), uint8_t(rgba.at(1)), uint8_t(rgba.at(2)), uint8_t(rgba.at(3))};
        texture->SetFiltered(false);
        texture->UpdateTexture(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        mpCache->AddCachedObject<ZqTexture>(name, texture);
    }

    Vector3 ModelVector(const char* key) const
    {
        const std::vector<double>& v = mModel.at(key);
        return Vector3(float(v.at(0)), float(v.at(1)), float(v.at(2)));
    }
    Quaternion ModelRotation(const char* key) const
    {
        const std::vector<double>& v = mModel.at(key);
        return Quaternion(float(v.at(0)), float(v.at(1)), float(v.at(2)), float(v.at(3)));
    }
    void Place(Agent* agent, const char* position, const char* rotation)
    {
        agent->mpNode->SetWorldTransform(Transform(ModelRotation(rotation), ModelVector(position)));
    }

    // The quad mesh on a new agent, scaled, with its texture instance showing the texture named.
    RenderObject_Mesh* AddQuad(const char* name, const char* texture, float scale, bool casts, bool receives)
    {
        Agent* agent = NewAgent(name, mpScene);
        if (!mhMesh.HasObject())
            mhMesh = Handle<D3DMesh>("quad.d3dmesh");
        mMeshes.push_back(std::make_unique<RenderObject_Mesh>(Ptr<Scene>(mpScene)));
        RenderObject_Mesh* mesh = mMeshes.back().get();
        mesh->SetAgent(Ptr<Agent>(agent));
        mesh->SetMesh(mhMesh);
        mesh->mObjectScale = scale;
        mesh->mbCastShadows = casts;
        mesh->mbReceiveShadowsNew = receives;
        if (mesh->mTextureInstances.mSize > 0)
            mesh->mTextureInstances[0].mhTexture = Handle<ZqTexture>(texture);
        return mesh;
    }

    // The scene of the model: the light (in the group "default", the meshes' light group), the
    // scene camera, the ground and the caster; the levels effect at intensity 1 wanted.
    void BuildScene()
    {
        mpSun = NewLight("Sun", zqtest::LightKeys{.type = LightType::eDirectionalShadows,
                                                  .position = ModelVector("light_position")});
        Place(mpSun->GetAgent(), "light_position", "light_rotation");
        Agent* viewer = NewAgent("Viewer", mpScene, {NewSet("viewer.prop", {mCameraModule})});
        Agent::SetupNewAgents();
        Camera* camera = GetAgentModule<Camera>(*viewer);
        ASSERT_NE(camera, nullptr);
        const std::vector<double>& box = mModel.at("camera_box");
        camera->SetOrthoCamera(true);
        camera->SetOrthoParameters(float(box[0]), float(box[1]), float(box[2]), float(box[3]), float(box[4]),
                                   float(box[5]));
        Place(viewer, "camera_position", "camera_rotation");
        mpScene->mViewCamera = camera;

        RenderObject_Mesh* ground = AddQuad("Ground", "quad.d3dtx", float(mModel.at("ground_scale")[0]), false, true);
        Place(ground->GetAgent(), "ground_position", "flat_rotation");
        RenderObject_Mesh* caster = AddQuad("Caster", "caster.d3dtx", float(mModel.at("caster_scale")[0]), true, false);
        Place(caster->GetAgent(), "caster_position", "caster_rotation");

        const std::vector<double>& shade = mModel.at("shadow_colour");
        mpScene->SetShadowColor(Color(float(shade[0]), float(shade[1]), float(shade[2]), float(shade[3])));
        mpScene->mbAfterEffectEnabled = true;
        mpScene->SetFXLevelsActive(true);
        mpScene->SetFXLevelsIntensity(1.0f);  // the levels effect copies the scene
        const std::vector<double>& clear = mModel.at("clear_colour");
        RenderDevice::mClearColor = Color(float(clear[0]), float(clear[1]), float(clear[2]), 1.0f);
    }

    // One frame as the engine frame draws it: the back buffer cleared (colour and depth), then the
    // after-effect path or the plain one; the path's answer.
    bool DrawFrame(bool afterEffects)
    {
        RenderDevice::SetCurrentRenderTarget(mpBackBuffer, false, false, Color(), 0);
        RenderDevice::ClearAll();
        return afterEffects ? GameRender::RenderFX_AfterEffects() : GameRender::RenderFX_NoAfterEffects(false);
    }

    // What the engine frame does between frames: the scenes' lists and the instance heap emptied.
    void EndFrame()
    {
        mpScene->RenderEnd();
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }

    // The back buffer against the model, pixel by pixel: every pixel more than one pixel away
    // from the edges of the ground, the caster and the footprint has its region's colour (the
    // footprint darkened only when `shadowed`).
    void CheckPicture(bool shadowed)
    {
        RenderDevice::SetCurrentRenderTarget(mpBackBuffer, false, false, Color(), 0);
        const std::vector<uint8_t> frame = ReadFrame();
        const Polygon ground{mModel.at("polygon_ground")}, caster{mModel.at("polygon_caster")},
            shadow{mModel.at("polygon_shadow")};
        enum { kBackground, kLit, kShadowed, kCaster };
        const char* const kNames[] = {"background", "lit", "shadowed", "caster"};
        const std::vector<double>* colours[] = {&mModel.at("colour_background"), &mModel.at("colour_lit"),
                                                &mModel.at("colour_shadowed"), &mModel.at("colour_caster")};
        int counted[4] = {}, wrong[4] = {};
        std::string first[4];
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double g = ground.Inside(px, py), c = caster.Inside(px, py), s = shadow.Inside(px, py);
                if (std::abs(g) <= 1.0 || std::abs(c) <= 1.0 || std::abs(s) <= 1.0)
                    continue;  // within a pixel of an edge
                const int region = c > 0 ? kCaster : g < 0 ? kBackground : s > 0 ? kShadowed : kLit;
                ++counted[region];
                const std::vector<double>& want = *colours[region == kShadowed && !shadowed ? kLit : region];
                const uint8_t* p = &frame[(size_t(y) * kW + size_t(x)) * 4];
                bool near = true;
                for (int i = 0; i < 3; ++i)
                    near = near && std::abs(int(p[i]) - int(want.at(size_t(i)))) <= 3;
                if (!near && wrong[region]++ == 0)
                    first[region] = std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(p[0]) + " " +
                                    std::to_string(p[1]) + " " + std::to_string(p[2]);
            }
        }
        for (int region = 0; region < 4; ++region) {
            EXPECT_GT(counted[region], 1000) << kNames[region];
            EXPECT_EQ(wrong[region], 0) << kNames[region] << " pixels wrong of " << counted[region] << ", first at "
                                        << first[region];
        }
    }

    // The whole back buffer, RGBA rows from the bottom.
    static std::vector<uint8_t> ReadFrame() { return zqtest::ReadFrameBlock(0, 0, kW, kH); }

    WindowServices mWindow;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
    std::map<std::string, std::vector<double>> mModel;
    // Scenes made while the fixture lives own the mesh shadow-light manager (the scene of the
    // fixture too).
    class MeshShadowLights : public EffectMeshServices {
    public:
        ZqRenderShadowLightManager* CreateShadowLightManager(Scene* scene) override
        {
            return new ZqMeshShadowLightManager(scene);
        }
    };
    MeshShadowLights mShadowLights;
    zqtest::ServiceScope<EffectMeshServices> mShadowLightsScope{&mShadowLights};
    GameWindow* mpWindowBefore = nullptr;
    GameWindow* mpGameWindow = nullptr;
    Handle<D3DMesh> mhMesh;
    std::vector<std::unique_ptr<RenderObject_Mesh>> mMeshes;
    LightInstance* mpSun = nullptr;
    ZqEffectTechnique mSavedTechnique{};
    int mSavedShadowQuality = 1;
    float mSavedIntensity = 1.0f;
};

// The frame through the after effects: the shadow map drawn from the light camera fitted to the
// caster, the ground's shadow-buffer pass darkening the footprint.
TEST_F(GLShadowPictureTest, FootprintMatchesTheModel)
{
    BuildScene();
    ASSERT_TRUE(DrawFrame(true));

    // The light camera against the model's rows.
    ASSERT_EQ(mpSun->GetNumLightCameras(), 1);
    Camera* lightCamera = mpSun->GetLightCameraNum(0);
    ASSERT_NE(lightCamera, nullptr);
    const std::pair<const char*, const Matrix4*> matrices[] = {
        {"light_view", &lightCamera->GetViewMatrix()}, {"light_projection", &lightCamera->GetProjectionMatrix()}};
    for (const auto& [key, matrix] : matrices) {
        const std::vector<double>& rows = mModel.at(key);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(matrix->m[i / 4][i % 4], rows.at(size_t(i)), 1e-4) << key << " element " << i;
    }
    CheckPicture(true);
}

// The same scene drawn where no shadow buffer is drawn: without after effects (the shadow-buffer
// passes are collected but the scene's bucket draws only the plain ones), and through the after
// effects at shadow quality 2 (no shadow maps). The footprint stays lit; the next frame through the
// after effects has its shadow again.
TEST_F(GLShadowPictureTest, OnlyTheAfterEffectPathDrawsTheShadow)
{
    BuildScene();
    {
        SCOPED_TRACE("without after effects");
        EXPECT_TRUE(DrawFrame(false));
        CheckPicture(false);
        EndFrame();
    }
    {
        SCOPED_TRACE("shadow quality 2");
        ZqAfterEffectManager::mShadowQuality = 2;
        ASSERT_TRUE(DrawFrame(true));
        CheckPicture(false);
        EndFrame();
    }
    SCOPED_TRACE("shadow quality 0 again");
    ZqAfterEffectManager::mShadowQuality = 0;
    ASSERT_TRUE(DrawFrame(true));
    CheckPicture(true);
}

}  // namespace
