// Navigation cameras on real scene agents (camera module and navigation-camera module from their
// class sets) seen through an 800 x 600 window, at a fixed frame time of 0.05 s (with the default
// dampen of 5, every blend moves a quarter of the way). After each frame the test applies the
// camera's output pose to its node, as the animation manager does at contribution 1.
//
// The expected poses come from tools/fixtures/navcam_model.py, a double-precision model of the update
// step written from the camera's description (its output is pasted below); the track times are
// closed forms of the test dolly.
#include "navcam/NavCam.h"
#include "animation/AnimationManager.h"
#include "animation/ChoreInst.h"
#include "core/debug/Metrics.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "navcam/NavCamAnimationServices.h"
#include "playback/PlaybackController.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "scene/SceneServices.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"

#include "scene/SceneTestHelpers.h"
#include "support/ServiceScope.h"

namespace {

using zqtest::SceneTest;

class RuntimeSets : public SceneGameStateServices {
public:
    // Runtime sets as the save manager makes them: one per name, in the object cache.
    Handle<PropertySet> SaveLoadManagerGetRuntimeProperties(const String& name) override
    {
        ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
        Ptr<HandleObjectInfo> found = cache->FindCachedObject(name);
        if (found && found.Get() != HandleBase::kNotFound.GetHandleObjectInfo() && found->mpHandleObject)
            return Handle<PropertySet>(found);
        PropertySet* set = new PropertySet();
        set->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        return Handle<PropertySet>(cache->AddCachedObject<PropertySet>(name, set));
    }
};

class WindowRect : public RenderWindowServices {
public:
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = 800;
        bottom = 600;
        return true;
    }
};

// A controller that records what it is told; looping, as the camera's is.
class RecordingController : public NavCamController {
public:
    explicit RecordingController(std::vector<std::string>& log) : mLog(log) {}
    void Play() override { mbPlaying = true; }
    void Stop() override { mbPlaying = false; }
    void SetTime(float time) override { mTime = time; }
    float GetTime() const override { return mTime; }
    void SetLength(float length) override { mLength = length; }
    float GetContribution() const override { return 1.0f; }
    bool IsActive() const override { return mbPlaying; }
    void DoPlaybackEndAndComplete() override { mLog.push_back("ended"); }
    std::vector<std::string>& mLog;
    bool mbPlaying = false;
    float mTime = 0.0f;
    float mLength = 1.0f;
};

class TestServices : public NavCamServices {
public:
    Camera* GetViewCamera(Scene&) override { return mpView; }
    NavCamController* CreateController(NavCam&, const String& name) override
    {
        if (!mbControllers)
            return nullptr;
        mLog.push_back(std::string("made ") + name.c_str());
        mpLast = new RecordingController(mLog);
        return mpLast;
    }
    void UpdateTargetPose(Agent& target) override { mLog.push_back(std::string("pose ") + target.GetName().c_str()); }
    Camera* mpView = nullptr;
    bool mbControllers = false;
    RecordingController* mpLast = nullptr;
    std::vector<std::string> mLog;
};

// A dolly along x: at time t (clamped to 0..2) the pose looks down +z from (10 t - 10, 0, -10).
// A target at (x, 0, 0) is nearest the view axis at t = (x + 10) / 10.
class Dolly : public NavCamAnimation, public NavCamTransformSource {
public:
    explicit Dolly(bool withPose = true) : mbWithPose(withPose) {}
    String GetName() const override { return mbWithPose ? "dolly.anm" : "bare.anm"; }
    float GetLength() const override { return 2.0f; }
    NavCamTransformSource* FindAbsoluteNode() override { return mbWithPose ? this : nullptr; }
    NavCamFloatSource* FindFieldOfView() override { return nullptr; }
    Transform GetComputedValue(float time, float) override
    {
        const float t = std::min(std::max(time, 0.0f), 2.0f);
        return Transform(Quaternion::kIdentity, Vector3(10.0f * t - 10.0f, 0.0f, -10.0f));
    }
    bool mbWithPose;
};

