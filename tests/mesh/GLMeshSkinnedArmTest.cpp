// A skinned mesh posed by an animation file and drawn on the real device: the two-bone arm of
// tools/fixtures/skinned_arm_model.py (tests/data/skinned_arm/: the skeleton, the mesh whose two
// triangle sets each follow one bone, the packed track that bends the forearm) on an agent with the
// skeleton module, the animation applied through the agent's animation manager, drawn through the
// mesh path with the assembly-program effects of GLMeshDrawTest (the position through
// sWorldViewProjectionMatrix, the nearest texel) under an orthographic camera. At each of the
// model's times the pixels read back must be where its own skinning puts the bent arm, within one
// unit.

#include "mesh/MeshDrawTestHelpers.h"
#include "render/GLDeviceTestHelpers.h"
#include "support/ServiceScope.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/Metrics.h"
#include "effects/ZqEffectsManager.h"
#include "playback/PlaybackController.h"
#include "render/textures/ZqTexture.h"
#include "scene/GLWindowTestHelpers.h"
#include "scene/Node.h"
#include "scene/modules/AgentModules.h"
#include "support/gl/GLTestContext.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace {

typedef ZqRenderPasses P;
using zqtest::Pixel;

std::string SkinnedArmFixture(const std::string& path)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/" + path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct ArmProbe {
    int mX, mY;
    Pixel mColour;
};

