// The Camera, Cursor and Rollover script functions, and walk-box clicks, on the agent fixture's scene, with a game
// window of 800 x 600 (GameWindow_Mac, which answers the cameras' screen rectangle) and a render device with a back
// buffer of that size on the test program's OpenGL context (the window's relative positions follow the device's
// screen), and the engine's cursors: agents that are not cameras, the view camera chosen and pushed, screen positions
// and rays through cursor 0 against tools/fixtures/script_camera_model.py (pasted below, checked by the fixture check),
// the Agent collection's screen functions (an agent's screen position, its world position from a screen point or
// cursor 0, at the window's edges and with a forced aspect ratio) against the same model,
// the navigation keys written into the agent's own set, settling, and the cursors' own state with the missing-cursor
// line; rays without a scene or a view camera give (0, 0, 0) with a line.

#include "script_api/AgentSceneTestHelpers.h"

#include "render/GLDeviceTestHelpers.h"

#include "input/Cursor.h"
#include "input/GameWindow.h"
#include "input/InputMapper.h"
#include "navcam/NavCam.h"
#include "render/device/RenderDevice.h"
#include "render_resources/D3DMesh.h"
#include "walking/WalkBoxes.h"

#include "lauxlib.h"
#include "lua.h"

#include <cmath>
#include <fstream>
#include <optional>