struct Frame {
    int mFrame;
    bool mbMoving;
    Vector3 mPosition;
    Quaternion mRotation;
};

class NavCams : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mFrameTimeBefore = Metrics::mAverageFrameTime;
        Metrics::mAverageFrameTime = 0.05f;
        NewSet("module_camera.prop");
        NewSet("module_nav_cam.prop");
        InitializeAgentModules();
        mpRoom = NewScene("room.scene");
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        ShutdownAgentModules();
        Metrics::mAverageFrameTime = mFrameTimeBefore;
        EXPECT_EQ(NavCam::smNavCamList.size(), 0);
    }

    // The camera agent, the scene's view camera, with its keys.
    NavCam* MakeCamera(const Vector3& at, const std::function<void(PropertySet&)>& keys, const char* name = "cam")
    {
        Handle<PropertySet> cls = NewSet("cam" + std::to_string(++mCameras) + ".prop");
        Handle<PropertySet> camera("module_camera.prop");
        Handle<PropertySet> nav("module_nav_cam.prop");
        cls->AddParent(camera, false);
        cls->AddParent(nav, false);
        cls->SetKeyValue<float>(Symbol("Field of View"), 60.0f);
        cls->SetKeyValue<float>(Symbol("Clip Plane - Near"), 0.1f);
        cls->SetKeyValue<float>(Symbol("Clip Plane - Far"), 1000.0f);
        keys(*cls.ObjectPointer());
        mpCameraAgent = mpRoom->CreateAgent(name, cls, at, Quaternion(), false);
        mServices.mpView = GetAgentModule<Camera>(*mpCameraAgent);
        return GetAgentModule<NavCam>(*mpCameraAgent);
    }
    Agent* MakeAgent(const char* name, const Vector3& at)
    {
        Handle<PropertySet> cls = NewSet(std::string(name) + ".prop");
        return mpRoom->CreateAgent(name, cls, at, Quaternion(), false);
    }
    // One frame, and the output pose applied to the camera's node.
    void Step(NavCam* nav)
    {
        NavCam::UpdateNavCams();
        mpCameraAgent->GetNode()->SetWorldTransform(nav->mAbsoluteNodeValue.mValue);
    }
    static void ExpectFrame(NavCam* nav, const Frame& expected)
    {
        const Transform& pose = nav->mAbsoluteNodeValue.mValue;
        EXPECT_EQ(nav->mbMoving, expected.mbMoving) << "frame " << expected.mFrame;
        EXPECT_NEAR(pose.mTrans.x, expected.mPosition.x, 1e-4) << "frame " << expected.mFrame;
        EXPECT_NEAR(pose.mTrans.y, expected.mPosition.y, 1e-4) << "frame " << expected.mFrame;
        EXPECT_NEAR(pose.mTrans.z, expected.mPosition.z, 1e-4) << "frame " << expected.mFrame;
        // q and -q are one rotation.
        EXPECT_NEAR(std::fabs(pose.mRot.Dot(expected.mRotation)), 1.0f, 1e-6) << "frame " << expected.mFrame;
        const float sign = pose.mRot.Dot(expected.mRotation) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * pose.mRot.y, expected.mRotation.y, 1e-4) << "frame " << expected.mFrame;
        EXPECT_NEAR(sign * pose.mRot.w, expected.mRotation.w, 1e-4) << "frame " << expected.mFrame;
    }
    static void SetKey(Agent* agent, const char* key, const Polar& value)
    {
        agent->GetRuntimeProperties()->SetKeyValue<Polar>(Symbol(key), value);
        PropertySet::UpdatePropertyChanges();
    }

    WindowRect mWindow;
    RuntimeSets mSets;
    zqtest::ServiceScope<SceneGameStateServices> mSetsScope{&mSets};
    TestServices mServices;
    zqtest::ServiceScope<NavCamServices> mServicesScope{&mServices};
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    float mFrameTimeBefore = 0.0f;
    Scene* mpRoom = nullptr;
    Agent* mpCameraAgent = nullptr;
    int mCameras = 0;
};

