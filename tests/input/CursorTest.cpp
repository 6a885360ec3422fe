// Cursors over a real game window (GameWindow_Mac, whose system pointer is the shell's) with
// real Lua roll functions. The window here counts the pointer moves it is asked for and has an
// 800 x 600 client area.
#include "input/Cursor.h"
#include "input/GameWindow.h"
#include "input/MacInput.h"
#include "render/textures/ZqTexture.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Rollover.h"
#include "scripting/ScriptObject.h"

#include "scene/SceneTestHelpers.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

using zqtest::SceneTest;

// The agent that DeleteDoor frees. A test sets it before running a Lua function that calls
// DeleteDoor.
Agent* sDoomedAgent = nullptr;

// Registered as the Lua function DeleteDoor. A roll function can use it to detach and free an
// agent while the cursor is still handling that same agent.
int DeleteDoor(lua_State*)
{
    Ptr<Agent> agent = sDoomedAgent;
    agent->DetatchNode();
    Agent::FreeAgent(agent);
    return 0;
}

// Registered as the Lua function EndCursors. A roll function can use it to shut the whole cursor
// list down from inside a cursor's own HandleRollOn.
int EndCursors(lua_State*)
{
    Cursor::Shutdown();
    return 0;
}

// Records every point the cursor code asks the window to move the pointer to, then forwards the
// call. Tests can then count moves and check the last one.
class CountingWindow : public GameWindow_Mac {
public:
    CountingWindow() { ResizeClient(800, 600); }
    // Pushed before forwarding, so a move is counted even if the base window ignores it.
    void OnSetCursorPos(int pointer, CPoint point) override
    {
        mMoves.push_back(point);
        GameWindow_Mac::OnSetCursorPos(pointer, point);
    }
    std::vector<CPoint> mMoves;
};

class Cursors : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The previous global window is kept so TearDown can put it back after deleting this one.
        mpWindowBefore = GameWindow::smpGameWin;
        mpWindow = new CountingWindow();
        mhRolloverModule = NewSet("module_rollover.prop");
        mpScene = NewScene("room.scene");
        // The cursor list is built after the scene, so the default cursor exists in every test.
        Cursor::Initialize();
    }
    void TearDown() override
    {
        // The cursors are shut down before the window they move is deleted.
        Cursor::Shutdown();
        delete mpWindow;
        GameWindow::smpGameWin = mpWindowBefore;
        SceneTest::TearDown();
    }

    // A cursor set with a size and, optionally, a texture.
    Handle<PropertySet> CursorSet(const char* name, float size, const char* texture = nullptr)
    {
        // The texture handle is made from a newly allocated handle info holding only a name, so
        // nothing is loaded. Tests only compare the texture's name and lock count.
        Handle<PropertySet> set = NewSet(name);
        set->SetKeyValue<float>(Symbol(Cursor::kSizeKey), size);
        if (texture)
            set->SetKeyValue<Handle<ZqTexture>>(
                Symbol(Cursor::kTextureKey),
                Handle<ZqTexture>(HandleObjectInfo::Alloc(texture, Handle<ZqTexture>::GetClass(), nullptr)));
        return set;
    }
    // An agent with a rollover module showing `props` (none: an agent without the module).
    Agent* Hoverable(const char* name, Handle<PropertySet> props, bool module = true)
    {
        // Every agent still goes through Rollover::OnSetupAgent, even one made without the module.
        // That is how RollingOnAndOff checks that such an agent leaves the cursor alone.
        Agent* agent = module ? NewAgent(name, mpScene, {mhRolloverModule}) : NewAgent(name, mpScene);
        // An empty handle leaves the rollover props key unset on the agent.
        if (!props.IsEmpty())
            SceneSet(agent).SetKeyValue<Handle<PropertySet>>(Symbol(Rollover::kRolloverCursorPropsKey), props);
        Ptr<Agent> held = agent;
        Rollover::OnSetupAgent(held, mhRolloverModule);
        return agent;
    }
    void Run(const char* code)
    {
        if (luaL_dostring(State(), code) != 0)
            ADD_FAILURE() << lua_tostring(State(), -1);
        lua_settop(State(), 0);
    }
    double Number(const char* global)
    {
        lua_getglobal(State(), global);
        // lua_tonumber gives 0 for an unset or non-numeric global, so a counter never assigned
        // reads as 0.0.
        const double value = lua_tonumber(State(), -1);
        lua_pop(State(), 1);
        return value;
    }
    // Whether the Lua global holds the agent's table.
    bool IsAgentTable(const char* global, Agent* agent)
    {
        // Pushes the global and then the agent's script table. lua_rawequal skips metamethods, so
        // the result is true only when both are the very same table. Both values are popped.
        lua_State* L = State();
        lua_getglobal(L, global);
        Ptr<ScriptObject> object =
            ScriptManager::RetrieveScriptObject(agent, MetaClassDescription_Typed<Agent>::GetMetaClassDescription());
        object->PushTable(L, false);
        const bool same = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        return same;
    }

    GameWindow* mpWindowBefore = nullptr;
    CountingWindow* mpWindow = nullptr;
    Handle<PropertySet> mhRolloverModule;
    Scene* mpScene = nullptr;
};