namespace {

struct ModelCase {
    Vector3 mIn;
    Vector3 mOut;
};

// clang-format off
// tools/fixtures/script_camera_model.py: the camera at {1, 2, -6} turned by {0.0858316512, 0.172987394, -0.0151344359, 0.981060262}, 60 degrees, 800 x 600
const ModelCase kScreenCases[] = {
    {{0, 0, 0}, {0.986894215, 0.72782845, 5.56297174}},
    {{2, 1, 1}, {0.688420537, 0.462549503, 6.98838832}},
    {{-1, 0.5, 3}, {1.06701315, 0.519429852, 7.91557329}},
    {{1, 2, 4}, {0.834596476, 0.287154506, 9.25416578}},
    {{3, -1, 10}, {0.703283643, 0.516960503, 16.001258}},
};
// the agent at {4, -0.5, 2.5} turned by {0.039249983, 0.29813322, 0.124485042, 0.94555777}, its box {-1, 0, -2} to {1, 2, 2}; cursor pixels
const ModelCase kPointOnAgentCases[] = {
    {{400, 300, 0}, {3.36653683, 0.779942344, 0.502006508}},
    {{330, 340, 0}, {4.95650029, -0.126072059, 2.23575741}},
    {{470, 260, 0}, {2.78096062, 1.147976, 0.912031386}},
    {{20, 20, 0}, {0, 0, 0}},
};
// the strip's camera at {2, 4, -1.5} turned by {0.5, 0, 0, 0.866025404}; cursor pixels and where their rays meet the walk boxes
const ModelCase kClickCases[] = {
    {{400, 300, 0}, {2, 0, 0.809401077}},
    {{250, 320, 0}, {2.94157366, 0, 0.664436329}},
    {{560, 290, 0}, {0.971443218, 0, 0.883630769}},
};
// screen points and depths under the same camera, the agent's world position read from them
const ModelCase kWorldFromScreenCases[] = {
    {{0.5, 0.5, 3}, {3.80885067, 0.551909388, 1.7172538}},
    {{0.25, 0.75, 5}, {6.95112158, -1.84785167, 2.12326175}},
    {{0.875, 0.125, -2}, {0.873939981, 2.4910876, -1.85065236}},
    {{1.25, 0.5, 4}, {-0.687589167, 0.391212486, 4.32367037}},
    {{0.5, -0.5, 4}, {4.3484692, 4.17045038, 3.19984352}},
};
// with the aspect forced to 16:9, the viewport 800 x 450 from row 75
const ModelCase kForcedAspectCases[] = {
    {{0.5, 0.5, 3}, {3.80885067, 0.551909388, 1.7172538}},
    {{0.25, 0.75, 5}, {7.79074348, -2.54064075, 1.68766717}},
    {{0.5, 0.0625, 4}, {4.3484692, 4.17045038, 3.19984352}},
    {{0.75, 0.9375, 4}, {0.687209046, -3.38802541, 3.11413625}},
};
// cursor pixels, the agent at z 2.5 (its depth)
const ModelCase kCursorCases[] = {
    {{400, 300, 0}, {3.65299938, 0.632257839, 1.28905588}},
    {{120, 500, 0}, {6.38523666, -1.50973749, -0.107328138}},
    {{900, 650, 0}, {-0.628504113, -2.58073515, 2.24449925}},
};
// clang-format on

const Vector3 kCameraPos(1.0f, 2.0f, -6.0f);
const Quaternion kCameraRot(0.0858316512f, 0.172987394f, -0.0151344359f, 0.981060262f);

// Records what the scripts ask of the window's confinement.
class ConfineWindow : public GameWindow_Mac {
public:
    ConfineWindow() { ResizeClient(800, 600); }
    void ConfineCursor(bool confine) override { mCalls.push_back(confine ? "confine" : "release"); }
    void ConfineCursor(CPoint a, CPoint b) override
    {
        mCalls.push_back("rect " + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(b.x) + "," +
                         std::to_string(b.y));
    }
    std::vector<std::string> mCalls;
};

class GLCameraCursor : public zqtest::AgentSceneTest {
protected:
    void SetUp() override
    {
        AgentSceneTest::SetUp();
        mpWindowBefore = GameWindow::smpGameWin;
        mpWindow = new ConfineWindow();
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        zqtest::GLDeviceScope::PrepareSuite();
        ASSERT_NE(mDevice.emplace(800, 600).BackBuffer(), nullptr);
        Cursor::Initialize();
        mDelayBefore = RenderDevice::mRenderDelayFrames;
        Place("Cam", kCameraPos, kCameraRot);
        Run("CameraSetFOV('Cam', 60)");
        Clear();
    }
    void TearDown() override
    {
        Cursor::Shutdown();
        mDevice.reset();
        delete mpWindow;
        GameWindow::smpGameWin = mpWindowBefore;
        RenderDevice::mRenderDelayFrames = mDelayBefore;
        AgentSceneTest::TearDown();
    }
    static void Place(const char* name, const Vector3& at, const Quaternion& rot)
    {
        NodeOf(name)->SetWorldTransform(Transform(rot, at));
    }
    static Camera* CameraOf(const char* name) { return NodeOf(name)->GetObjData<Camera>(Symbol::EmptySymbol, false); }
    // The vector the expression gives, read as numbers from the stack.
    Vector3 Vec(const std::string& expression)
    {
        lua_State* L = State();
        const int top = lua_gettop(L);
        const std::string code = "local v = " + expression + " return v.x, v.y, v.z";
        Vector3 v(NAN, NAN, NAN);
        if (luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 3, 0) == 0)
            v = Vector3(float(lua_tonumber(L, -3)), float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1)));
        else
            ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
        lua_settop(L, top);
        return v;
    }
    static void ExpectNear(const Vector3& a, const Vector3& b, float tolerance)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
    static Cursor& Cursor0() { return *Cursor::GetCursor(0); }

    GameWindow* mpWindowBefore = nullptr;
    ConfineWindow* mpWindow = nullptr;
    int mDelayBefore = 0;
    std::optional<zqtest::GLDeviceScope> mDevice;
};

// The six functions that need a camera, on an agent without one and on a missing agent.
TEST_F(GLCameraCursor, CameraFunctionsOnAgentsThatAreNoCameras)
{
    mpRoom->SetViewCamera(Ptr<Camera>(CameraOf("Cam")));
    const struct {
        const char* mCode;
        const char* mResult;
        bool mbLine;
    } cases[] = {
        {"return select('#', CameraGetScreenPosFromWorldPos('Table'))", "1", true},
        {"return CameraGetScreenPosFromWorldPos('Table')", "nil", true},
        {"return select('#', CameraGetScreenPosFromWorldPos('Nobody'))", "0", false},
        {"return CameraGetFOV('Table')", "0", true},
        {"return CameraGetFOV('Nobody')", "0", false},
        {"CameraActivate('Table')", "", true},
        {"CameraPush('Table')", "", true},
        {"CameraPop('Table')", "", true},
        {"CameraSetFOV('Table', 30)", "", true},
        {"CameraActivate('Nobody')", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCode);
        Clear();
        RenderDevice::mRenderDelayFrames = 0;
        EXPECT_EQ(Run(c.mCode), c.mResult);
        const std::vector<std::string> lines = LinesIn("ScriptError");
        ASSERT_EQ(lines.size(), c.mbLine ? 1u : 0u);
        if (c.mbLine)
            EXPECT_EQ(lines[0], "Agent \"Table\" is not a camera.");
        EXPECT_EQ(mpRoom->GetViewCamera(), CameraOf("Cam"));
        EXPECT_EQ(RenderDevice::mRenderDelayFrames, 0);
    }
}

