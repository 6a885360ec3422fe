// The culling modes over real agents, cameras (the camera module, a 1600 x 900 window given
// through the render services, 60 degrees of vertical view, near plane 0.5) and lights. The
// positions are chosen by hand so that each case lies clearly inside or outside a view; a
// skeleton instance reaches the modes through a small MeshSkeletonServices filled here.

#include "MeshTestHelpers.h"
#include "support/ServiceScope.h"

#include "effects/EffectServices.h"
#include "effects/instances/ZqRenderCullingManager.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "mesh/MeshSkeletonServices.h"
#include "mesh/ZqCullingModes.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "scene/LightTestHelpers.h"

#include <cmath>
#include <limits>
#include <map>

namespace {

using zqtest::MeshSpec;
using zqtest::SetSpec;

class WindowServices : public RenderWindowServices {
public:
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = 1600;
        bottom = 900;
        return true;
    }
};

class TestSkeleton final : public ZqSkinningSkeleton {
public:
    struct Bone {
        Symbol mName;
        Transform mGlobal;
        Transform mRest;
    };
    Transform GetAgentTransform() override { return Transform::kIdentity; }
    void UpdateAnimation() override {}
    int GetBoneCount() override { return int(mBones.size()); }
    Transform GetBoneGlobalTransform(int bone) override { return mBones[bone].mGlobal; }
    Transform GetBoneRestTransform(int bone) override { return mBones[bone].mRest; }
    std::vector<Bone> mBones;
};

class TestSkeletons final : public MeshSkeletonServices {
public:
    ZqSkinningSkeleton* GetSkeletonInstance(Agent& agent) override
    {
        auto found = mByAgent.find(&agent);
        return found == mByAgent.end() ? nullptr : found->second;
    }
    int FindBone(ZqSkinningSkeleton& skeleton, const Symbol& name) override
    {
        auto& bones = static_cast<TestSkeleton&>(skeleton).mBones;
        for (size_t i = 0; i < bones.size(); ++i) {
            if (bones[i].mName == name)
                return int(i);
        }
        return -1;
    }
    std::map<Agent*, TestSkeleton*> mByAgent;
};

Transform At(float x, float y, float z) { return Transform(Quaternion(), Vector3(x, y, z)); }

class CullingTest : public zqtest::LightTest {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        RenderDevice::sbForceAspectRatio = false;
        PropertySet& camera = *mCameraModule.ObjectPointer();
        camera.SetKeyValue<float>(Symbol("Field of View"), 60.0f);
        camera.SetKeyValue<float>(Symbol("Clip Plane - Near"), 0.5f);
        camera.SetKeyValue<float>(Symbol("Clip Plane - Far"), 100.0f);
        camera.SetKeyValue<bool>(Symbol("Cull Objects"), true);
        camera.SetKeyValue<bool>(Symbol("Camera Push"), false);
    }
    void TearDown() override
    {
        if (mpSavedShadows)
            mpScene->mpShadowLightManager = mpSavedShadows;
        LightTest::TearDown();
    }

    // A camera at the pose, looking along its +z.
    Camera* NewCamera(const Transform& pose)
    {
        Agent* agent = NewAgent(("Cam" + std::to_string(++mCount)).c_str(), mpScene, {mCameraModule});
        Agent::SetupNewAgents();
        agent->mpNode->SetWorldTransform(pose);
        return GetAgentModule<Camera>(*agent);
    }
    // A mesh object of a new agent standing at the pose.
    RenderObject_Mesh* NewObject(const Transform& pose, const char* meshName = nullptr)
    {
        Agent* agent = NewAgent(("Thing" + std::to_string(++mCount)).c_str(), mpScene);
        auto* object = new RenderObject_Mesh(Ptr<Scene>(mpScene));
        object->SetAgent(agent);
        AttachAgentModule(*agent, object);
        agent->mpNode->SetWorldTransform(pose);
        if (meshName) {
            Handle<D3DMesh> mesh(meshName);
            object->SetMesh(mesh);
        }
        return object;
    }

    WindowServices mWindow;
    TestSkeletons mSkeletons;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    zqtest::ServiceScope<MeshSkeletonServices> mSkeletonsScope{&mSkeletons};
    ZqRenderShadowLightManager* mpSavedShadows = nullptr;
    int mCount = 0;
};