TEST_F(Cursors, ListAndMissingCursors)
{
    // Calling Initialize a second time leaves one cursor, not two.
    Cursor::Initialize();
    ASSERT_EQ(Cursor::GetCursorCount(), 1);
    Cursor* first = Cursor::GetDefaultCursor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetIndex(), 0);
    EXPECT_EQ(first->GetSize(), 24.0f);
    EXPECT_FALSE(first->GetDraw());
    EXPECT_TRUE(first->GetEnabled());
    // A new cursor is appended after the default one, taking index 1.
    EXPECT_EQ(Cursor::CreateCursor()->GetIndex(), 1);

    first->SetPosition(CPoint(400, 150));
    EXPECT_EQ(Cursor::GetCursorPosition(0), CPoint(400, 150));
    const Vector2 relative = Cursor::GetCursorPositionRelative(0);
    // The window has no device yet: relative positions are zero.
    EXPECT_EQ(relative.x, 0.0f);
    // The list holds indices 0 and 1, so -1, 2 and 99 are all outside it.
    for (int index : {-1, 2, 99}) {
        EXPECT_EQ(Cursor::GetCursor(index), nullptr) << index;
        EXPECT_EQ(Cursor::GetCursorPosition(index), CPoint()) << index;
        EXPECT_EQ(Cursor::GetCursorPositionRelative(index).x, 0.0f) << index;
    }

    // A cursor held elsewhere outlives the list; the list is empty and has no default cursor.
    Ptr<Cursor> held = Cursor::GetCursor(1);
    Cursor::Shutdown();
    EXPECT_EQ(Cursor::GetCursorCount(), 0);
    EXPECT_EQ(Cursor::GetDefaultCursor(), nullptr);
    // Shutting the list down does not reset the index the held cursor keeps.
    EXPECT_EQ(held->GetIndex(), 1);
}

TEST_F(Cursors, MovesCallTheWindowOncePerChangeAndUpdateFollowsThePointer)
{
    Cursor* cursor = Cursor::GetDefaultCursor();
    // Four calls but three distinct points. Repeating (100, 200) asks the window for nothing, so
    // three moves are recorded, the last being (101, 201).
    cursor->SetPosition(CPoint(100, 200));
    cursor->SetPosition(CPoint(100, 200));
    cursor->SetPosition(CPoint(100, 201));
    cursor->SetPosition(CPoint(101, 201));
    ASSERT_EQ(mpWindow->mMoves.size(), 3u);
    EXPECT_EQ(mpWindow->mMoves[2], CPoint(101, 201));

    // The shell's pointer moves; the input step copies it into the cursor the pointer names.
    MacInput::SetCursorPosition(300.0f, 40.0f, true);
    Cursor::Update();
    EXPECT_EQ(cursor->GetPosition(), CPoint(300, 40));
    // A disabled cursor is skipped by Update and keeps (300, 40) when the pointer moves on to (10,
    // 20).
    cursor->SetEnabled(false);
    MacInput::SetCursorPosition(10.0f, 20.0f, true);
    Cursor::Update();
    EXPECT_EQ(cursor->GetPosition(), CPoint(300, 40));

    // Without a game window nothing moves but the cursor itself.
    GameWindow::smpGameWin = nullptr;
    cursor->SetPosition(CPoint(5, 5));
    Cursor::Update();
    GameWindow::smpGameWin = mpWindow;
    EXPECT_EQ(cursor->GetPosition(), CPoint(5, 5));
    // Still three: moving the cursor with no game window made no window call.
    EXPECT_EQ(mpWindow->mMoves.size(), 3u);
}