TEST_F(GLCameraCursor, ActivatePushPopAndFieldOfView)
{
    mpRoom->SetViewCamera(Ptr<Camera>());
    RenderDevice::mRenderDelayFrames = 0;
    Run("CameraActivate('Cam')");
    EXPECT_EQ(mpRoom->GetViewCamera(), CameraOf("Cam"));
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 1) << "the next frame is not drawn";
    RenderDevice::mRenderDelayFrames = 3;
    Run("CameraActivate('Cam')");
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 3) << "raised to at least 1, never lowered";

    mpRoom->SetViewCamera(Ptr<Camera>());
    Run("CameraPush('Cam')");
    EXPECT_EQ(mpRoom->GetViewCamera(), CameraOf("Cam"));
    Run("CameraPop('Cam')");
    EXPECT_EQ(mpRoom->GetViewCamera(), nullptr);

    EXPECT_EQ(Run("CameraSetFOV('Cam', 45) return CameraGetFOV('Cam')"), "45");
    EXPECT_TRUE(LinesIn("ScriptError").empty());
}

TEST_F(GLCameraCursor, ScreenPositionsFollowThePinholeModel)
{
    for (const ModelCase& c : kScreenCases) {
        SCOPED_TRACE(c.mIn.x);
        const std::string point = "{x = " + std::to_string(c.mIn.x) + ", y = " + std::to_string(c.mIn.y) +
                                  ", z = " + std::to_string(c.mIn.z) + "}";
        ExpectNear(Vec("CameraGetScreenPosFromWorldPos('Cam', " + point + ")"), c.mOut, 1e-5f);
    }
    // The position defaults to the origin; no game window gives (0, 0, 0).
    ExpectNear(Vec("CameraGetScreenPosFromWorldPos('Cam')"), kScreenCases[0].mOut, 1e-5f);
    GameWindow::smpGameWin = nullptr;
    ExpectNear(Vec("CameraGetScreenPosFromWorldPos('Cam', {x = 2, y = 1, z = 1})"), Vector3::Zero, 0.0f);
    GameWindow::smpGameWin = mpWindow;
}