TEST_F(NavCams, DeadZoneResetJumpAndSettling)
{
    Agent* hero = MakeAgent("hero", Vector3(0.0f, 0.0f, 0.0f));
    NavCam* nav = MakeCamera(Vector3(0.0f, 0.0f, -10.0f), [](PropertySet& keys) {
        keys.SetKeyValue<NavCam::EnumMode>(Symbol(NavCam::kModeKey), NavCam::EnumMode(NavCam::eLookAt));
        keys.SetKeyValue<Vector3>(Symbol(NavCam::kHomePositionKey), Vector3(0.0f, 0.0f, -10.0f));
        keys.SetKeyValue<String>(Symbol(NavCam::kTargetAgentKey), String("hero"));
    });
    ASSERT_NE(nav, nullptr);
    // tools/fixtures/navcam_model.py, look at: the target at the origin (a reset jump), then at (1, 0, 0)
    // (inside the dead zone: nothing), then at (6, 0, 0) (outside: the camera turns a quarter of
    // the remaining way each frame until it is within 1.5 degrees).
    const Frame frames[] = {
        {1, false, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.000000f, 0.000000f, 1.000000f}},
        {2, false, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.000000f, 0.000000f, 1.000000f}},
        {3, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.067501f, 0.000000f, 0.997719f}},
        {4, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.117942f, 0.000000f, 0.993021f}},
        {5, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.155580f, 0.000000f, 0.987823f}},
        {6, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.183665f, 0.000000f, 0.982989f}},
        {7, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.204632f, 0.000000f, 0.978839f}},
        {8, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.220296f, 0.000000f, 0.975433f}},
        {9, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.232008f, 0.000000f, 0.972714f}},
        {10, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.240769f, 0.000000f, 0.970582f}},
        {11, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.247328f, 0.000000f, 0.968932f}},
        {12, true, {0.000000f, 0.000000f, -10.000000f}, {0.000000f, 0.252239f, 0.000000f, 0.967665f}},
    };
    for (const Frame& frame : frames) {
        if (frame.mFrame == 2)
            hero->GetNode()->SetWorldPosition(Vector3(1.0f, 0.0f, 0.0f));
        if (frame.mFrame == 3)
            hero->GetNode()->SetWorldPosition(Vector3(6.0f, 0.0f, 0.0f));
        Step(nav);
        ExpectFrame(nav, frame);
    }
    // It goes on until it has settled, then rests.
    int frames_to_settle = 0;
    while (nav->mbMoving && frames_to_settle < 100) {
        Step(nav);
        ++frames_to_settle;
    }
    EXPECT_LT(frames_to_settle, 100);
    const Transform settled = nav->mAbsoluteNodeValue.mValue;
    Step(nav);
    EXPECT_EQ(nav->mAbsoluteNodeValue.mValue, settled);
    EXPECT_EQ(nav->GetTarget(), hero);
}

