// Picking through a real camera agent: the camera module of an agent whose "Camera Push" key is
// on becomes its scene's view camera, and the services installed at start-up look through it.
//
// The window is 800 x 600 and the field of view 60 (45 degrees high), so window pixel (x, y) looks
// along (400 - x, 300 - y, 300 / tan 22.5) = (400 - x, 300 - y, 724.264) in camera space (+x is
// left). The camera stands at (0, 0, 20) turned half round y, which whatever the sign convention
// sends camera (x, y, z) to world (-x, y, -z): it looks down -z, its left is world -x. Ten units
// ahead (world z = 10), pixel 600 of the middle row lands at x = 200 / 724.264 * 10 = 2.761 and
// pixel 150 of the middle column at y = 150 / 724.264 * 10 = 2.071.
#include "scene/modules/ViewCameraPicking.h"
#include "render/RenderServices.h"
#include "render/device/RenderDevice.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/PickCamera.h"
#include "scene/modules/Selectable.h"

#include "scene/SceneTestHelpers.h"
#include "support/ServiceScope.h"

namespace {

class Window800x600 : public RenderWindowServices {
public:
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = 800;
        bottom = 600;
        return true;
    }
};

class ViewCameraPickingTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RenderDevice::sbForceAspectRatio = false;
        Camera::InstallModule();
        mCameraModule = NewSet("module_camera.prop");
        PropertySet& defaults = *mCameraModule.ObjectPointer();
        defaults.SetKeyValue<float>(Symbol("Field of View"), 60.0f);
        defaults.SetKeyValue<float>(Symbol("Clip Plane - Near"), 0.5f);
        defaults.SetKeyValue<float>(Symbol("Clip Plane - Far"), 100.0f);
        defaults.SetKeyValue<bool>(Symbol("Camera Push"), true);
        mSelectableModule = NewSet("module_selectable.prop");
        InitializeAgentModules();
        mpScene = NewScene("room.scene");
        // The default layer a scene makes on activation: the camera's push lands there.
        mpScene->CreateCameraLayer(mpScene->mName, 0);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        Camera::Shutdown();
        ShutdownAgentModules();
        EXPECT_EQ(Selectable::msSelectableList.size(), 0);
    }

    Agent* Box(const char* name, const Vector3& at, float half)
    {
        Agent* agent = NewAgent(name, mpScene, {mSelectableModule});
        agent->GetNode()->SetWorldPosition(at);
        SceneSet(agent).SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMinKey), Vector3(-half, -half, -half));
        SceneSet(agent).SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), Vector3(half, half, half));
        Agent::SetupNewAgents();
        return agent;
    }
    static Agent* Picked(int x, int y)
    {
        Ptr<Selectable> picked = Selectable::FindSelectableObject(x, y, true);
        return picked ? picked->mpAgent.Get() : nullptr;
    }

    Window800x600 mWindow;
    zqtest::ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    // Picking asks the scenes' real view cameras.
    ViewCameraPicking mPicking;
    zqtest::ServiceScope<PickCameraServices> mPickingScope{&mPicking};
    Handle<PropertySet> mCameraModule;
    Handle<PropertySet> mSelectableModule;
    Scene* mpScene = nullptr;
};

TEST_F(ViewCameraPickingTest, RaysLeaveTheCameraAgentThroughItsLens)
{
    Agent* ahead = Box("ahead", Vector3(0.0f, 0.0f, 10.0f), 1.0f);
    Agent* right = Box("right", Vector3(2.761f, 0.0f, 10.0f), 0.3f);
    Agent* above = Box("above", Vector3(0.0f, 2.071f, 10.0f), 0.3f);
    EXPECT_EQ(Picked(400, 300), nullptr) << "no view camera yet";

    Agent* eye = NewAgent("eye", mpScene, {mCameraModule});
    Agent::SetupNewAgents();
    eye->GetNode()->SetWorldTransform(Transform(Quaternion(Vector3(0, 1, 0), 3.1415927f), Vector3(0, 0, 20)));
    Camera* camera = GetAgentModule<Camera>(*eye);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(mpScene->GetViewCamera(), camera);

    const struct {
        int x, y;
        Agent* expected;
    } probes[] = {
        {400, 300, ahead},   {600, 300, right},   {200, 300, nullptr}, {400, 150, above},
        {400, 450, nullptr}, {600, 150, nullptr}, {440, 300, ahead},   {0, 0, nullptr},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << "pixel " << probe.x << ", " << probe.y);
        EXPECT_EQ(Picked(probe.x, probe.y), probe.expected);
    }

    // Turned back to look down +z from z = 20, the boxes are behind it.
    eye->GetNode()->SetWorldTransform(Transform(Quaternion(), Vector3(0, 0, 20)));
    EXPECT_EQ(Picked(400, 300), nullptr);
    // Let go of, the scene has no view camera again.
    SceneSet(eye).SetKeyValue<bool>(Symbol("Camera Push"), false);
    PropertySet::UpdatePropertyChanges();
    eye->GetNode()->SetWorldTransform(Transform(Quaternion(Vector3(0, 1, 0), 3.1415927f), Vector3(0, 0, 20)));
    EXPECT_EQ(Picked(400, 300), nullptr);
}

TEST(ViewCameraPickingDefaults, InstalledAtStartUpAndAskTheScene)
{
    EXPECT_NE(dynamic_cast<ViewCameraPicking*>(&PickCameraServices::Get()), nullptr);
    Scene scene;
    EXPECT_EQ(PickCameraServices::Get().GetViewCamera(scene), nullptr);
}

}  // namespace