// The Agent collection's screen functions through the room's view camera: an agent's screen position; the world
// position under a screen point at a depth, clamped to the window past its right edge and above its top; the same
// with the aspect forced to 16:9, clamped to the letterboxed viewport; under cursor 0 at the agent's own depth.
TEST_F(GLCameraCursor, AgentScreenFunctionsFollowThePinholeModel)
{
    mpRoom->SetViewCamera(Ptr<Camera>(CameraOf("Cam")));
    for (const ModelCase& c : kScreenCases) {
        SCOPED_TRACE(c.mIn.z);
        Place("Lamp", c.mIn, Quaternion());
        ExpectNear(Vec("AgentGetScreenPos('Lamp')"), c.mOut, 1e-5f);
    }
    const auto fromScreen = [this](const ModelCase& c) {
        SCOPED_TRACE(std::to_string(c.mIn.x) + " " + std::to_string(c.mIn.y) + " " + std::to_string(c.mIn.z));
        const std::string args = "'Lamp', {x = " + std::to_string(c.mIn.x) + ", y = " + std::to_string(c.mIn.y) +
                                 "}, " + std::to_string(c.mIn.z);
        ExpectNear(Vec("AgentGetWorldPosFromScreenPos(" + args + ")"), c.mOut, 1e-4f);
        Place("Lamp", Vector3::Zero, Quaternion());
        Run("AgentSetWorldPosFromScreenPos(" + args + ")");
        ExpectNear(Vec("AgentGetWorldPos('Lamp')"), c.mOut, 1e-4f);
    };
    for (const ModelCase& c : kWorldFromScreenCases)
        fromScreen(c);

    RenderDevice::sbForceAspectRatio = true;
    RenderDevice::SetCurrentViewport(0, 75, 800, 450, 0.0f, 1.0f);
    for (const ModelCase& c : kForcedAspectCases)
        fromScreen(c);
    RenderDevice::sbForceAspectRatio = false;
    RenderDevice::ResetViewport();

    for (const ModelCase& c : kCursorCases) {
        SCOPED_TRACE(c.mIn.x);
        Place("Lamp", Vector3(0.0f, 0.0f, 2.5f), Quaternion());
        Cursor0().SetPosition(CPoint{int(c.mIn.x), int(c.mIn.y)});
        ExpectNear(Vec("AgentGetWorldPosFromCursorPos('Lamp')"), c.mOut, 1e-4f);
        Run("AgentSetWorldPosFromCursorPos('Lamp')");
        ExpectNear(Vec("AgentGetWorldPos('Lamp')"), c.mOut, 1e-4f);
    }
    EXPECT_TRUE(LinesIn("ScriptError").empty());

    // Without a view camera: nil, and nothing moves.
    mpRoom->SetViewCamera(Ptr<Camera>());
    EXPECT_EQ(Run("return AgentGetWorldPosFromScreenPos('Lamp', {x = 0.5, y = 0.5}, 3), "
                  "AgentGetWorldPosFromCursorPos('Lamp')"),
              "nil,nil");
    const Vector3 before = Vec("AgentGetWorldPos('Lamp')");
    Run("AgentSetWorldPosFromScreenPos('Lamp', {x = 0.5, y = 0.5}, 3) AgentSetWorldPosFromCursorPos('Lamp')");
    ExpectNear(Vec("AgentGetWorldPos('Lamp')"), before, 0.0f);
}

// Navigation keys land in the agent's own set whether or not it has a navigation camera.
TEST_F(GLCameraCursor, NavigationKeysGoIntoTheAgentsOwnSet)
{
    PropertySet& own = *Find("Table")->GetRuntimeProperties();
    Run("CameraSetNavHome('Table', 1, 2, 3) CameraSetNavTargetOffset('Table', 0, 0.5, -1) "
        "CameraSetNavTarget('Table', 'Chair') CameraSetNavTarget('Table', 'Nobody') "
        "CameraSetNavResetOnActivate('Table', true) CameraSetNavChore('Table', 'swing')");
    ASSERT_NE(own.GetKeyValue<Vector3>(Symbol(NavCam::kHomePositionKey), false), nullptr);
    EXPECT_EQ(*own.GetKeyValue<Vector3>(Symbol(NavCam::kHomePositionKey), false), Vector3(1, 2, 3));
    EXPECT_EQ(*own.GetKeyValue<Vector3>(Symbol(NavCam::kTargetOffsetKey), false), Vector3(0, 0.5f, -1));
    EXPECT_EQ(*own.GetKeyValue<String>(Symbol(NavCam::kTargetAgentKey), false), "Chair");
    EXPECT_TRUE(*own.GetKeyValue<bool>(Symbol(NavCam::kResetOnActivateKey), false));
    // A chore that names no resource is stored all the same.
    EXPECT_TRUE(own.ExistKey(Symbol(NavCam::kAnimationKey), false));

    const struct {
        const char* mName;
        int mMode;  // the stored mode after the call
    } modes[] = {{"eNone", 1},           {"eLookAt", 2},
                 {"eOrbit", 3},          {"eAnimation_Track", 4},
                 {"eAnimation_Time", 5}, {"eAnimation_Pos_ProceduralLookAt", 6},
                 {"eScenePosition", 6},  {"eDynamicConversationCamera", 6},
                 {"eorbit", 6}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mName);
        Run(std::string("CameraSetNavMode('Table', '") + m.mName + "')");
        const NavCam::EnumMode* mode = own.GetKeyValue<NavCam::EnumMode>(Symbol(NavCam::kModeKey), false);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->mVal, m.mMode);
    }
    EXPECT_TRUE(LinesIn("ScriptError").empty());
}