TEST_F(NavCams, OrbitFollowsExactlyWhileTheRotationIsSmoothed)
{
    Agent* hero = MakeAgent("hero", Vector3(2.0f, 0.0f, 5.0f));
    NavCam* nav = MakeCamera(Vector3(0.0f, 0.0f, 0.0f), [](PropertySet& keys) {
        keys.SetKeyValue<NavCam::EnumMode>(Symbol(NavCam::kModeKey), NavCam::EnumMode(NavCam::eOrbit));
        keys.SetKeyValue<String>(Symbol(NavCam::kTargetAgentKey), String("hero"));
        keys.SetKeyValue<Polar>(Symbol(NavCam::kOrbitOffsetKey), Polar(4.0f, 0.5f, 0.2f));
        keys.SetKeyValue<Polar>(Symbol(NavCam::kOrbitMinKey), Polar(0.0f, -3.2f, -1.5f));
        keys.SetKeyValue<Polar>(Symbol(NavCam::kOrbitMaxKey), Polar(10.0f, 3.2f, 1.5f));
    });
    // tools/fixtures/navcam_model.py, orbit: (4, 0.5, 0.2) around (2, 0, 5); from frame 3 (4, 1.2, 0.2)
    // around (4, 1, 6).
    const Frame frames[] = {
        {1, false, {3.879476f, 0.794677f, 8.440357f}, {0.024699f, -0.964072f, 0.096730f, 0.246168f}},
        {2, false, {3.879476f, 0.794677f, 8.440357f}, {0.024699f, -0.964072f, 0.096730f, 0.246168f}},
        {3, true, {7.653841f, 1.794677f, 7.420539f}, {0.033058f, -0.938871f, 0.094201f, 0.329475f}},
        {4, true, {7.653841f, 1.794677f, 7.420539f}, {0.039164f, -0.915244f, 0.091831f, 0.390335f}},
        {5, true, {7.653841f, 1.794677f, 7.420539f}, {0.043635f, -0.894932f, 0.089793f, 0.434891f}},
        {6, true, {7.653841f, 1.794677f, 7.420539f}, {0.046919f, -0.878272f, 0.088121f, 0.467623f}},
        {7, true, {7.653841f, 1.794677f, 7.420539f}, {0.049340f, -0.864991f, 0.086789f, 0.491756f}},
        {8, true, {7.653841f, 1.794677f, 7.420539f}, {0.051132f, -0.854594f, 0.085745f, 0.509610f}},
    };
    for (const Frame& frame : frames) {
        if (frame.mFrame == 3) {
            hero->GetNode()->SetWorldPosition(Vector3(4.0f, 1.0f, 6.0f));
            SetKey(mpCameraAgent, NavCam::kOrbitOffsetKey, Polar(4.0f, 1.2f, 0.2f));
        }
        Step(nav);
        ExpectFrame(nav, frame);
    }
}

TEST_F(NavCams, AnOrbitOffsetBeforeItsLimitsWaitsForThem)
{
    NavCam* nav = MakeCamera(Vector3(0.0f, 0.0f, 0.0f), [](PropertySet& keys) {
        keys.SetKeyValue<NavCam::EnumMode>(Symbol(NavCam::kModeKey), NavCam::EnumMode(NavCam::eOrbit));
        keys.SetKeyValue<Polar>(Symbol(NavCam::kOrbitOffsetKey), Polar(10.0f, 2.0f, -1.0f));
    });
    EXPECT_EQ(nav->mOrbitPos.mR, 1.0f);
    EXPECT_EQ(nav->mPendingOrbitOffset.mR, 10.0f);
    SetKey(mpCameraAgent, NavCam::kOrbitMinKey, Polar(2.0f, -1.0f, -0.5f));
    Step(nav);
    EXPECT_EQ(nav->mOrbitPos.mR, 1.0f);  // one limit is not enough
    SetKey(mpCameraAgent, NavCam::kOrbitMaxKey, Polar(5.0f, 1.0f, 0.5f));
    EXPECT_EQ(nav->mOrbitPos.mR, 1.0f);  // applied by the next frame
    Step(nav);
    // Each component raised to the minimum, then lowered to the maximum.
    EXPECT_EQ(nav->mOrbitPos.mR, 5.0f);
    EXPECT_EQ(nav->mOrbitPos.mTheta, 1.0f);
    EXPECT_EQ(nav->mOrbitPos.mPhi, -0.5f);
    EXPECT_TRUE(nav->mOrbitFlags & NavCam::eOrbitOffsetApplied);
}

