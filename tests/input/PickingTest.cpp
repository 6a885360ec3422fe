// Picking: selectables of agents in scenes seen through a pinhole view camera. The camera stands
// at its agent's node looking down +z; window pixel (x, y) of an 800 x 600 window looks along
// ((400 - x) / 400, (300 - y) / 400, 1) (right is -x, window y grows downward), so boxes are placed
// by hand on the rays the probes cast.
#include "input/CursorServices.h"
#include "input/GameWindow.h"
#include "input/InputMapper.h"
#include "input/MacInput.h"
#include "meta/props/FunctionBase.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/PickCamera.h"
#include "scene/modules/Selectable.h"

#include "scene/SceneTestHelpers.h"
#include "support/ServiceScope.h"

#include <map>

namespace {

using zqtest::SceneTest;

class TestCamera : public PickCamera {
public:
    Agent* GetAgent() override { return mpAgent; }
    Vector3 DeviceToWorldDirection(int x, int y) override
    {
        return Vector3((400.0f - float(x)) / 400.0f, (300.0f - float(y)) / 400.0f, 1.0f);
    }
    Agent* mpAgent = nullptr;
};

class TestCameras : public PickCameraServices {
public:
    PickCamera* GetViewCamera(Scene& scene) override
    {
        auto found = mCameras.find(&scene);
        return found == mCameras.end() ? nullptr : &found->second;
    }
    std::map<Scene*, TestCamera> mCameras;
};

class TestCursor : public CursorServices {
public:
    bool GetCursorPosition(int index, int& x, int& y) override
    {
        if (index != 0 || !mbPresent)
            return false;
        x = mX;
        y = mY;
        return true;
    }
    bool mbPresent = true;
    int mX = 400;
    int mY = 300;
};

// Records "<type>:<agent>" of every event its mapping matches.
class RolloverProbe : public FunctionBase {
public:
    explicit RolloverProbe(std::vector<std::string>& out) : mOut(out) {}
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        const InputMapper::RawEvent& event = *static_cast<const InputMapper::RawEvent*>(pArg);
        Agent* agent = event.mAgent.Get();
        mOut.push_back(std::to_string(event.mType) + ":" + (agent ? agent->GetName().c_str() : "-"));
    }
    std::vector<std::string>& mOut;
};

class Picking : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mhModule = NewSet("module_selectable.prop");
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        EXPECT_EQ(Selectable::msSelectableList.size(), 0);
    }

    // A scene with a camera agent at `eye`.
    Scene* SceneWithCamera(const char* name, int priority, const Vector3& eye = Vector3(0.0f, 0.0f, 0.0f))
    {
        Scene* scene = NewScene(name);
        scene->mPriority = priority;
        Agent* camera = NewAgent((std::string(name) + " camera").c_str(), scene);
        camera->GetNode()->SetWorldPosition(eye);
        mCameras.mCameras[scene].mpAgent = camera;
        return scene;
    }
    // A selectable agent whose box spans min..max around its node at `at`.
    Agent* Box(const char* name, Scene* scene, const Vector3& at, const Vector3& min, const Vector3& max)
    {
        Agent* agent = NewAgent(name, scene, {mhModule});
        agent->GetNode()->SetWorldPosition(at);
        SceneSet(agent).SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMinKey), min);
        SceneSet(agent).SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), max);
        Ptr<Agent> held = agent;
        Selectable::OnSetupAgent(held, mhModule);
        return agent;
    }
    static Agent* Picked(int x, int y, bool gameOnly = true)
    {
        Ptr<Selectable> picked = Selectable::FindSelectableObject(x, y, gameOnly);
        return picked ? picked->mpAgent.Get() : nullptr;
    }
    static Selectable* Of(Agent* agent) { return GetAgentModule<Selectable>(*agent); }

    TestCameras mCameras;
    zqtest::ServiceScope<PickCameraServices> mCamerasScope{&mCameras};
    Handle<PropertySet> mhModule;
};

const Vector3 kUnitMin(-1.0f, -1.0f, -1.0f);
const Vector3 kUnitMax(1.0f, 1.0f, 1.0f);

