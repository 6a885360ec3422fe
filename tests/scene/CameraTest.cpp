// The camera module over a real agent, node and property sets, with a game window rectangle of
// 1600 x 900 given through the render services. Expected positions come from
// tools/fixtures/effect_sets_model.py (an independent numpy model of the formulas).

#include "SceneTestHelpers.h"
#include "support/ServiceScope.h"

#include "core/debug/Metrics.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/CameraLayer.h"

#include <cmath>
#include <limits>

namespace {

// Stands in for the game window: reports a fixed device rectangle, and the tests change mWidth and
// mbWindow to reach the zero-sized and no-window cases of the camera's conversions.
class WindowServices : public RenderWindowServices {
public:
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = mWidth;
        bottom = mHeight;
        // The rectangle is filled in even when this reports no window, so callers must check the
        // result rather than the four values.
        return mbWindow;
    }
    bool mbWindow = true;
    int mWidth = 1600;
    int mHeight = 900;
};

// Shared by every test: turned 0.25 rad about y and placed at (1, 2, -10); the expected positions
// below are computed for this pose.
const Transform kCameraPose(Quaternion(Vector3(0, 1, 0), 0.25f), Vector3(1, 2, -10));

class CameraTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RenderDevice::sbForceAspectRatio = false;
        // The module is installed before its property set gets its defaults, and the agent modules
        // are initialized only after the defaults are written, so each new camera starts from
        // these values (the first test reads mNearClip back as 0.5).
        Camera::InstallModule();
        mModule = NewSet("module_camera.prop");
        PropertySet& defaults = *mModule.ObjectPointer();
        defaults.SetKeyValue<float>(Symbol("Field of View"), 60.0f);
        defaults.SetKeyValue<float>(Symbol("Clip Plane - Near"), 0.5f);
        defaults.SetKeyValue<float>(Symbol("Clip Plane - Far"), 100.0f);
        defaults.SetKeyValue<bool>(Symbol("Cull Objects"), true);
        defaults.SetKeyValue<bool>(Symbol("Camera Push"), false);
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
        // The default layer a scene makes on activation: pushes land there.
        mpLayer = mpScene->CreateCameraLayer(mpScene->mName, 0);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        Camera::Shutdown();
        ShutdownAgentModules();
    }
    // The agent's modules exist only after SetupNewAgents, so the pose is set after it; the
    // returned camera may be null, which tests assert on where it matters.
    Camera* NewCamera(const char* name)
    {
        Agent* agent = NewAgent(name, mpScene, {mModule});
        Agent::SetupNewAgents();
        agent->mpNode->SetWorldTransform(kCameraPose);
        return GetAgentModule<Camera>(*agent);
    }

    WindowServices mWindow;
    // Declared after mWindow so the window is built before it is installed as the render window
    // service and is removed only after the scope ends.
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    Handle<PropertySet> mModule;
    Scene* mpScene = nullptr;
    Scene::CameraLayer* mpLayer = nullptr;
};

TEST_F(CameraTest, FieldOfViewAndWindowConversions)
{
    Camera* camera = NewCamera("Cam");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->mNearClip, 0.5f);
    float h = 0.0f, v = 0.0f;
    // With a 60 degree setting, the values match 60 scaled by (1600 / 900) / (4 / 3) = 80 degrees
    // wide and 60 times 3 / 4 = 45 degrees high.
    camera->GetAdjustedFOV(h, v);
    EXPECT_NEAR(v, 0.7853982f, 1e-6f);  // 45 degrees
    EXPECT_NEAR(h, 1.396263f, 1e-6f);   // 80 degrees

    // Each entry pairs a world point with its viewport x and y (fractions of the window) and its
    // depth along the view.
    const struct {
        Vector3 world, want;
    } points[] = {
        {Vector3(1, 2, 0), Vector3(0.6733765f, 0.5f, 9.689124f)},
        {Vector3(3, 1, 2), Vector3(0.5577525f, 0.5995818f, 12.12176f)},
        {Vector3(-2, 4, 5), Vector3(0.8258149f, 0.3249488f, 13.79147f)},
        // straight ahead: the middle of the screen at its distance
        {Vector3(0, 0, 7) * kCameraPose, Vector3(0.5f, 0.5f, 7.0f)},
    };
    for (const auto& p : points) {
        const Vector3 got = camera->WorldPosToViewportPos(p.world);
        EXPECT_NEAR(got.x, p.want.x, 1e-5f);
        EXPECT_NEAR(got.y, p.want.y, 1e-5f);
        EXPECT_NEAR(got.z, p.want.z, 1e-4f);
    }
    // (800, 450) is the centre pixel of the 1600 x 900 window, so the direction is the node's
    // forward; y is left unchecked.
    const Vector3 forward = camera->ViewportPosToDirVector(800, 450);
    const Vector3 nodeForward = Vector3::Forward * kCameraPose.mRot;
    EXPECT_NEAR(forward.x, nodeForward.x, 1e-6f);
    EXPECT_NEAR(forward.z, nodeForward.z, 1e-6f);

    // The pixel scale of a point 25 ahead, its depth clamped to 10, is that of a point 10 ahead.
    const Vector3 far25 = Vector3(0, 0, 25) * kCameraPose, far10 = Vector3(0, 0, 10) * kCameraPose;
    // The third argument, zero here, is unchecked beyond this equality; the depth of 10 given as
    // the second argument is what makes the far point's scale equal the near one's.
    EXPECT_FLOAT_EQ(camera->GetPixelScale(far25, 10.0f, 0.0f), camera->GetPixelScale(far10));
    // The expected value grows with the tangent of half the 80 degree horizontal angle and with
    // the depth of 10.
    EXPECT_NEAR(camera->GetPixelScale(far10), 0.2f * std::tan(1.396263f / 2) * 10.0f, 1e-5f);
}