TEST_F(NavCams, WithoutATargetTheCameraLooksAtTheOrigin)
{
    // tools/fixtures/navcam_model.py, no target: from (3, 0, -4) toward the origin.
    const Quaternion toOrigin(0.0f, -0.316228f, 0.0f, 0.948683f);
    for (const char* target : {"", "ghost"}) {
        const std::string name = std::string("cam ") + target;
        NavCam* nav = MakeCamera(
            Vector3(3.0f, 0.0f, -4.0f),
            [&](PropertySet& keys) {
                keys.SetKeyValue<String>(Symbol(NavCam::kTargetAgentKey), String(target));
                keys.SetKeyValue<Vector3>(Symbol(NavCam::kTargetOffsetKey), Vector3(5.0f, 5.0f, 5.0f));
            },
            name.c_str());
        Clear();
        Step(nav);
        ExpectFrame(nav, {1, false, {3.0f, 0.0f, -4.0f}, toOrigin});
        const std::vector<std::string> lines = Lines();
        if (*target)
            EXPECT_EQ(lines, (std::vector<std::string>{"PeriodicCall: Unable to find \"ghost\""}));
        else
            EXPECT_TRUE(lines.empty());
        Ptr<Agent> camera = mpCameraAgent;
        mpRoom->FindAgentInfo(Symbol(name.c_str()))->mpAgent = nullptr;
        camera->DetatchNode();
        Agent::FreeAgent(camera);
    }
}

TEST_F(NavCams, TimeScaleZeroAndLosingTheViewFreeze)
{
    mServices.mbControllers = true;
    Agent* hero = MakeAgent("hero", Vector3(0.0f, 0.0f, 0.0f));
    NavCam* nav = MakeCamera(Vector3(0.0f, 0.0f, -10.0f), [](PropertySet& keys) {
        keys.SetKeyValue<String>(Symbol(NavCam::kTargetAgentKey), String("hero"));
    });
    ASSERT_NE(mServices.mpLast, nullptr);
    EXPECT_EQ(mServices.mLog.front(), "made cam - Internal NavCam controller");
    Step(nav);
    EXPECT_TRUE(mServices.mpLast->mbPlaying);
    const Transform rest = nav->mAbsoluteNodeValue.mValue;

    mpRoom->mTimeScale = 0.0f;
    hero->GetNode()->SetWorldPosition(Vector3(8.0f, 0.0f, 0.0f));
    Step(nav);
    EXPECT_EQ(nav->mAbsoluteNodeValue.mValue, rest);
    EXPECT_FALSE(nav->mbMoving);

    // Another camera has the view: the controller stops and the next activation jumps.
    mpRoom->mTimeScale = 1.0f;
    Camera* own = mServices.mpView;
    Handle<PropertySet> cameraClass = NewSet("other.prop");
    Handle<PropertySet> cameraModule("module_camera.prop");
    cameraClass->AddParent(cameraModule, false);
    Agent* other = mpRoom->CreateAgent("other", cameraClass, Vector3(), Quaternion(), false);
    mServices.mpView = GetAgentModule<Camera>(*other);
    ASSERT_NE(mServices.mpView, nullptr);
    Step(nav);
    EXPECT_FALSE(mServices.mpLast->mbPlaying);
    EXPECT_TRUE(nav->mbResetPending);
    EXPECT_EQ(nav->mAbsoluteNodeValue.mValue, rest);
    mServices.mpView = own;
    Step(nav);
    EXPECT_FALSE(nav->mbMoving);  // a jump: already on its goal
    EXPECT_NEAR(nav->mAbsoluteNodeValue.mValue.mRot.y, std::sin(std::atan2(8.0f, 10.0f) / 2.0f), 1e-5);

    // Unbinding ends the controller.
    nav->SetAgent(nullptr);
    EXPECT_EQ(mServices.mLog.back(), "ended");
    EXPECT_EQ(nav->GetController(), nullptr);
}