TEST_F(Picking, NearestWithinAPriorityHigherPriorityAlways)
{
    Scene* near = SceneWithCamera("near.scene", 5);
    Scene* far = SceneWithCamera("far.scene", 10);
    Agent* front = Box("front", near, Vector3(0.0f, 0.0f, 5.0f), kUnitMin, kUnitMax);
    Agent* behind = Box("behind", near, Vector3(0.0f, 0.0f, 10.0f), kUnitMin, kUnitMax);
    EXPECT_EQ(Picked(400, 300), front);
    ASSERT_NE(Of(behind), nullptr);
    EXPECT_TRUE(Of(behind)->IsBeneathDevicePos(400, 300));
    // Off to the left of the window: the ray leans towards +x and misses both.
    EXPECT_EQ(Picked(0, 300), nullptr);

    Agent* distant = Box("distant", far, Vector3(0.0f, 0.0f, 50.0f), kUnitMin, kUnitMax);
    EXPECT_EQ(Picked(400, 300), distant);
    distant->SetHidden(true);
    EXPECT_EQ(Picked(400, 300), front);
}

TEST_F(Picking, GameSelectableOnlyAndOwnCamera)
{
    Scene* scene = SceneWithCamera("room.scene", 0);
    Agent* only = Box("only", scene, Vector3(0.0f, 0.0f, 5.0f), kUnitMin, kUnitMax);
    SceneSet(only).SetKeyValue<bool>(Symbol(Selectable::kGameSelectableKey), false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(Of(only)->mbGameSelectable);
    EXPECT_EQ(Selectable::msSelectableList.mpTail, Of(only));
    EXPECT_EQ(Picked(400, 300, true), nullptr);
    EXPECT_EQ(Picked(400, 300, false), only);

    // A selectable camera agent is never picked through its own camera, even with a box around
    // the whole view.
    Agent* camera = mCameras.mCameras[scene].mpAgent;
    Ptr<Agent> held = camera;
    Selectable* own = new Selectable();
    own->SetMinExtents(Vector3(-100.0f, -100.0f, 1.0f));
    own->SetMaxExtents(Vector3(100.0f, 100.0f, 2.0f));
    own->SetAgent(held);
    AttachAgentModule(*camera, own);
    EXPECT_EQ(Picked(400, 300, false), only);
}

TEST_F(Picking, ThinBoxesInsideCamerasAndScenesWithoutInput)
{
    Scene* scene = SceneWithCamera("room.scene", 0, Vector3(0.0f, 0.0f, 0.0f));
    Agent* thin = Box("thin", scene, Vector3(0.0f, 0.0f, 5.0f), Vector3(-1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(Of(thin)->mBoundingBox.mMax.z, 0.001f);
    EXPECT_EQ(Picked(400, 300), thin);

    // The camera stands inside this one: it is not picked, the thin box behind it is.
    Agent* around = Box("around", scene, Vector3(0.0f, 0.0f, 0.0f), kUnitMin, kUnitMax);
    EXPECT_FALSE(Of(around)->IsBeneathDevicePos(400, 300));
    EXPECT_EQ(Picked(400, 300), thin);

    scene->mbInputEnabled = false;
    EXPECT_EQ(Picked(400, 300), nullptr);
    EXPECT_TRUE(Of(thin)->IsBeneathDevicePos(400, 300));
    mCameras.mCameras.clear();
    EXPECT_FALSE(Of(thin)->IsBeneathDevicePos(400, 300));
}

TEST_F(Picking, RotatedAgentsAreTestedInTheirOwnSpace)
{
    Scene* scene = SceneWithCamera("room.scene", 0);
    // A long thin box along the agent's x axis, turned a quarter round y: it now lies along z.
    Agent* beam =
        Box("beam", scene, Vector3(3.0f, 0.0f, 10.0f), Vector3(-4.0f, -0.5f, -0.5f), Vector3(4.0f, 0.5f, 0.5f));
    // Across the view: the ray straight ahead crosses it at x = 0.
    EXPECT_EQ(Picked(400, 300), beam);
    beam->GetNode()->SetWorldQuaternion(Quaternion(Vector3(0.0f, 1.0f, 0.0f), 1.5707964f));
    // Along the view at x = 3: missed straight ahead; the ray through pixel 280 leans 0.3 towards
    // +x and reaches x = 3 at z = 10.
    EXPECT_EQ(Picked(400, 300), nullptr);
    EXPECT_EQ(Picked(280, 300), beam);
}

// The game window's picking and the rollovers of the input step.
class WindowPicking : public Picking {
protected:
    void SetUp() override
    {
        Picking::SetUp();
        if (!GameWindow::smpGameWin)
            new GameWindow_Mac();
        InputMapper::EnableInputMapping(true);
    }
    void TearDown() override
    {
        InputMapper::Shutdown();
        Picking::TearDown();
    }
    TestCursor mCursor;
    zqtest::ServiceScope<CursorServices> mCursorScope{&mCursor};
};

TEST_F(WindowPicking, AgentsUnderPointsAndCursors)
{
    Scene* scene = SceneWithCamera("room.scene", 0);
    Agent* box = Box("box", scene, Vector3(0.0f, 0.0f, 5.0f), kUnitMin, kUnitMax);
    EXPECT_EQ(GameWindow::GetAgentAtScreenPos(CPoint(400, 300), true).Get(), box);
    EXPECT_EQ(GameWindow::GetAgentAtCursorPos(0, true).Get(), box);
    EXPECT_EQ(GameWindow::GetAgentAtCursorPos(1, true).Get(), nullptr);
    EXPECT_TRUE(GameWindow::IsAgentUnderCursor(box, 0));
    EXPECT_TRUE(GameWindow::IsAgentUnderDevicePos(box, CPoint(400, 300)));
    EXPECT_FALSE(GameWindow::IsAgentUnderDevicePos(box, CPoint(0, 0)));
    Agent* camera = mCameras.mCameras[scene].mpAgent;
    EXPECT_FALSE(GameWindow::IsAgentUnderDevicePos(camera, CPoint(400, 300)));
}

// Keys without an input code, buttons past the middle one and unknown messages queue nothing.
TEST_F(WindowPicking, UnknownKeysButtonsAndMessagesQueueNothing)
{
    const struct {
        unsigned long mType;
        long mA;
        bool mHandled;
    } messages[] = {{1, 0xE000, true}, {2, -5, true},  {3, 3, true},   {4, -1, true},
                    {7, 4, true},      {0, 65, false}, {11, 0, false}, {0x200, 1, false}};
    for (const auto& m : messages) {
        SCOPED_TRACE(testing::Message() << m.mType << " " << m.mA);
        EXPECT_EQ(static_cast<GameWindow_Mac*>(GameWindow::smpGameWin)->ProcessMessage(m.mType, m.mA, 0, 0),
                  m.mHandled);
        EXPECT_EQ(InputMapper::smPendingEvents.mSize, 0);
    }
    // The same window queues a known key.
    EXPECT_TRUE(static_cast<GameWindow_Mac*>(GameWindow::smpGameWin)->ProcessMessage(1, 'a', 0, 0));
    ASSERT_EQ(InputMapper::smPendingEvents.mSize, 1);
    EXPECT_EQ(InputMapper::smPendingEvents[0].mKey, 65);
    InputMapper::ProcessEvents();
}

TEST_F(WindowPicking, RolloversEnterAndLeave)
{
    Scene* scene = SceneWithCamera("room.scene", 0);
    Agent* box = Box("box", scene, Vector3(0.0f, 0.0f, 5.0f), kUnitMin, kUnitMax);
    std::vector<std::string> seen;
    InputMapper map;
    map.AddEvent(800, InputMapper::eEventBegin, "", -1);
    map.AddEvent(800, InputMapper::eEventEnd, "", -1);
    map.mMappedEvents[0].GetCallbacks().AddCallback(new RolloverProbe(seen));
    map.mMappedEvents[1].GetCallbacks().AddCallback(new RolloverProbe(seen));
    map.SetActive(true);
    InputMapper::ProcessEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"0:box"}));
    InputMapper::ProcessEvents();
    EXPECT_EQ(seen.size(), 1u);
    mCursor.mX = 0;
    InputMapper::ProcessEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"0:box", "1:box"}));
    mCursor.mX = 400;
    InputMapper::ProcessEvents();
    // A map activated now learns at once which agent is under the cursor.
    InputMapper late;
    late.AddEvent(800, InputMapper::eEventBegin, "", -1);
    std::vector<std::string> lateSeen;
    late.mMappedEvents[0].GetCallbacks().AddCallback(new RolloverProbe(lateSeen));
    late.SetActive(true);
    InputMapper::ProcessEvents();
    EXPECT_EQ(lateSeen, (std::vector<std::string>{"0:box"}));
    EXPECT_EQ(seen.size(), 3u);  // the other map is not told again
    (void)box;
    InputMapper::Shutdown();
}

}  // namespace