TEST_F(CullingTest, TheManagerHandsOutThreeModes)
{
    ZqCullingModeInterface* modes[] = {ZqRenderCullingManager::GetCullingMode(0),
                                       ZqRenderCullingManager::GetCullingMode(1),
                                       ZqRenderCullingManager::GetCullingMode(2)};
    EXPECT_NE(dynamic_cast<ZqCullingModeDefault*>(modes[0]), nullptr);
    EXPECT_NE(dynamic_cast<ZqCullingModeNone*>(modes[1]), nullptr);
    EXPECT_NE(dynamic_cast<ZqCullingModeShadows*>(modes[2]), nullptr);
    EXPECT_EQ(ZqRenderCullingManager::GetCullingMode(3), nullptr);
    EXPECT_EQ(ZqRenderCullingManager::GetCullingMode(-1), nullptr);

    // The none mode accepts everything, also without a camera or object.
    RenderObject_Mesh* behind = NewObject(At(0, 0, -50));
    D3DMesh::TriangleSet set;
    for (Camera* camera : {NewCamera(At(0, 0, 0)), static_cast<Camera*>(nullptr)}) {
        EXPECT_TRUE(modes[1]->IsVisible(behind, camera));
        EXPECT_TRUE(modes[1]->IsVisible(behind, &set, camera));
        EXPECT_TRUE(modes[1]->IsVisible(nullptr, nullptr, camera));
    }
    // The default mode without a camera: visible.
    EXPECT_TRUE(modes[0]->IsVisible(behind, nullptr));
    EXPECT_TRUE(modes[0]->IsVisible(behind, &set, nullptr));
}

// One set whose bounding sphere lies 10 behind its agent and whose bounding box lies 10 ahead,
// 20 to 22 to the right: the unscaled test uses the sphere, a scaled one the scaled box's centre.
TEST_F(CullingTest, SetTestUsesTheScaledBoxCentreOnlyWhenScaled)
{
    ZqCullingModeInterface* culling = ZqRenderCullingManager::GetCullingMode(0);
    D3DMesh::TriangleSet set;
    set.mBoundingSphere = Sphere(Vector3(0, 0, -10), 1.0f);
    set.mBoundingBox = BoundingBox(Vector3(20, -1, 9), Vector3(22, 1, 11));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float objectScale;
        Vector3 axisScale;
        float cameraX;
        bool visible;
    } cases[] = {
        {"unscaled: the sphere, behind", 1.0f, Vector3(1, 1, 1), 21.0f, false},
        {"1.00001 on an axis counts as unscaled", 1.0f, Vector3(1, 1, 1.00001f), 21.0f, false},
        {"1.00001 overall counts as unscaled", 1.00001f, Vector3(1, 1, 1), 21.0f, false},
        {"1.001 is scaled: the box centre", 1.0f, Vector3(1, 1, 1.001f), 21.0f, true},
        {"mirrored: the centre moves to -21", 1.0f, Vector3(-1, 1, 1), -21.0f, true},
        {"mirrored, seen from +21", 1.0f, Vector3(-1, 1, 1), 21.0f, false},
        {"doubled: centre at 42, 20", 2.0f, Vector3(1, 1, 1), 21.0f, false},
        // NaN is not unscaled; a NaN centre is behind no plane, so nothing culls it.
        {"NaN scale", nan, Vector3(1, 1, 1), 21.0f, true},
    };
    for (const auto& c : cases) {
        Camera* camera = NewCamera(At(c.cameraX, 0, 0));
        RenderObject_Mesh* object = NewObject(At(0, 0, 0));
        object->mObjectScale = c.objectScale;
        object->mAxisScale = c.axisScale;
        EXPECT_EQ(culling->IsVisible(object, &set, camera), c.visible) << c.what;
    }
    // A camera-facing set is placed by its local transform too: 20 ahead of the agent here.
    set.mbCameraFacing = true;
    set.mLocalTransform = At(0, 0, 20);
    EXPECT_TRUE(culling->IsVisible(NewObject(At(0, 0, 0)), &set, NewCamera(At(0, 0, 0))));
    set.mbCameraFacing = false;
    EXPECT_FALSE(culling->IsVisible(NewObject(At(0, 0, 0)), &set, NewCamera(At(0, 0, 0))));
}