TEST_F(GLCameraCursor, SettleByArgumentCountAndSettled)
{
    const AgentModuleSetup before = SetAgentModuleSetup(eModuleNavCam, &NavCam::OnSetupAgent);
    Handle<PropertySet> cls = NewSet("eye.prop", {mCameraModule, mNavCamModule});
    Agent* eye = mpRoom->CreateAgent("Eye", cls, Vector3(0, 1, -5), Quaternion(), false);
    NavCam* nav = eye->GetNode()->GetObjData<NavCam>(Symbol::EmptySymbol, false);
    SetAgentModuleSetup(eModuleNavCam, before);
    ASSERT_NE(nav, nullptr);

    // Two arguments: the flag as given; no update runs for false.
    nav->mbMoving = true;
    nav->mbResetPending = true;
    Run("CameraSettle('Eye', false)");
    EXPECT_FALSE(nav->mbResetPending);
    EXPECT_TRUE(nav->mbMoving);
    EXPECT_EQ(Run("return CameraGetSettled('Eye')"), "false");
    // One argument, or three: settles, and the camera updates at once (a reset lands on the goal).
    for (const char* call : {"CameraSettle('Eye')", "CameraSettle('Eye', false, 1)"}) {
        SCOPED_TRACE(call);
        nav->mbMoving = true;
        Run(call);
        EXPECT_FALSE(nav->mbMoving);
        EXPECT_EQ(Run("return CameraGetSettled('Eye')"), "true");
    }
    // Without a navigation camera, or an agent: settled.
    EXPECT_EQ(Run("return CameraGetSettled('Table'), CameraGetSettled('Nobody')"), "true,true");
}

TEST_F(GLCameraCursor, CursorStateAndTheMissingCursor)
{
    Cursor& cursor = Cursor0();
    EXPECT_EQ(Run("CursorHide(true) return CursorHidden(), CursorHidden(7)"), "true,nil");
    EXPECT_FALSE(cursor.GetDraw());
    EXPECT_TRUE(LinesIn("ScriptError").empty()) << "CursorHidden writes no line";

    Run("CursorSetPos({x = 1.5, y = -2})");
    EXPECT_EQ(cursor.GetPosition(), GameWindow::ScreenRelativeToAbsolute(Vector2(1.0f, 0.0f)));
    ExpectNear(Vec("CursorGetPos()"), Vector3(1, 0, 0), 1e-6f);
    Run("CursorSetPos({x = 0/0, y = 0.25})");
    ExpectNear(Vec("CursorGetDevicePos()"), Vector3(0, 150, 0), 0.0f);
    Run("CursorSetAtScreenCenter()");
    ExpectNear(Vec("CursorGetDevicePos(0)"), Vector3(400, 300, 0), 0.0f);

    Run("CursorEnable(false) CursorSetSize(2.5) CursorSetOffset(3, 4) CursorSetColor(0.1, 0.2, 0.3, 0.4)");
    EXPECT_EQ(Run("return CursorIsEnabled()"), "false");
    EXPECT_EQ(cursor.GetSize(), 2.5f);
    float x = 0, y = 0;
    cursor.GetOffset(x, y);
    EXPECT_EQ(Vector2(x, y), Vector2(3, 4));
    EXPECT_EQ(cursor.GetColor().a, 0.4f);

    Run("CursorSetTexture('arrow')");
    EXPECT_EQ(std::string(cursor.GetTexture().GetObjectName().c_str()), "arrow.d3dtx");
    EXPECT_EQ(Run("return type(CursorGetTexture())"), "table");
    EXPECT_EQ(Run("CursorSetTexture(nil) return CursorGetTexture()"), "nil");

    Handle<PropertySet> set = NewSet("big_cursor.prop");
    set->SetKeyValue<float>(Symbol(Cursor::kSizeKey), 7.0f);
    Run("CursorSet('big_cursor') CursorSetSize(1)");
    EXPECT_EQ(cursor.GetSize(), 1.0f);
    Run("CursorReset()");
    EXPECT_EQ(cursor.GetSize(), 7.0f) << "the set's keys read back";
    Run("CursorSet('no_such_set', 5)");
    EXPECT_TRUE(LinesIn("ScriptError").empty()) << "a set that cannot be had does nothing";

    // Every function that names the missing cursor in a line, and what the getters give.
    const struct {
        const char* mCode;
        const char* mResult;
    } missing[] = {
        {"CursorSet('big_cursor', 5)", ""},
        {"CursorReset(5)", ""},
        {"CursorSetAtScreenCenter(5)", ""},
        {"CursorSetPos({x = 0, y = 0}, 5)", ""},
        {"CursorHide(true, 5)", ""},
        {"CursorEnable(true, 5)", ""},
        {"CursorSetTexture('arrow', 5)", ""},
        {"CursorSetOffset(1, 2, 5)", ""},
        {"CursorSetSize(1, 5)", ""},
        {"CursorSetColor(1, 1, 1, 1, 5)", ""},
        {"return CursorGetPos(5)", "nil"},
        {"return CursorGetDevicePos(5)", "nil"},
        {"return CursorIsEnabled(5)", "nil"},
        {"return CursorGetTexture(5)", "nil"},
        {"RolloverSetRolledOnCallback('Over', 5)", ""},
        {"RolloverSetRolledOffCallback('Out', 5)", ""},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.mCode);
        Clear();
        EXPECT_EQ(Run(c.mCode), c.mResult);
        EXPECT_EQ(LinesIn("ScriptError"), std::vector<std::string>{"Cursor 5 does not exist"});
    }
    EXPECT_EQ(cursor.GetSize(), 7.0f);
    EXPECT_FALSE(cursor.GetEnabled());
}