TEST_F(Cursors, ResetAppliesTheKeysAndASetWithoutTextureClearsIt)
{
    Cursor* cursor = Cursor::GetDefaultCursor();
    Handle<PropertySet> parent = NewSet("cursor_parent.prop");
    // The parent supplies the x offset and the colour. The child set supplies size and texture.
    parent->SetKeyValue<float>(Symbol(Cursor::kOffsetXKey), 3.0f);
    parent->SetKeyValue<Color>(Symbol(Cursor::kColorKey), Color(1.0f, 0.0f, 0.0f, 0.5f));
    Handle<PropertySet> full = CursorSet("full.prop", 32.0f, "arrow.d3dtx");
    full->AddParent(parent, false);
    cursor->SetProps(full);
    EXPECT_EQ(cursor->GetSize(), 32.0f);
    float x = 0.0f, y = 0.0f;
    cursor->GetOffset(x, y);
    EXPECT_EQ(x, 3.0f);  // from the parent
    // The default offset is (1, 1); no set has a y key, so 1 remains.
    EXPECT_EQ(y, 1.0f);  // missing: unchanged
    EXPECT_EQ(cursor->GetColor().a, 0.5f);
    EXPECT_EQ(cursor->GetTexture().GetObjectName(), String("arrow.d3dtx"));
    HandleObjectInfo* texture = cursor->GetTexture().GetHandleObjectInfo();
    // The cursor holds exactly one lock on the texture handle it took from the set.
    EXPECT_EQ(texture->mLockCount, 1);

    // The bare set lacks both colour and texture. The colour keeps alpha 0.5, but the texture is
    // cleared, so a missing texture key is not treated like other missing keys.
    cursor->SetProps(CursorSet("bare.prop", 16.0f));
    EXPECT_EQ(cursor->GetSize(), 16.0f);
    EXPECT_EQ(cursor->GetColor().a, 0.5f);
    EXPECT_TRUE(cursor->GetTexture().IsEmpty());

    // A set that cannot be had changes nothing.
    cursor->SetProps(Handle<PropertySet>("missing.prop"));
    EXPECT_EQ(cursor->GetSize(), 16.0f);
    // Releasing resources empties both the default and the current props handles.
    cursor->ReleaseResources();
    EXPECT_TRUE(cursor->GetDefaultProps().IsEmpty());
    EXPECT_TRUE(cursor->GetCurrentProps().IsEmpty());
}

TEST_F(Cursors, RollingOnAndOffSwapsTheRolloverSet)
{
    Cursor* cursor = Cursor::GetDefaultCursor();
    Handle<PropertySet> own = CursorSet("own.prop", 24.0f);
    Handle<PropertySet> hover = CursorSet("hover.prop", 48.0f, "hand.d3dtx");
    cursor->SetProps(own);
    Agent* door = Hoverable("door", hover);
    Agent* wall = Hoverable("wall", Handle<PropertySet>(), false);

    // Rolling onto door swaps in the hover set, giving size 48 and the hand texture. Rolling off
    // brings back the own set: size 24 and no texture.
    cursor->HandleRollOn(door);
    EXPECT_EQ(cursor->GetRollOverAgent(), door);
    EXPECT_EQ(cursor->GetSize(), 48.0f);
    EXPECT_EQ(cursor->GetTexture().GetObjectName(), String("hand.d3dtx"));
    cursor->HandleRollOff();
    EXPECT_EQ(cursor->GetRollOverAgent(), nullptr);
    EXPECT_EQ(cursor->GetSize(), 24.0f);
    EXPECT_TRUE(cursor->GetTexture().IsEmpty());

    // No rollover module: no remembered agent, the look stays.
    cursor->HandleRollOn(wall);
    EXPECT_EQ(cursor->GetRollOverAgent(), nullptr);
    EXPECT_EQ(cursor->GetSize(), 24.0f);

    // A new "Rollover Cursor Props" takes the lock from the old set.
    Handle<PropertySet> other = CursorSet("other.prop", 64.0f);
    EXPECT_EQ(hover.GetHandleObjectInfo()->mLockCount, 1);
    door->GetRuntimeProperties()->SetKeyValue<Handle<PropertySet>>(Symbol(Rollover::kRolloverCursorPropsKey), other);
    // The runtime change takes effect only once pending property changes are applied. The lock
    // then moves from hover to other.
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(hover.GetHandleObjectInfo()->mLockCount, 0);
    EXPECT_EQ(other.GetHandleObjectInfo()->mLockCount, 1);
    cursor->HandleRollOn(door);
    EXPECT_EQ(cursor->GetSize(), 64.0f);
    cursor->HandleRollOff();

    // A rollover whose set cannot be had: the cursor goes back to its own set without a reset.
    Agent* broken = Hoverable("broken", Handle<PropertySet>("absent.prop"));
    // Size is set by hand, so a 30 afterwards proves the own set was not reapplied.
    cursor->SetSize(30.0f);
    cursor->HandleRollOn(broken);
    EXPECT_EQ(cursor->GetRollOverAgent(), broken);
    EXPECT_EQ(cursor->GetCurrentProps().GetObjectName(), String("own.prop"));
    EXPECT_EQ(cursor->GetSize(), 30.0f);
}

