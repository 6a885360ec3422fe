// The render device's cursor drawing over a real game window (800 x 600) with real Lua roll
// functions: agents with selectable boxes and rollover modules picked through a pinhole view
// camera (window pixel (x, y) looks along ((400 - x) / 400, (300 - y) / 400, 1)), and each cursor
// drawn as a billboard through a recording effect made by the effect system's factory, with the
// device started on the test program's window (the textures are real OpenGL textures). A
// billboard's world matrix holds its pixel rectangle: scale on the diagonal, position in row 3.

#include "Platforms/Linux/RenderDeviceGL.h"
#include "input/Cursor.h"
#include "input/GameWindow.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/PickCamera.h"
#include "scene/modules/Rollover.h"
#include "scene/modules/Selectable.h"
#include "scene/render/RenderUtility.h"
#include "scripting/ScriptObject.h"

#include "render/GLDeviceTestHelpers.h"
#include "scene/RenderUtilityTestHelpers.h"
#include "scene/SceneTestHelpers.h"
#include "support/ServiceScope.h"
#include "support/gl/GLTestContext.h"

#include "lauxlib.h"
#include "lua.h"

#include <map>
#include <optional>

namespace {

using zqtest::Drawn;
using zqtest::RecordingEffect;

Agent* sDoomed = nullptr;

int DeleteDoomed(lua_State*)
{
    if (sDoomed) {
        Ptr<Agent> agent = sDoomed;
        sDoomed = nullptr;
        agent->DetatchNode();
        Agent::FreeAgent(agent);
    }
    return 0;
}

class Window : public GameWindow_Mac {
public:
    Window()
    {
        ResizeClient(800, 600);
        ShowSystemCursor(false);
    }
};

class PinholeCamera : public PickCamera {
public:
    Agent* GetAgent() override { return mpAgent; }
    Vector3 DeviceToWorldDirection(int x, int y) override
    {
        return Vector3((400.0f - float(x)) / 400.0f, (300.0f - float(y)) / 400.0f, 1.0f);
    }
    Agent* mpAgent = nullptr;
};

class Cameras : public PickCameraServices {
public:
    PickCamera* GetViewCamera(Scene&) override { return &mCamera; }
    PinholeCamera mCamera;
};

class GLCursorDraw : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mpWindowBefore = GameWindow::smpGameWin;
        mpWindow = new Window();
        // The device on the test program's window, with the effect system the factory feeds.
        ASSERT_NE(zqtest::GLTestContext::Window(), nullptr) << "no OpenGL context";
        zqtest::GLDeviceScope::PrepareSuite();
        if (!RealEffects())
            mpFactoryScope = std::make_unique<zqtest::ServiceScope<ZqEffectFactory>>(&mFactory);
        ASSERT_NE(mDevice.emplace(800, 600).BackBuffer(), nullptr);
        ASSERT_TRUE(ZqEffectsManager::IsRunning());
        ASSERT_TRUE(mArrow.CreateSolidTexture(Color(1, 1, 1, 1)));
        ASSERT_TRUE(mHand.CreateSolidTexture(Color(0, 1, 0, 1)));
        mhSelectable = NewSet("module_selectable.prop");
        mhRollover = NewSet("module_rollover.prop");
        mpScene = NewScene("room.scene");
        mCameras.mCamera.mpAgent = NewAgent("eye", mpScene);
        AddFile("text.zqfxb", zqtest::EffectFixture(RealEffects() ? "textprojected.zqfxb" : "Text.zqfxb"));
        RecordingEffect::sDrawn.clear();
        mhArrow = Handle<ZqTexture>(&mArrow, "arrow.d3dtx", true);
        mhHand = Handle<ZqTexture>(&mHand, "hand.d3dtx", true);
        lua_register(State(), "DeleteDoomed", &DeleteDoomed);
        Run("log = '' names = {} "
            "function On(a) log = log .. 'on ' .. names[a] .. ' ' end "
            "function Off(a) log = log .. 'off ' .. names[a] .. ' ' end "
            "function OffAndDelete(a) log = log .. 'off ' .. names[a] .. ' ' DeleteDoomed() end");
        Cursor::Initialize();
        mpCursor = Cursor::GetDefaultCursor();
        mpCursor->SetTexture(mhArrow);
        mpCursor->SetDraw(true);
        mpCursor->SetRolledOnCallback("On");
        mpCursor->SetRolledOffCallback("Off");
    }
    void TearDown() override
    {
        Cursor::Shutdown();
        mhArrow = Handle<ZqTexture>();
        mhHand = Handle<ZqTexture>();
        mArrow.Free();
        mHand.Free();
        mDevice.reset();
        Camera::Shutdown();
        delete mpWindow;
        GameWindow::smpGameWin = mpWindowBefore;
        SceneTest::TearDown();
    }

    // Draws through the assembly-program "Text" effect of the fixtures instead of recording.
    virtual bool RealEffects() const { return false; }

    // A selectable, rollover agent with a unit box at `at`, named so the roll functions log it.
    Agent* Hoverable(const char* name, const Vector3& at)
    {
        Agent* agent = NewAgent(name, mpScene, {mhSelectable, mhRollover});
        agent->GetNode()->SetWorldPosition(at);
        SceneSet(agent).SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMinKey), Vector3(-1, -1, -1));
        SceneSet(agent).SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), Vector3(1, 1, 1));
        Ptr<Agent> held = agent;
        Selectable::OnSetupAgent(held, mhSelectable);
        Rollover::OnSetupAgent(held, mhRollover);
        // names[<the agent's table>] = name, for the roll functions' log.
        lua_State* L = State();
        lua_getglobal(L, "names");
        Ptr<ScriptObject> object =
            ScriptManager::RetrieveScriptObject(agent, MetaClassDescription_Typed<Agent>::GetMetaClassDescription());
        object->PushTable(L, false);
        lua_pushstring(L, name);
        lua_settable(L, -3);
        lua_settop(L, 0);
        return agent;
    }
    void Run(const char* code)
    {
        if (luaL_dostring(State(), code) != 0)
            ADD_FAILURE() << lua_tostring(State(), -1);
        lua_settop(State(), 0);
    }
    std::string Log()
    {
        lua_getglobal(State(), "log");
        std::string text = lua_tostring(State(), -1) ? lua_tostring(State(), -1) : "";
        lua_pop(State(), 1);
        Run("log = ''");
        return text;
    }
    // Draws the cursors; the billboards drawn.
    static std::vector<Drawn> Draw()
    {
        RecordingEffect::sDrawn.clear();
        RenderDevice::DrawCursors();
        return RecordingEffect::sDrawn;
    }

    GameWindow* mpWindowBefore = nullptr;
    Window* mpWindow = nullptr;
    Cameras mCameras;
    zqtest::ServiceScope<PickCameraServices> mCamerasScope{&mCameras};
    Handle<PropertySet> mhSelectable;
    Handle<PropertySet> mhRollover;
    Scene* mpScene = nullptr;
    zqtest::AsmEffectFactory<&RecordingEffect::Make> mFactory;
    std::unique_ptr<zqtest::ServiceScope<ZqEffectFactory>> mpFactoryScope;  // unless the effects are real
    std::optional<zqtest::GLDeviceScope> mDevice;
    ZqTexture mArrow;
    ZqTexture mHand;
    Handle<ZqTexture> mhArrow;
    Handle<ZqTexture> mhHand;
    Cursor* mpCursor = nullptr;
};