// The whole-object test: the box by the agent's node, or, for a deformable mesh whose skeleton has
// a "root" bone, by G x R^-1 of that bone.
TEST_F(CullingTest, ObjectTestPlacesDeformableMeshesByTheirRootBone)
{
    ZqCullingModeInterface* culling = ZqRenderCullingManager::GetCullingMode(0);
    zqtest::AddTestMesh(*mpCache, "rock.d3dmesh", MeshSpec{.sets = {SetSpec{}}});
    zqtest::AddTestMesh(*mpCache, "hero.d3dmesh", MeshSpec{.sets = {SetSpec{}}, .deformable = true});
    Camera* camera = NewCamera(At(0, 0, 0));

    EXPECT_TRUE(culling->IsVisible(NewObject(At(0, 0, 10), "rock.d3dmesh"), camera));
    EXPECT_FALSE(culling->IsVisible(NewObject(At(0, 0, -10), "rock.d3dmesh"), camera));
    RenderObject_Mesh* tall = NewObject(At(0, 0, -10), "rock.d3dmesh");
    tall->mAxisScale = Vector3(1, 1, 30);  // the box now reaches z = 20
    EXPECT_TRUE(culling->IsVisible(tall, camera));
    RenderObject_Mesh* odd = NewObject(At(0, 0, 10), "rock.d3dmesh");
    odd->mObjectScale = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(culling->IsVisible(odd, camera));  // no corner is inside any plane

    // Root bone at G = (0, 0, 2): rest (0, 0, 4) puts the box at z = -2 (out of view), rest
    // (0, 0, -4) at z = 6 (in view); the agent's node, 20 behind, would never be seen.
    TestSkeleton behind, ahead, rootless;
    behind.mBones = {{Symbol("spine"), At(0, 0, 50), At(0, 0, 0)}, {Symbol("root"), At(0, 0, 2), At(0, 0, 4)}};
    ahead.mBones = {{Symbol("root"), At(0, 0, 2), At(0, 0, -4)}};
    rootless.mBones = {{Symbol("spine"), At(0, 0, 6), At(0, 0, 0)}};
    const struct {
        const char* what;
        const char* mesh;
        TestSkeleton* skeleton;
        bool visible;
    } cases[] = {
        {"root bone, rest ahead", "hero.d3dmesh", &behind, false},
        {"root bone, rest behind", "hero.d3dmesh", &ahead, true},
        {"no root bone: the node", "hero.d3dmesh", &rootless, false},
        {"no skeleton: the node", "hero.d3dmesh", nullptr, false},
        {"rigid mesh: the node", "rock.d3dmesh", &ahead, false},
    };
    for (const auto& c : cases) {
        RenderObject_Mesh* object = NewObject(At(0, 0, -20), c.mesh);
        if (c.skeleton)
            mSkeletons.mByAgent[object->GetAgent()] = c.skeleton;
        EXPECT_EQ(culling->IsVisible(object, camera), c.visible) << c.what;
    }
}

class ShadowCullingTest : public CullingTest {
protected:
    void SetUp() override
    {
        CullingTest::SetUp();
        // The scene's own manager comes back (and is deleted with the scene) at the end.
        mpSavedShadows = mpScene->mpShadowLightManager;
        mpScene->mpShadowLightManager = &mManager;
        mpCulling = static_cast<ZqCullingModeShadows*>(ZqRenderCullingManager::GetCullingMode(2));
    }
    LightInstance* NewShadowLight(const char* name, std::initializer_list<Camera*> cameras)
    {
        LightInstance* light = NewLight(name, zqtest::LightKeys{.type = LightType::eDirectionalShadows});
        int n = 0;
        for (Camera* camera : cameras) {
            light->mpLightCameras[n] = camera;
            light->mbLightCameraVisible[n] = camera != nullptr;  // the opposite of what the test finds
            ++n;
        }
        light->mNumLightCameras = n;
        mManager.GetShadowLight(light).mpLight = light;
        return light;
    }

    ZqRenderShadowLightManager mManager;
    ZqCullingModeShadows* mpCulling = nullptr;
};