TEST_F(GLCameraCursor, ConfineByArgumentCount)
{
    Run("CursorConfine() CursorConfine(false) CursorConfine(1) CursorConfine(true, 2) "
        "CursorConfine({x = 0, y = 0.5}, {x = 1, y = 1})");
    EXPECT_EQ(mpWindow->mCalls, (std::vector<std::string>{"confine", "release", "rect 0,300 800,600"}));
    Clear();
    Run("CursorConfine(1, 2, 3)");
    ASSERT_EQ(mEntries.mEntries.size(), 1u);
    EXPECT_EQ(mEntries.mEntries[0].mText, "Too many arguments:  3");
    GameWindow::smpGameWin = nullptr;
    Run("CursorConfine()");
    GameWindow::smpGameWin = mpWindow;
    EXPECT_EQ(mpWindow->mCalls.size(), 3u);
}

// Rays through cursor 0 and through a screen position, and the point where the cursor's ray
// enters a turned agent's selection box.
TEST_F(GLCameraCursor, RaysAndPointsOnAnAgent)
{
    mpRoom->SetViewCamera(Ptr<Camera>(CameraOf("Cam")));
    Place("Lamp", Vector3(4.0f, -0.5f, 2.5f), Quaternion(0.039249983f, 0.29813322f, 0.124485042f, 0.94555777f));
    for (const ModelCase& c : kPointOnAgentCases) {
        SCOPED_TRACE(c.mIn.x);
        Cursor0().SetPosition(CPoint{int(c.mIn.x), int(c.mIn.y)});
        ExpectNear(Vec("CursorGetPointOnAgent('Lamp')"), c.mOut, 1e-4f);
    }
    // The centre pixel: the ray's origin and direction, and the agent the cursor is over.
    Cursor0().SetPosition(CPoint{400, 300});
    const Vector3 toHit = (kPointOnAgentCases[0].mOut - kCameraPos).Normalized();
    ExpectNear(Vec("CursorGet3DOrigin()"), kCameraPos, 1e-5f);
    ExpectNear(Vec("CursorGet3DOrigin('room.scene', 1)"), kCameraPos, 1e-5f);
    ExpectNear(Vec("CursorGet3DDirection()"), toHit, 1e-5f);
    ExpectNear(Vec("ScreenPosToWorldDir({x = 0.5, y = 0.5})"), toHit, 1e-5f);
    ExpectNear(Vec("ScreenPosToWorldDir({x = 0.5, y = 0.5}, 'room.scene')"), toHit, 1e-5f);
    EXPECT_EQ(Run("return AgentGetName(CursorGetAgent())"), "Lamp");
    EXPECT_EQ(Run("return CursorGetAgent(3)"), "nil");
    EXPECT_TRUE(LinesIn("ScriptError").empty());

    // Not game-selectable, or no view camera: (0, 0, 0) even with the cursor over it.
    Selectable* selectable = NodeOf("Lamp")->GetObjData<Selectable>(Symbol::EmptySymbol, false);
    selectable->mbGameSelectable = false;
    ExpectNear(Vec("CursorGetPointOnAgent('Lamp')"), Vector3::Zero, 0.0f);
    selectable->mbGameSelectable = true;
    ExpectNear(Vec("CursorGetPointOnAgent('Lamp')"), kPointOnAgentCases[0].mOut, 1e-4f);

    // A scene without a view camera, and none at all: (0, 0, 0) with a line each.
    mpRoom->SetViewCamera(Ptr<Camera>());
    const struct {
        const char* mExpression;
        const char* mLine;
    } lines[] = {
        {"CursorGet3DOrigin()", "Scene 'room.scene' has no view Camera"},
        {"CursorGet3DDirection()", "Scene 'room.scene' has no view Camera"},
        {"ScreenPosToWorldDir({x = 0.5, y = 0.5})", "Scene 'room.scene' has no view Camera"},
        {"CursorGet3DOrigin(nil)", "Invalid Scene"},
        {"CursorGet3DDirection('gone.scene')", "Invalid Scene"},
        {"ScreenPosToWorldDir({x = 0.5, y = 0.5}, nil)", "Invalid Scene"},
        {"CursorGetPointOnAgent('Lamp')", nullptr},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.mExpression);
        Clear();
        ExpectNear(Vec(c.mExpression), Vector3::Zero, 0.0f);
        const std::vector<std::string> written = LinesIn("ScriptError");
        if (c.mLine)
            EXPECT_EQ(written, std::vector<std::string>{c.mLine});
        else
            EXPECT_TRUE(written.empty());
    }
}

}  // namespace