TEST_F(CameraTest, BoxAndSphereCulling)
{
    Camera* camera = NewCamera("Cam");
    const BoundingBox unit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const Vector3 one(1, 1, 1);
    // A transform without rotation at camera-space (x, 0, z), carried into the world by the pose,
    // so the boxes keep the world axes while their place is given relative to the camera.
    auto ahead = [](float z, float x = 0.0f) { return Transform(Quaternion(), Vector3(x, 0, z) * kCameraPose); };
    const struct {
        const char* what;
        Transform where;
        bool visible;
    } boxes[] = {
        {"ahead", ahead(10), true},
        {"behind", ahead(-10), false},
        {"far beyond the far clip", ahead(1000), true},  // distance never culls
        {"far to the side", ahead(10, 40), false},
        {"straddling the side", ahead(10, 9.0f), true},
    };
    // The far-clip case shows that Visible tests only the near and side planes; the 9-wide offset
    // keeps the unit box across a side plane at depth 10.
    for (const auto& b : boxes)
        EXPECT_EQ(camera->Visible(unit, b.where, one), b.visible) << b.what;
    // A sphere behind the near plane by more than its radius is never visible, culling or not.
    camera->SetCullObjects(false);
    // With culling off, the box behind the camera is reported visible.
    EXPECT_TRUE(camera->Visible(unit, ahead(-10), one));
    EXPECT_FALSE(camera->Visible(Sphere(Vector3(), 2.0f), ahead(-5), one));
    // A y scale of 3 makes the radius 6, more than the 5 that the centre lies behind, so the
    // sphere reaches forward and counts as visible.
    EXPECT_TRUE(camera->Visible(Sphere(Vector3(), 2.0f), ahead(-5), Vector3(1, 3, 1)));  // radius 6
    EXPECT_TRUE(camera->PointInFrustrum(Vector3(0, 0, 5)));
    // 200 lies beyond the far clip of 100, so unlike Visible this test does apply the far plane.
    EXPECT_FALSE(camera->PointInFrustrum(Vector3(0, 0, 200)));
    EXPECT_FALSE(camera->PointInFrustrum(Vector3(10, 0, 5)));
}