TEST_F(NavCams, AuthoredAnimationTimeAndTrackTime)
{
    Dolly dolly;
    NavCam* nav = MakeCamera(Vector3(0.0f, 0.0f, -10.0f), [](PropertySet& keys) {
        keys.SetKeyValue<NavCam::EnumMode>(Symbol(NavCam::kModeKey), NavCam::EnumMode(NavCam::eAnimation_Time));
        keys.SetKeyValue<float>(Symbol(NavCam::kAnimationTimeKey), 7.0f);
    });
    nav->SetAnimation(&dolly);
    Step(nav);
    // Beyond the length: the pose at the length, looking down +z.
    EXPECT_EQ(nav->mAnimationTime, 2.0f);
    ExpectFrame(nav, {1, false, {10.0f, 0.0f, -10.0f}, Quaternion::kIdentity});

    // Tracking: the time whose pose frames the target best, refined to 0.0001 inside 0..2. The
    // closed form is t = (x + 10) / 10, clamped.
    nav->SetMode(NavCam::EnumMode(NavCam::eAnimation_Track));
    nav->SetTargetAgent("hero");
    Agent* hero = MakeAgent("hero", Vector3());
    const struct {
        float mX;
        float mTime;
    } cases[] = {{-6.3f, 0.37f}, {-1.234f, 0.8766f}, {-12.0f, 0.0f}, {11.0f, 2.0f}};
    for (const auto& c : cases) {
        hero->GetNode()->SetWorldPosition(Vector3(c.mX, 0.0f, 0.0f));
        Step(nav);
        EXPECT_NEAR(nav->mAnimationTime, c.mTime, 1e-4) << c.mX;
        EXPECT_GE(nav->mAnimationTime, 0.0f) << c.mX;
        EXPECT_LE(nav->mAnimationTime, 2.0f) << c.mX;
    }

    // An animation without a pose is reported and leaves the camera where it is.
    Dolly bare(false);
    Clear();
    nav->SetAnimation(&bare);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "SetAnimation:\"bare.anm\" does not have absoulte position and rotations data!"}));
    EXPECT_EQ(nav->GetTrackTime(Vector3()), 0.0f);
    nav->SetAnimation(nullptr);
}

TEST_F(NavCams, ScenePositionConversationSettleAndReset)
{
    MakeAgent("hero", Vector3(0.0f, 0.0f, 0.0f));
    MakeAgent("friend", Vector3(0.0f, 0.0f, 10.0f));
    // Made at (1, 2, 3) turned a quarter round +y: its scene start keys.
    const Quaternion quarter(Vector3(0.0f, 1.0f, 0.0f), 1.5707964f);
    Handle<PropertySet> cls = NewSet("cam.prop");
    Handle<PropertySet> camera("module_camera.prop");
    Handle<PropertySet> nav("module_nav_cam.prop");
    cls->AddParent(camera, false);
    cls->AddParent(nav, false);
    cls->SetKeyValue<NavCam::EnumMode>(Symbol(NavCam::kModeKey), NavCam::EnumMode(NavCam::eScenePosition));
    cls->SetKeyValue<String>(Symbol(NavCam::kTargetAgentKey), String("hero"));
    cls->SetKeyValue<String>(Symbol(NavCam::kConversationAgentKey), String("friend"));
    cls->SetKeyValue<float>(Symbol(NavCam::kConversationDistanceKey), 4.0f);
    mpCameraAgent = mpRoom->CreateAgent("cam", cls, Vector3(1.0f, 2.0f, 3.0f), quarter, false);
    mServices.mpView = GetAgentModule<Camera>(*mpCameraAgent);
    NavCam* cam = GetAgentModule<NavCam>(*mpCameraAgent);
    mpCameraAgent->GetNode()->SetWorldTransform(Transform());
    Step(cam);
    // The scene start pose, looking along its start rotation.
    ExpectFrame(cam, {1, false, {1.0f, 2.0f, 3.0f}, quarter});

    // The conversation camera stands 4 from the target toward the friend and looks at the
    // target (back down -z: half a turn round +y). Settle(true) jumps at once.
    cam->SetMode(NavCam::EnumMode(NavCam::eDynamicConversationCamera));
    cam->Settle(true);
    ExpectFrame(cam, {2, false, {0.0f, 0.0f, 4.0f}, Quaternion(0.0f, 1.0f, 0.0f, 0.0f)});

    RenderDevice::mRenderDelayFrames = 0;
    cam->mbResetPending = false;
    NavCam::ResetNavCams();
    EXPECT_TRUE(cam->mbResetPending);
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 1);
    RenderDevice::mRenderDelayFrames = 0;
}