TEST_F(Cursors, RollFunctionsGetTheAgentAndRunAgainAfterClearing)
{
    Run("ons = 0 offs = 0 "
        "function CursorOn(a) ons = ons + 1 lastOn = a end "
        "function CursorOff(a) offs = offs + 1 lastOff = a end");
    Cursor* cursor = Cursor::GetDefaultCursor();
    cursor->SetProps(CursorSet("own.prop", 24.0f));
    cursor->SetRolledOnCallback("CursorOn");
    Agent* door = Hoverable("door", CursorSet("hover.prop", 48.0f));

    cursor->HandleRollOn(door);
    EXPECT_EQ(Number("ons"), 1.0);
    EXPECT_TRUE(IsAgentTable("lastOn", door));
    EXPECT_EQ(cursor->GetSize(), 24.0f);  // the function replaces the swap
    EXPECT_EQ(cursor->GetRollOverAgent(), door);

    // Without a roll-off function, rolling off restores the cursor's own set.
    cursor->SetSize(10.0f);
    cursor->HandleRollOff();
    EXPECT_EQ(cursor->GetSize(), 24.0f);
    EXPECT_EQ(Number("offs"), 0.0);

    cursor->SetRolledOffCallback("CursorOff");
    cursor->HandleRollOn(door);
    // Clearing forgets the agent without calling the roll-off function.
    Cursor::ClearAllRollOverAgents();
    EXPECT_EQ(cursor->GetRollOverAgent(), nullptr);
    cursor->HandleRollOff();  // nothing to roll off: no call
    EXPECT_EQ(Number("offs"), 0.0);
    cursor->HandleRollOn(door);
    // Three roll-on calls: the first one, the one before clearing, and this one. Clearing allows
    // the function to run again for the same agent.
    EXPECT_EQ(Number("ons"), 3.0);
    cursor->HandleRollOff();
    EXPECT_EQ(Number("offs"), 1.0);
    EXPECT_TRUE(IsAgentTable("lastOff", door));

    // Releasing the callbacks empties both function names on the cursor.
    Cursor::ReleaseCursorCallbacks();
    EXPECT_TRUE(cursor->GetRolledOnCallback().empty());
    EXPECT_TRUE(cursor->GetRolledOffCallback().empty());
}

TEST_F(Cursors, ARollFunctionThatDeletesTheAgentOrShutsTheCursorsDown)
{
    Agent* door = Hoverable("door", CursorSet("hover.prop", 48.0f));
    sDoomedAgent = door;
    lua_register(State(), "DeleteDoor", &DeleteDoor);
    lua_register(State(), "EndCursors", &EndCursors);
    Run("function CursorOn(a) DeleteDoor() end function CursorOnEnd(a) EndCursors() end");
    Cursor* cursor = Cursor::GetDefaultCursor();
    cursor->SetRolledOnCallback("CursorOn");
    // The same function serves as roll-off, so any roll-off on door would also try to delete it.
    cursor->SetRolledOffCallback("CursorOn");
    cursor->HandleRollOn(door);
    // The roll-on function freed door, so the cursor does not keep it as its rolled-over agent.
    EXPECT_EQ(cursor->GetRollOverAgent(), nullptr);
    // With no remembered agent, rolling off makes no call, so DeleteDoor does not run a second
    // time.
    cursor->HandleRollOff();

    Agent* gate = Hoverable("gate", CursorSet("gate.prop", 40.0f));
    cursor->SetRolledOnCallback("CursorOnEnd");
    // Every cursor is asked to roll onto gate. Its roll-on function shuts the whole list down from
    // inside a roll-on, and afterwards the list is empty.
    for (Ptr<Cursor>& each : Cursor::GetCursors())
        each->HandleRollOn(gate);
    EXPECT_EQ(Cursor::GetCursorCount(), 0);
}

}  // namespace