// Pixel (400, 300) looks straight ahead; (600, 300) along (-0.5, 0, 1).
const CPoint kOnA(400, 300);
const CPoint kOnB(600, 300);
const CPoint kEmpty(100, 50);

TEST_F(GLCursorDraw, RollsBetweenAgentsAndDrawsBillboards)
{
    Agent* a = Hoverable("A", Vector3(0, 0, 5));
    Agent* b = Hoverable("B", Vector3(-2.5f, 0, 5));

    // The system cursor shown: nothing is drawn or rolled.
    mpWindow->ShowSystemCursor(true);
    mpCursor->SetPosition(kOnA);
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(Log(), "");
    mpWindow->ShowSystemCursor(false);

    struct Step {
        CPoint mAt;
        const char* mLog;
        Agent* mpOver;
    };
    const Step steps[] = {
        {kOnA, "on A ", a},       {kOnA, "", a},  // still over A: nothing rolls
        {kOnB, "off A on B ", b}, {kEmpty, "off B ", nullptr},
        {kEmpty, "", nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mLog);
        mpCursor->SetPosition(step.mAt);
        const std::vector<Drawn> drawn = Draw();
        EXPECT_EQ(Log(), step.mLog);
        EXPECT_EQ(mpCursor->GetRollOverAgent(), step.mpOver);
        ASSERT_EQ(drawn.size(), 1u);
        const Drawn& d = drawn[0];
        EXPECT_EQ(d.mpTexture, &mArrow);
        EXPECT_EQ(d.mColor, Color(1, 1, 1, 1));
        // Size 24, offset (1, 1): x + 1, 600 - y - 24 + 1.
        EXPECT_EQ(d.mWorld.m[0][0], 24.0f);
        EXPECT_EQ(d.mWorld.m[1][1], 24.0f);
        EXPECT_EQ(d.mWorld.m[3][0], float(step.mAt.x + 1));
        EXPECT_EQ(d.mWorld.m[3][1], float(600 - step.mAt.y - 24 + 1));
        EXPECT_EQ(d.mStates.InternalGetRenderState(ZqRenderStateBlock::eRSBlendEnable), 1u);
        // An 800 x 600 screen in pixels.
        Matrix4 screen;
        MatrixOrthographicOffCenterLH(&screen, 0, 800, 0, 600, 0, 1);
        EXPECT_EQ(d.mProjection, screen);
    }
}