TEST_F(NavCams, ModeTextConversions)
{
    const MetaClassDescription* cls = MetaClassDescription_Typed<NavCam::EnumMode>::GetMetaClassDescription();
    const char* names[] = {"eNone",           "eLookAt",
                           "eOrbit",          "eAnimation_Track",
                           "eAnimation_Time", "eAnimation_Pos_ProceduralLookAt",
                           "eScenePosition",  "eDynamicConversationCamera"};
    for (int value = 1; value <= 8; ++value) {
        NavCam::EnumMode mode(value);
        String text;
        EXPECT_EQ(PerformMetaOperation(&mode, cls, nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &text),
                  eMetaOp_Succeed);
        EXPECT_EQ(text, String(names[value - 1]));
        NavCam::EnumMode back(0);
        EXPECT_EQ(PerformMetaOperation(&back, cls, nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &text),
                  eMetaOp_Succeed);
        EXPECT_EQ(back.mVal, value);
    }
    Clear();
    NavCam::EnumMode bad(9);
    String text;
    EXPECT_EQ(PerformMetaOperation(&bad, cls, nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &text),
              eMetaOp_Fail);
    String unknown("elookat");
    EXPECT_EQ(PerformMetaOperation(&bad, cls, nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &unknown),
              eMetaOp_Fail);
    EXPECT_EQ(bad.mVal, 9);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"MetaOperation_Totring: EnumMode - Value \"9\" not found!",
                                                 "MetaOperation_FromString: EnumMode - Enum value \"elookat\" not "
                                                 "found!"}));
}

// The description's members in order, the authored animation ("mhNavCamAnim", an animation or
// chore reference) between "mbMoving" and "mAnimationTime". The two agent pointers mean nothing in a file: their
// class is never streamed.
TEST_F(NavCams, DescriptionListsTheCamerasMembers)
{
    const MetaClassDescription* cls = MetaClassDescription_Typed<NavCam>::GetMetaClassDescription();
    std::vector<std::string> names;
    for (const MetaMemberDescription* m = cls->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mMemberName);
    EXPECT_EQ(names, (std::vector<std::string>{"mpAgent", "mMode", "mHomePos", "mpTarget", "mTargetOffset", "mbMoving",
                                               "mhNavCamAnim", "mAnimationTime", "mHorizontalTriggerPercentage",
                                               "mVerticalTriggerPercentage", "mDampenValue", "mOrbitPos", "mOrbitMax",
                                               "mOrbitMin", "mMinMoveAmount", "mMinRotateAmount", "mbOrbitRelative"}));
    EXPECT_EQ(cls->GetMemberDescription("mhNavCamAnim")->GetMemberClassDescription(),
              MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription());
    for (const char* pointer : {"mpAgent", "mpTarget"}) {
        const MetaMemberDescription* m = cls->GetMemberDescription(pointer);
        ASSERT_NE(m, nullptr) << pointer;
        EXPECT_NE(m->GetMemberClassDescription()->mClassFlags & kMetaClass_NotSerialized, 0u) << pointer;
    }
}