// expected.txt by case time, in file order.
std::vector<std::pair<float, std::vector<ArmProbe>>> ArmProbesByTime()
{
    std::vector<std::pair<float, std::vector<ArmProbe>>> out;
    std::istringstream lines(SkinnedArmFixture("skinned_arm/expected.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        float time;
        int x, y, r, g, b;
        if (std::sscanf(line.c_str(), "case %f %d %d %d %d %d", &time, &x, &y, &r, &g, &b) != 6)
            continue;
        if (out.empty() || out.back().first != time)
            out.push_back({time, {}});
        out.back().second.push_back({x, y, Pixel{r, g, b, 0}});
    }
    return out;
}

class GLMeshSkinnedArm : public zqtest::MeshDrawTest {
protected:
    static constexpr int kW = zqtest::GLTestContext::kWidth;
    static constexpr int kH = zqtest::GLTestContext::kHeight;

    static void SetUpTestSuite() { zqtest::GLDeviceScope::PrepareSuite(); }

    void SetUp() override
    {
        MeshDrawTest::SetUp();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        mFrame = Metrics::mFrameNum;
        mWindowServices.mbHasGameWindow = true;
        mpBackBuffer = mDevice.emplace(kW, kH).BackBuffer();
        ASSERT_NE(mpBackBuffer, nullptr);
        AddFile("normalmap3lights.zqfxb", SkinnedArmFixture("effect/meshtextured.zqfxb"));
        AddFile("normalmap3lights_0lgt.zqfxb", SkinnedArmFixture("effect/meshtextured_0lgt.zqfxb"));
        AddFile("sceneprez.zqfxb", SkinnedArmFixture("effect/meshprez.zqfxb"));
        if (!ZqEffectsManager::IsRunning()) {
            ASSERT_TRUE(ZqEffectsManager::ZqInitEffectsSystem());
        }
        for (const char* name : {"arm.d3dmesh", "arm.skl", "bend.anm"})
            AddFile(name, SkinnedArmFixture(std::string("skinned_arm/") + name));
        MakeTexture("upper.d3dtx", {255, 0, 0, 255});
        MakeTexture("fore.d3dtx", {0, 255, 0, 255});
        mCamera.SetOrthoCamera(true);
        mCamera.SetOrthoParameters(0.0f, float(kW), 0.0f, float(kH), -100.0f, 100.0f);
        RenderDevice::ResetViewport();
        mModule = SceneTest::NewSet("module_skeleton.prop");
        InitializeAgentModules();
    }

    void TearDown() override
    {
        Metrics::mFrameNum = mFrame;
        // The animation's lock goes while the cache is still there.
        for (Ptr<PlaybackController>& controller : mControllers)
            controller->UnlockLockedResources();
        mManager.Clear();
        mpObject.reset();
        mhMesh.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mDevice.reset();
        MeshDrawTest::TearDown();  // the agents, and with them their managers and instances
        mControllers.clear();
        PlaybackController::GarbageCollect();
        ShutdownAgentModules();
    }

    void MakeTexture(const char* name, const Pixel& texel)
    {
        ZqTexture* texture = zqtest::CacheNew<ZqTexture>();
        ASSERT_TRUE(texture->CreateTexture(1, 1, true, false, false));
        uint8_t bytes[4] = {uint8_t(texel[0]), uint8_t(texel[1]), uint8_t(texel[2]), uint8_t(texel[3])};
        texture->SetFiltered(false);
        texture->UpdateTexture(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        mpCache->AddCachedObject<ZqTexture>(name, texture);
    }

    // The arm's agent at (300, 300, 0) with its skeleton and the mesh at scale 100.
    Agent* ArmAgent()
    {
        Agent* agent = NewAgent("arm", mpScene, {mModule});
        SceneSet(agent).SetKeyValue(kSkeletonFile, Handle<Skeleton>(String("arm.skl")));
        Agent::SetupNewAgents();
        agent->GetNode()->SetWorldPosition(Vector3(300.0f, 300.0f, 0.0f));
        mhMesh = Handle<D3DMesh>("arm.d3dmesh");
        mpObject.reset(new RenderObject_Mesh(Ptr<Scene>(mpScene)));
        mpObject->SetAgent(Ptr<Agent>(agent));
        mpObject->SetMesh(mhMesh);
        mpObject->mObjectScale = 100.0f;
        return agent;
    }

    void Draw()
    {
        RenderDevice::mClearColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
        RenderDevice::ClearAll();
        const ZqRenderPasses passes = Passes({P::eRenderPassPreZ, P::eRenderPassMain, P::eRenderPassMainAlpha});
        mManager.Clear();
        RenderParameters params;
        params.mpRenderInstManager = &mManager;
        params.mRenderPasses = passes;
        params.mpCamera = &mCamera;
        mpObject->Render(params);
        mManager.SortPasses(passes);
        mManager.ExecutePasses(passes);
    }

    // Every probe, one failure line each with what was read.
    static void CheckProbes(const std::vector<ArmProbe>& probes)
    {
        const std::vector<uint8_t> frame = zqtest::ReadFrameBlock(0, 0, kW, kH);
        ASSERT_EQ(frame.size(), size_t(kW) * size_t(kH) * 4u);
        for (const ArmProbe& probe : probes) {
            const uint8_t* got = &frame[(size_t(probe.mY) * kW + size_t(probe.mX)) * 4u];
            bool near = true;
            for (int i = 0; i < 3; ++i)
                near = near && std::abs(int(got[i]) - probe.mColour[i]) <= 1;
            EXPECT_TRUE(near) << "at " << probe.mX << ", " << probe.mY << ": " << int(got[0]) << " " << int(got[1])
                              << " " << int(got[2]) << ", the model says " << probe.mColour[0] << " "
                              << probe.mColour[1] << " " << probe.mColour[2];
        }
    }

    zqtest::GLWindowServices mWindowServices;
    zqtest::ServiceScope<RenderWindowServices> mGLWindowScope{&mWindowServices};
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqRenderTarget* mpBackBuffer = nullptr;
    Handle<PropertySet> mModule;
    std::vector<Ptr<PlaybackController>> mControllers;
    int32_t mFrame = 0;
};

// The forearm bends about the elbow through the track's keys while the upper arm stays; each case
// is a later frame, so the skeleton poses again before the mesh draws it. The times are not in
// order: the track restarts its decoding for an earlier time.
TEST_F(GLMeshSkinnedArm, TheBentArmLiesWhereTheModelPutsIt)
{
    Agent* agent = ArmAgent();
    SkeletonInstance* instance = GetSkeletonInstance(*agent);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->mNodes.mSize, 2);
    Handle<Animation> bend(String("bend.anm"));
    ASSERT_NE(bend.ObjectPointer(), nullptr);

    PlaybackController* controller = new PlaybackController();
    mControllers.push_back(controller);
    controller->SetName(Symbol("bend"));
    controller->SetLength(bend.ObjectPointer()->mLength);
    controller->Play();
    Ptr<PlaybackController> playing(controller);
    AnimationManager::GetManager(*agent, true)
        ->ApplyAnimation(playing, bend.ObjectPointer(), AnimationManager::eTargetAll);

    const auto cases = ArmProbesByTime();
    ASSERT_GE(cases.size(), 3u);
    std::vector<size_t> order;
    for (size_t i = cases.size(); i-- > 0;)
        order.push_back(i);
    order.push_back(cases.size() - 1);  // once more after the earliest
    for (const size_t i : order) {
        SCOPED_TRACE(testing::Message() << "at " << cases[i].first << " s");
        controller->SetTime(cases[i].first);
        ++Metrics::mFrameNum;
        Draw();
        CheckProbes(cases[i].second);
    }
}

}  // namespace