namespace {

// Where the cursor's view ray meets the walk boxes (the strip of tests/data/wbox/), against the
// model; without a scene, walk boxes or a view camera, nil after the " failed execution." line.
TEST_F(GLCameraCursor, WalkBoxClicks)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/wbox/strip.wbox", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    AddFile("strip.wbox", bytes.str());
    mpRoom->SetViewCamera(Ptr<Camera>(CameraOf("Cam")));
    Place("Cam", Vector3(2.0f, 4.0f, -1.5f), Quaternion(0.5f, 0.0f, 0.0f, 0.866025404f));
    for (const char* call :
         {"WalkBoxesGetClickPos('strip')", "WalkBoxesGetClickPos(nil, 'room.scene')", "WalkBoxesGetClickPos()"}) {
        SCOPED_TRACE(call);
        if (std::string(call) != "WalkBoxesGetClickPos('strip')") {
            mpRoom->SetWalkBoxes(Handle<WalkBoxes>("strip.wbox"));
            ASSERT_EQ(Scene::GetBottomScene(), mpRoom);
        }
        for (const ModelCase& c : kClickCases) {
            Cursor0().SetPosition(CPoint{int(c.mIn.x), int(c.mIn.y)});
            ExpectNear(Vec(call), c.mOut, 1e-4f);
        }
    }
    // Points placed on the bottom scene's walk boxes when two arguments are given.
    ExpectNear(Vec("WalkBoxesPosOnWalkBoxes({x = 5, y = 0, z = 0.5}, 0)"), Vector3(4, 0, 0.5f), 1e-5f);
    EXPECT_TRUE(LinesIn("ScriptError").empty());
    const struct {
        const char* mCall;
        bool mbCamera;
    } failures[] = {{"WalkBoxesGetClickPos('nothing')", true},
                    {"WalkBoxesGetClickPos(nil, 'gone.scene')", true},
                    {"WalkBoxesGetClickPos()", false}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.mCall);
        mpRoom->SetViewCamera(Ptr<Camera>(f.mbCamera ? CameraOf("Cam") : nullptr));
        Clear();
        EXPECT_EQ(Run(std::string("return ") + f.mCall), "nil");
        const std::vector<std::string> lines = LinesIn("ScriptError");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(" failed execution."), std::string::npos) << lines[0];
    }
}