// The class descriptions against tests/data/meta/type_names_navcam.txt, whose hashes tools/fixtures/type_name_model.py
// computes with a CRC-64 of its own.
TEST_F(NavCams, ClassDescriptionsMatchTheGoldenNames)
{
    std::map<std::string, uint64_t> golden;
    std::istringstream lines(ReadSceneFixture("../meta/type_names_navcam.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        char text[256];
        unsigned long long hash = 0;
        if (!line.empty() && line[0] != '#' && sscanf(line.c_str(), "%255s 0x%llx", text, &hash) == 2)
            golden[text] = hash;
    }
    std::map<std::string, uint64_t> names;
    for (const MetaClassDescription* d : {MetaClassDescription_Typed<NavCam>::GetMetaClassDescription(),
                                          MetaClassDescription_Typed<NavCam::EnumMode>::GetMetaClassDescription()})
        names[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    EXPECT_EQ(names, golden);
}

}  // namespace

namespace {

// With the steps start-up installs, the camera agent gets an animation manager at set-up and the
// camera plays on it under its internal controller: its field of view reaches the agent's key
// (and the camera module) through the frame's manager update once the controller plays; letting
// the controller go takes the camera's values back.
TEST_F(NavCams, PlaysOnItsAgentThroughTheAnimationManager)
{
    NavCamAnimationServices real;
    zqtest::ServiceScope<NavCamServices> scope{&real};
    NavCam* nav = MakeCamera(Vector3(0.0f, 0.0f, -10.0f), [](PropertySet&) {});
    ASSERT_NE(nav, nullptr);
    AnimationManager* manager = AnimationManager::GetManager(*mpCameraAgent, false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mpAgent.Get(), mpCameraAgent);
    ASSERT_EQ(manager->mpControllers.size(), 1u);
    PlaybackController* controller = nav->GetController()->GetPlaybackController();
    EXPECT_TRUE(manager->mpControllers.Contains(controller));
    EXPECT_EQ(manager->mNumAnimations, 1);
    ASSERT_NE(manager->FindAnimatedPropertyValue(Symbol("Field of View")), nullptr);

    nav->mFieldOfViewValue.mValue = 45.0f;
    nav->mFieldOfViewValue.mContribution = 1.0f;
    nav->GetController()->Play();
    AnimationManager::UpdateAnimationManagers(AnimationManager::eTargetAllButSkeleton);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(*mpCameraAgent->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Field of View"), false), 45.0f);
    EXPECT_EQ(GetAgentModule<Camera>(*mpCameraAgent)->mHFOV, 45.0f);

    nav->SetAgent(nullptr);
    EXPECT_TRUE(manager->mpControllers.empty());
    EXPECT_EQ(manager->mNumAnimations, 0);
}

// A chore that completes with its flag 1 set resets every navigation camera through the answer
// start-up installed (a reset pending, the render delay raised to 1); without the flag the
// cameras are left alone.
TEST_F(NavCams, ChoresFlaggedToResetResetTheCamerasWhenTheyComplete)
{
    NavCam* nav = MakeCamera(Vector3(0.0f, 0.0f, -10.0f), [](PropertySet&) {});
    ASSERT_NE(nav, nullptr);
    const int delayBefore = RenderDevice::mRenderDelayFrames;
    const struct {
        const char* mName;
        int mFlags;
        bool mReset;
        int mDelay;
    } cases[] = {{"plain.chore", 0, false, 0}, {"cut.chore", Chore::eResetNavCams, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = c.mName;
        chore->mLength = 1.0f;
        chore->mFlags.mFlags = c.mFlags;
        chore->mRenderDelay = 0;
        chore->AddAgent(new ChoreAgent())->mAgentName = "cam";
        mpCache->AddCachedObject<Chore>(c.mName, chore);
        nav->mbResetPending = false;
        RenderDevice::mRenderDelayFrames = 0;

        Ptr<PlaybackController> controller(new PlaybackController());
        chore->CreateInstance(5, nullptr, controller.Get());
        controller->Play();
        // The first step starts it, the next ends it, the last completes it.
        for (float step : {0.0f, 2.0f, 2.0f, 2.0f})
            PlaybackController::UpdatePlaybackControllers(step, step);
        EXPECT_TRUE(controller->TestFlag(PlaybackController::ePlaybackCompleted));
        EXPECT_EQ(nav->mbResetPending, c.mReset);
        EXPECT_EQ(RenderDevice::mRenderDelayFrames, c.mDelay);
        controller->UnlockLockedResources();
    }
    RenderDevice::mRenderDelayFrames = delayBefore;
    PlaybackController::GarbageCollect();
}

}  // namespace
