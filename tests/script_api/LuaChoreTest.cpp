// ChorePlay and ChorePlayAndWait from Lua: the controller a play leaves (named after the chore,
// at the priority given or 100, the chore's length, playing once, carrying its chore instance),
// the remap pairs, a chore that cannot be had (nil; no wait), and a thread that sleeps until the
// chore's play ends.

#include "animation/AnimOrChore.h"
#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "playback/PlaybackController.h"
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptCacheTestHelpers.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include <vector>

namespace {

// The playback folder's answers to the host (the controller class, threads waiting on a controller)
// are the ones the program's start-up installed.
class LuaChoreTest : public zqtest::ScriptCacheTest {
protected:
    void SetUp() override
    {
        ScriptCacheTest::SetUp();
        Chore* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->mName = "walk.chore";
        chore->mLength = 0.5f;
        chore->AddAgent(new ChoreAgent())->mAgentName = "Nobody";
        mpCache->AddCachedObject<Chore>("walk.chore", chore);
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        Chore::SetAgentRemap(nullptr);
        std::vector<PlaybackController*> all;
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            all.push_back(controller);
        for (PlaybackController* controller : all)
            delete controller;
        ScriptCacheTest::TearDown();
    }
    static PlaybackController* Newest() { return PlaybackController::msPlaybackControllerList.mpTail; }
    static void Frame(float step)
    {
        PlaybackController::UpdatePlaybackControllers(step, step);
        ChoreInst::UpdateChoreInstances();
    }
};

TEST_F(LuaChoreTest, PlayLeavesAControllerCarryingTheChore)
{
    const struct {
        const char* call;
        int priority;
    } cases[] = {{"c = ChorePlay('walk.chore')", 100},
                 {"c = ChorePlay('walk.chore', 7)", 7},
                 {"c = ChorePlay('walk.chore', 3, 'Nobody', 'Hero', 'odd')", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        zqtest::RunLua(State(), c.call);
        zqtest::RunLua(State(), "ok = type(c) == 'table'");
        lua_getglobal(State(), "ok");
        EXPECT_TRUE(lua_toboolean(State(), -1));
        lua_pop(State(), 1);
        PlaybackController* controller = Newest();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->mName, Symbol("walk.chore"));
        EXPECT_EQ(controller->GetPriority(), c.priority);
        EXPECT_FLOAT_EQ(controller->GetLength(), 0.5f);
        EXPECT_FALSE(controller->TestFlag(PlaybackController::ePlaybackLooping));
        EXPECT_NE(ChoreInst::FindOn(controller), nullptr);
    }
    // Four arguments and more remap the pairs: the missing agent is named as remapped.
    EXPECT_TRUE(mLines.Saw("Remapping chore agent \"Nobody\" to world agent \"Hero\""));
    EXPECT_TRUE(mLines.Saw("walk.chore: Chore agent \"Hero\" could not be found in the world."));

    const int before = PlaybackController::msPlaybackControllerList.size();
    zqtest::RunLua(State(), "missing = ChorePlay('none.chore') == nil");
    lua_getglobal(State(), "missing");
    EXPECT_TRUE(lua_toboolean(State(), -1));
    lua_pop(State(), 1);
    EXPECT_EQ(PlaybackController::msPlaybackControllerList.size(), before);
}

// A priority outside the integers, or not a number, is no undefined cast: it counts as the
// lowest priority, as the lowest integer itself does; the Chore functions write no line of it.
TEST_F(LuaChoreTest, APriorityOutsideTheIntegersCountsAsTheLowest)
{
    for (const char* call :
         {"ChorePlay('walk.chore', 1e30)", "ChorePlay('walk.chore', 3e9)", "ChorePlay('walk.chore', 0/0)",
          "ChorePlay('walk.chore', -1/0)", "ChorePlayAndWait('walk.chore', 2^31)", "ChorePlay('walk.chore', -2^31)"}) {
        SCOPED_TRACE(call);
        mLines.mLines.clear();
        ScriptManager::Execute(call);
        PlaybackController* controller = Newest();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetPriority(), INT32_MIN);
        EXPECT_FALSE(mLines.Saw("outside the integers"));
    }
}

TEST_F(LuaChoreTest, PlayAndWaitSleepsUntilThePlayEnds)
{
    zqtest::RunLua(State(), "log = ''");
    ScriptManager::Execute("log = log .. 'a' ChorePlayAndWait('walk.chore', 9) log = log .. 'b'");
    ScriptObject* thread = ScriptObject::msThreadList.mpTail;
    ASSERT_NE(thread, nullptr);
    PlaybackController* controller = Newest();
    EXPECT_EQ(thread->mpWaitController, controller);
    for (int i = 0; i < 4; ++i)
        Frame(0.3f);
    zqtest::RunLua(State(), "done = log");
    lua_getglobal(State(), "done");
    EXPECT_STREQ(lua_tostring(State(), -1), "ab");
    lua_pop(State(), 1);

    // A chore that cannot be had: no wait.
    ScriptManager::Execute("log = 'x' ChorePlayAndWait('none.chore') log = log .. 'y'");
    zqtest::RunLua(State(), "done = log");
    lua_getglobal(State(), "done");
    EXPECT_STREQ(lua_tostring(State(), -1), "xy");
    lua_pop(State(), 1);
}

// The bridge's rows for the reference: a table of an animation's or a chore's record written into
// a key of that class names that resource; the key's value comes back as the table of its record.
TEST_F(LuaChoreTest, AnimOrChoreKeysTakeAndGiveRecordTables)
{
    lua_State* L = State();
    auto* animation = static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
    mpCache->AddCachedObject<Animation>("idle.anm", animation);
    PropertySet keys;
    Ptr<PropertySet> set(&keys);
    const Symbol key("Idle");
    set->SetKeyValue(key, AnimOrChore());

    const struct {
        HandleBase handle;
        const MetaClassDescription* cls;
        const char* name;
    } cases[] = {
        {Handle<Animation>(String("idle.anm")),
         MetaClassDescription_Typed<Handle<Animation>>::GetMetaClassDescription(), "idle.anm"},
        {Handle<Chore>(String("walk.chore")), MetaClassDescription_Typed<Handle<Chore>>::GetMetaClassDescription(),
         "walk.chore"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptManager::PushObject(L, const_cast<HandleBase*>(&c.handle), c.cls);
        ScriptManager::SetPropertyValue(L, set, key, lua_gettop(L));
        lua_settop(L, 0);
        AnimOrChore* value = set->GetKeyValue<AnimOrChore>(key, false);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetName(), String(c.name));

        ScriptManager::PushPropertyValue(L, set, key, true);
        Ptr<ScriptObject> pushed = ScriptManager::GetScriptObject(L, -1, false);
        ASSERT_TRUE(pushed);
        EXPECT_EQ(pushed->mpObject, c.handle.GetHandleObjectInfo());
        lua_settop(L, 0);
    }
    set->ClearKeys(true);
}

}  // namespace