// The rollover keys: on takes the agent's "Rollover ..." value, off the scene set's normal one,
// each written into the agent's own set under the normal key; a missing key changes nothing.
TEST_F(GLCameraCursor, RolloverSwitchesAndCallbacks)
{
    PropertySet& own = *Find("Table")->GetRuntimeProperties();
    PropertySet& sceneSet = *Find("Table")->GetSceneProperties().ObjectPointer();
    sceneSet.SetKeyValue<Color>(Symbol("Text Color"), Color(0.1f, 0.2f, 0.3f, 1.0f));
    sceneSet.SetKeyValue<Color>(Symbol("Text Background Color"), Color(0.0f, 0.0f, 0.0f, 0.5f));
    mProp->SetKeyValue<Color>(Symbol("Rollover Text Color"), Color(1.0f, 1.0f, 0.0f, 1.0f));
    mProp->SetKeyValue<String>(Symbol("Rollover Text"), String("Open the table"));
    const struct {
        const char* mCode;
        const char* mKey;
        Color mExpected;  // alpha -1: the key is not in the agent's own set
    } rows[] = {
        {"RolloverEnableTextColor('Table', true)", "Text Color", Color(1.0f, 1.0f, 0.0f, 1.0f)},
        {"RolloverEnableTextColor('Table', false)", "Text Color", Color(0.1f, 0.2f, 0.3f, 1.0f)},
        {"RolloverEnableTextBackgroundColor('Table', true)", "Text Background Color", Color(0, 0, 0, -1.0f)},
        {"RolloverEnableTextBackgroundColor('Table', false)", "Text Background Color", Color(0.0f, 0.0f, 0.0f, 0.5f)},
        {"RolloverEnableTextColor('Nobody', true)", "Text Color", Color(0.1f, 0.2f, 0.3f, 1.0f)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mCode);
        Run(row.mCode);
        const Color* value = own.GetKeyValue<Color>(Symbol(row.mKey), false);
        if (row.mExpected.a < 0.0f) {
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(*value, row.mExpected);
        }
    }
    Run("RolloverEnableRolloverMesh('Table', true)");
    EXPECT_FALSE(own.ExistKey(Symbol("D3D Mesh"), false)) << "no \"Rollover Mesh\": nothing changes";
    mProp->SetKeyValue<Handle<D3DMesh>>(Symbol("Rollover Mesh"), Handle<D3DMesh>("lit.d3dmesh"));
    Run("RolloverEnableRolloverMesh('Table', true)");
    ASSERT_NE(own.GetKeyValue<Handle<D3DMesh>>(Symbol("D3D Mesh"), false), nullptr);
    EXPECT_EQ(std::string(own.GetKeyValue<Handle<D3DMesh>>(Symbol("D3D Mesh"), false)->GetObjectName().c_str()),
              "lit.d3dmesh");
    EXPECT_EQ(Run("return RolloverGetText('Table'), RolloverGetText('Chair'), RolloverGetText('Nobody')"),
              "Open the table,Open the table,nil")
        << "Chair shares the class set";
    EXPECT_EQ(Run("return RolloverGetText('Lamp')"), "nil");

    // Callbacks on cursor 0 unless a cursor is given; the reset forgets the rolled-over agents.
    Cursor::CreateCursor();
    Run("RolloverSetRolledOnCallback('Over') RolloverSetRolledOffCallback('Out', 1)");
    EXPECT_EQ(std::string(Cursor0().GetRolledOnCallback().c_str()), "Over");
    EXPECT_EQ(std::string(Cursor::GetCursor(1)->GetRolledOffCallback().c_str()), "Out");
    EXPECT_TRUE(Cursor0().GetRolledOffCallback().empty());
    Cursor0().HandleRollOn(Find("Lamp"));
    InputMapper::smMouseOverAgent = Find("Lamp");
    Run("RolloverResetStatus()");
    EXPECT_EQ(Cursor0().GetRollOverAgent(), nullptr);
    EXPECT_EQ(InputMapper::smMouseOverAgent.Get(), nullptr);
    EXPECT_TRUE(LinesIn("ScriptError").empty());
}

}  // namespace