// Every light is checked and every light camera's flag written, though the first light already
// saw the set; missing cameras are skipped.
TEST_F(ShadowCullingTest, SetTestChecksEveryLightCamera)
{
    D3DMesh::TriangleSet set;
    set.mBoundingSphere = Sphere(Vector3(0, 0, 0), 1.0f);
    RenderObject_Mesh* object = NewObject(At(0, 0, 10));
    EXPECT_FALSE(mpCulling->IsVisible(object, &set, nullptr));  // no casting light yet

    Camera* sees = NewCamera(At(0, 0, 0));
    Camera* turned = NewCamera(Transform(Quaternion(Vector3(0, 1, 0), 3.14159265f), Vector3(0, 0, 0)));
    Camera* alsoSees = NewCamera(At(0, 0, 5));
    LightInstance* first = NewShadowLight("SunA", {sees, turned, nullptr});
    LightInstance* second = NewShadowLight("SunB", {alsoSees});
    first->mbLightCameraVisible[0] = false;
    second->mbLightCameraVisible[0] = false;
    first->mbLightCameraVisible[1] = true;
    first->mbLightCameraVisible[2] = true;

    EXPECT_TRUE(mpCulling->IsVisible(object, &set, nullptr));
    EXPECT_TRUE(first->GetLightCameraVisible(0));
    EXPECT_FALSE(first->GetLightCameraVisible(1));
    EXPECT_TRUE(first->GetLightCameraVisible(2));  // no camera: skipped, untouched
    EXPECT_TRUE(second->GetLightCameraVisible(0));

    // Out of every light camera's view: not visible, every flag cleared.
    RenderObject_Mesh* aside = NewObject(At(500, 0, 10));
    EXPECT_FALSE(mpCulling->IsVisible(aside, &set, nullptr));
    EXPECT_FALSE(first->GetLightCameraVisible(0) || second->GetLightCameraVisible(0));
    // The sphere counts twice its radius times the factor: a centre 1.7 behind the near plane is
    // seen with radius 1, not with radius 0.5, and again with 0.5 and factor 2.
    LightInstance* probe = NewShadowLight("Probe", {NewCamera(At(0, 0, 0))});
    RenderObject_Mesh* near = NewObject(At(0, 0, -1.2f));
    EXPECT_TRUE(mpCulling->CheckLightVisibility(near, probe, set.mBoundingSphere, 1.0f));
    EXPECT_FALSE(mpCulling->CheckLightVisibility(near, probe, Sphere(Vector3(0, 0, 0), 0.5f), 1.0f));
    EXPECT_FALSE(probe->GetLightCameraVisible(0));
    EXPECT_TRUE(mpCulling->CheckLightVisibility(near, probe, Sphere(Vector3(0, 0, 0), 0.5f), 2.0f));
}

// The whole-object test stops at the first light camera that sees the box and writes no flag.
TEST_F(ShadowCullingTest, ObjectTestStopsAtTheFirstCameraAndSetsNoFlag)
{
    zqtest::AddTestMesh(*mpCache, "crate.d3dmesh", MeshSpec{.sets = {SetSpec{}}});
    RenderObject_Mesh* object = NewObject(At(0, 0, 10), "crate.d3dmesh");
    EXPECT_FALSE(mpCulling->IsVisible(object, NewCamera(At(0, 0, 0))));  // no light

    Camera* turned = NewCamera(Transform(Quaternion(Vector3(0, 1, 0), 3.14159265f), Vector3(0, 0, 0)));
    LightInstance* light = NewShadowLight("Sun", {turned, NewCamera(At(0, 0, 0))});
    light->mbLightCameraVisible[0] = true;
    light->mbLightCameraVisible[1] = false;
    EXPECT_TRUE(mpCulling->IsVisible(object, nullptr));
    EXPECT_TRUE(light->GetLightCameraVisible(0));
    EXPECT_FALSE(light->GetLightCameraVisible(1));
    EXPECT_FALSE(mpCulling->IsVisible(NewObject(At(500, 0, 10), "crate.d3dmesh"), nullptr));

    // The light joined "default", which so becomes a shadow light group; a group of point lights
    // is not one, and a name the scene lacks neither.
    NewLight("Bulb", zqtest::LightKeys{.groups = {"plain"}});
    EXPECT_TRUE(object->IsShadowLightGroup(Symbol("default")));
    EXPECT_FALSE(object->IsShadowLightGroup(Symbol("plain")));
    EXPECT_FALSE(object->IsShadowLightGroup(Symbol("nowhere")));

    // Without a scene nothing casts.
    List<LightInstance*> lights;
    lights.push_back(light);
    RenderObject_Mesh loose{Ptr<Scene>()};
    EXPECT_FALSE(mpCulling->GetCastingShadowLights(&loose, lights));
    EXPECT_EQ(lights.size(), 1u);  // untouched
    EXPECT_TRUE(mpCulling->GetCastingShadowLights(object, lights));
    EXPECT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights.front(), light);
}

}  // namespace