TEST_F(CameraTest, ProjectionOncePerFrameAndTheDirtyFlag)
{
    Camera* camera = NewCamera("Cam");
    // The projection is cached per frame, and the frame counter is global, so it is saved here and
    // restored at the end.
    const int32_t frame = Metrics::mFrameNum;
    const Matrix4 first = camera->GetProjectionMatrix();
    EXPECT_EQ(camera->mProjectionFrame, frame);
    camera->GetAgent()->GetRuntimeProperties()->SetKeyValue<float>(Symbol("Field of View"), 90.0f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(camera->mHFOV, 90.0f);
    // The new angle is already applied to mHFOV, but the matrix is not rebuilt until the frame
    // number changes.
    EXPECT_EQ(camera->GetProjectionMatrix(), first);  // not this frame
    Metrics::mFrameNum = frame + 1;
    EXPECT_FALSE(camera->GetProjectionMatrix() == first);
    Metrics::mFrameNum = frame;

    const Matrix4 view = camera->GetViewMatrix();
    // Reading the view matrix clears the dirty flag; moving the node sets it again and forces a
    // rebuild on the next read.
    EXPECT_FALSE(camera->mbTransformDirty);
    camera->GetAgent()->mpNode->SetWorldPosition(Vector3(5, 5, 5));
    EXPECT_TRUE(camera->mbTransformDirty);
    EXPECT_FALSE(camera->GetViewMatrix() == view);

    // The same value does not rebuild the planes; re-applying every camera's angle does.
    camera->mSidePlanes[0] = Plane();
    camera->SetHFOV(90.0f);
    EXPECT_EQ(camera->mSidePlanes[0].mNormal.x, 0.0f);
    Camera::ResetAllCamerasFOV();
    EXPECT_LT(camera->mSidePlanes[0].mNormal.x, 0.0f);
}

TEST_F(CameraTest, OrthographicCameras)
{
    Matrix4 projection;
    MatrixOrthographicOffCenterLH(&projection, 0, 640, 480, 0, 0, 1);
    Camera* shared = Camera::GetOrthoCamera(projection);
    // The same projection yields the same shared camera.
    EXPECT_EQ(Camera::GetOrthoCamera(projection), shared);
    shared->SetOrthoParameters(-1, 1, -1, 1, 0, 10);
    shared->SetOrthoCamera(false);
    // The parameters and the ortho switch set afterwards leave the shared camera's matrix and flag
    // as they were.
    EXPECT_EQ(shared->mProjectionMatrix, projection);
    EXPECT_TRUE(shared->mbOrthoCamera);

    Camera* camera = NewCamera("Shadow");
    EXPECT_FALSE(camera->FitOrthoCameraToSphere(Sphere(Vector3(), 1.0f), Vector3::Forward));  // not ortho
    camera->SetOrthoCamera(true);
    // A sphere of zero radius still yields a nonzero width of ±0.005 around the fitted position.
    ASSERT_TRUE(camera->FitOrthoCameraToSphere(Sphere(Vector3(3, 0, 0), 0.0f), Vector3(0, 0, 1)));
    EXPECT_EQ(camera->mOrthoLeft, -0.005f);
    EXPECT_EQ(camera->mOrthoRight, 0.005f);
    EXPECT_EQ(camera->mFarClip, 50.0f);
    EXPECT_EQ(camera->mNearClip, 0.1f);
    const Vector3 position = camera->GetAgent()->mpNode->GetGlobalTransform().mTrans;
    EXPECT_NEAR(position.z, -0.0055f, 1e-7f);

    Camera::Shutdown();
    // TearDown calls Shutdown again, so a second call on an emptied list must be harmless.
    EXPECT_TRUE(Camera::smOrthoCameraList.empty());
}

TEST_F(CameraTest, BadInputAndPush)
{
    Camera* camera = NewCamera("Cam");
    // A key of the wrong class is ignored; NaN and infinite values do not crash the tests.
    PropertySet* props = camera->GetAgent()->GetRuntimeProperties();
    props->SetKeyValue<String>(Symbol("Field of View"), String("wide"));
    PropertySet::UpdatePropertyChanges();
    // A string under a float key is ignored, and the angle keeps its default of 60.
    EXPECT_EQ(camera->mHFOV, 60.0f);
    const BoundingBox unit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // These calls only have to return; their results are not checked.
    camera->GetPixelScale(Vector3(nan, nan, nan), 10.0f, 2.0f);
    camera->GetPixelScale(Vector3(0, 0, inf), 10.0f, 2.0f);
    camera->Visible(unit, Transform(Quaternion(), Vector3(nan, 0, 0)), Vector3(1, 1, 1));
    camera->SetHFOV(nan);
    camera->WorldPosToViewportPos(Vector3(inf, 0, 0));

    // A zero-sized window: directions are forward; without a window the fixed results.
    mWindow.mWidth = 0;
    EXPECT_EQ(camera->ViewportPosToDirVector(3, 4), Vector3(0, 0, 1));
    EXPECT_EQ(camera->ScreenPosToViewportPos(3, 4, 1.0f, true), Vector3(0, 0, 1));
    // Without a window, GetAdjustedFOV leaves its outputs untouched and the conversions give zero
    // vectors.
    mWindow.mbWindow = false;
    float h = -7.0f, v = -7.0f;
    camera->GetAdjustedFOV(h, v);
    EXPECT_EQ(h, -7.0f);
    EXPECT_EQ(camera->WorldPosToViewportPos(Vector3(1, 2, 3)), Vector3(0, 0, 0));
    EXPECT_EQ(camera->ScreenPosToViewportPos(3, 4, 1.0f, true), Vector3(0, 0, 0));
    EXPECT_EQ(camera->DeviceToViewport(Vector2(5, 5)), Vector2(0, 0));

    // "Camera Push" pushes and pops once per change; a pushed camera pops when it goes.
    props->SetKeyValue<bool>(Symbol("Camera Push"), true);
    PropertySet::UpdatePropertyChanges();
    // The property change and this explicit push together leave a single entry on the layer.
    camera->PushCamera(true);
    EXPECT_EQ(mpLayer->mCameras.size(), 1);
    EXPECT_EQ(mpScene->GetViewCamera(), camera);
    Ptr<Agent> agent = camera->GetAgent();
    // Freeing the agent removes its camera from the layer, and the scene's view camera becomes
    // null.
    Agent::FreeAgent(agent);
    EXPECT_EQ(mpLayer->mCameras.size(), 0);
    EXPECT_EQ(mpScene->GetViewCamera(), nullptr);
}

}  // namespace