TEST_F(GLCursorDraw, DefaultTextureClampingAndCursorsNotDrawn)
{
    // A second cursor without a texture draws with the first one's; an undrawn one not at all.
    Ptr<Cursor> second = Cursor::CreateCursor();
    second->SetDraw(true);
    second->SetSize(10.0f);
    second->SetOffset(0.0f, 0.0f);
    second->SetColor(Color(1, 0, 0, 0.5f));
    second->SetPosition(CPoint(-50, 900));  // clamped to (0, 600)
    Ptr<Cursor> hidden = Cursor::CreateCursor();
    hidden->SetTexture(mhHand);
    mpCursor->SetPosition(CPoint(5000, -7));  // clamped to (800, 0)
    const std::vector<Drawn> drawn = Draw();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].mWorld.m[3][0], 801.0f);
    EXPECT_EQ(drawn[0].mWorld.m[3][1], 600.0f - 0.0f - 24.0f + 1.0f);
    EXPECT_EQ(drawn[1].mpTexture, &mArrow);
    EXPECT_EQ(drawn[1].mColor, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(drawn[1].mWorld.m[0][0], 10.0f);
    EXPECT_EQ(drawn[1].mWorld.m[3][0], 0.0f);
    EXPECT_EQ(drawn[1].mWorld.m[3][1], -10.0f);

    // Without any texture nothing is drawn, though rolling still happens.
    Agent* a = Hoverable("A", Vector3(0, 0, 5));
    mpCursor->SetTexture(Handle<ZqTexture>());
    second->SetDraw(false);
    mpCursor->SetPosition(kOnA);
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(mpCursor->GetRollOverAgent(), a);

    // With a forced aspect ratio the logical viewport is the screen.
    mpCursor->SetTexture(mhHand);
    RenderDevice::sbForceAspectRatio = true;
    RenderDevice::SetCurrentViewport(0, 0, 400, 300, 0.0f, 1.0f);
    mpCursor->SetPosition(CPoint(100, 100));
    const std::vector<Drawn> boxed = Draw();
    ASSERT_EQ(boxed.size(), 1u);
    EXPECT_EQ(boxed[0].mpTexture, &mHand);
    Matrix4 screen;
    MatrixOrthographicOffCenterLH(&screen, 0, 400, 0, 300, 0, 1);
    EXPECT_EQ(boxed[0].mProjection, screen);
    EXPECT_EQ(boxed[0].mWorld.m[3][1], 300.0f - 100.0f - 24.0f + 1.0f);
}

// The cursor is over A and moves onto B; A's roll-off function deletes B. B gets no roll-on and
// nothing reads it after it is gone (ASan would report it).
TEST_F(GLCursorDraw, ARollOffThatDeletesTheNextAgent)
{
    Hoverable("A", Vector3(0, 0, 5));
    Agent* b = Hoverable("B", Vector3(-2.5f, 0, 5));
    mpCursor->SetPosition(kOnA);
    Draw();
    EXPECT_EQ(Log(), "on A ");
    sDoomed = b;
    mpCursor->SetRolledOffCallback("OffAndDelete");
    mpCursor->SetPosition(kOnB);
    EXPECT_EQ(Draw().size(), 1u);
    EXPECT_EQ(Log(), "off A ");
    EXPECT_EQ(mpCursor->GetRollOverAgent(), nullptr);
    EXPECT_EQ(sDoomed, nullptr);
    // Nothing is under the cursor now.
    EXPECT_EQ(Draw().size(), 1u);
    EXPECT_EQ(Log(), "");
}

// The cursors on real pixels of the 800 x 600 screen (rows from the bottom): a cursor of size s
// at window pixel (x, y) with offset (ox, oy) covers x + ox .. x + ox + s and rows
// 600 - y - s + oy .. 600 - y + oy, worked by hand from the cursor's screen rule.
class GLCursorPixels : public GLCursorDraw {
protected:
    bool RealEffects() const override { return true; }
    static zqtest::Pixel ReadPixel(int x, int y)
    {
        uint8_t bytes[4] = {};
        zqgl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        zqgl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        return zqtest::Pixel{bytes[0], bytes[1], bytes[2], bytes[3]};
    }
};

TEST_F(GLCursorPixels, CursorsOnTheirRectangles)
{
    Ptr<Cursor> hand = Cursor::CreateCursor();
    hand->SetTexture(mhHand);
    hand->SetDraw(true);
    hand->SetSize(10.0f);
    hand->SetOffset(0.0f, 0.0f);
    hand->SetPosition(CPoint(300, 200));
    mpCursor->SetPosition(CPoint(100, 50));  // size 24, offset (1, 1)
    RenderDevice::mClearColor = Color(0, 0, 0, 0);
    RenderDevice::ClearAll();
    RenderDevice::DrawCursors();
    const zqtest::Pixel white{255, 255, 255, 255}, green{0, 255, 0, 255}, none{0, 0, 0, 0};
    struct Probe {
        int mX, mY;
        zqtest::Pixel mExpected;
    };
    const Probe probes[] = {
        {101, 527, white}, {124, 550, white}, {100, 527, none}, {125, 550, none}, {101, 526, none}, {124, 551, none},
        {300, 390, green}, {309, 399, green}, {299, 390, none}, {310, 399, none}, {300, 389, none}, {309, 400, none},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(zqtest::Near(ReadPixel(p.mX, p.mY), p.mExpected)) << "at " << p.mX << ", " << p.mY;
}

}  // namespace
