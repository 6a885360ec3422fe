// The small collections from Lua over the scene fixture and an engine record with live preferences:
// Idle (slot defaults fetched and changed in place, and a held object whose preference value went
// away), Platform (the global data store in a temporary XDG_CONFIG_HOME, the achievements asked
// inside and outside a script thread), Acting (actors mapped to agents, a mood's group idle set on
// the style guides of tools/fixtures/make_acting_fixtures.py), Engine (the cache flushed across
// restarts, the frame number, the agent set-up callbacks) and Debug.

#include "scene/SceneTestHelpers.h"

#include "Platforms/Linux/Platform_Linux.h"
#include "acting/ActingPaletteClass.h"
#include "acting/IdleSlotDefaults.h"
#include "acting/StyleGuide.h"
#include "core/debug/Metrics.h"
#include "dlg/ActorAgentMapper.h"
#include "scripting/ScriptHostTestHelpers.h"
#include "support/MemoryFileSysScope.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Fixture for the engine-function tests. It is a scene test with an engine record whose live
// preferences the tests fill. UsePlatform can also swap a Linux platform into
// Platform::smInstance, and TearDown swaps it back.
class LuaEngineFunctions : public zqtest::SceneTest {
protected:
    void TearDown() override
    {
        if (mpPlatform) {
            // The previous instance goes back before the delete, so smInstance never points at the
            // freed platform.
            Platform::smInstance = mpBeforePlatform;
            delete mpPlatform;
            std::filesystem::remove_all(mConfig);
            // The saved value is an empty string both when the variable was unset and when it was
            // empty, so both cases end unset.
            if (mOldConfig.empty())
                unsetenv("XDG_CONFIG_HOME");
            else
                setenv("XDG_CONFIG_HOME", mOldConfig.c_str(), 1);
        }
        SceneTest::TearDown();
        // The record does not free its live preferences' values.
        Preferences().ClearKeys(false);
    }
    // Runs code in the fixture's Lua state and returns the results as text joined by commas, for
    // example "true,true" for two results.
    std::string Lua(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    static PropertySet& Preferences() { return zqtest::EngineRecord::LivePreferences(); }
    // The platform of this program, keeping its global data in a fresh folder.
    void UsePlatform()
    {
        // mkdtemp fills in the six X characters in place, so the array must be writable. It
        // returns null on failure, and then the assert leaves before any environment change.
        char folder[] = "/tmp/zqglobalXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mConfig = folder;
        // The old value is copied into a string before setenv runs, because setenv may invalidate
        // the pointer getenv returned.
        const char* old = getenv("XDG_CONFIG_HOME");
        mOldConfig = old ? old : "";
        setenv("XDG_CONFIG_HOME", folder, 1);
        mpPlatform = new Platform_Linux();
        // The previous instance is kept so TearDown can put it back. TearDown does this only when
        // mpPlatform is non-null, which marks that UsePlatform ran.
        mpBeforePlatform = Platform::smInstance;
        Platform::smInstance = mpPlatform;
    }

    zqtest::EngineRecord mEngine;  // made before the fixture's file system
    Platform* mpPlatform = nullptr;
    Platform* mpBeforePlatform = nullptr;
    std::string mConfig;
    std::string mOldConfig;
};

// A preference key holds slot defaults, and Lua fetches them by name. Each setter must change the
// stored value in place, which the checks see through the pointer taken before any Lua call.
TEST_F(LuaEngineFunctions, IdleSlotDefaultsChangedInPlace)
{
    const Symbol slot3("Idle Defaults: Idle Slot 3");
    Preferences().SetKeyValue(slot3, IdleSlotDefaults());
    const IdleSlotDefaults* value = Preferences().GetKeyValue<IdleSlotDefaults>(slot3, true);
    ASSERT_NE(value, nullptr);
    // The second name differs only in letter case, yet rawequal finds the very same script object.
    Lua("slot = IdleGetSlotDefaults('Idle Defaults: Idle Slot 3') same = IdleGetSlotDefaults('idle defaults: idle "
        "slot 3')");
    EXPECT_EQ(Lua("return IsScriptObject(slot), rawequal(slot, same)"), "true,true");

    // Each row runs one call and lists the whole expected state afterwards, so an ignored call
    // shows as an unchanged row. In the first row, 7.9 lands as 7 in the int priority. 'OUT' in
    // capitals still sets the out style, to 3 for 'Linear'. The unknown style 'sudden' and the
    // unknown direction 'sideways' leave everything alone. 'Transition' sets the shared time. A
    // nil slot does nothing, and a missing priority sets 0.
    const struct {
        const char* code;
        int inStyle, outStyle, priority;
        float transitionTime;
        const char* name;
    } rows[] = {
        {"IdleSetSlotDefaultsBasePriority(same, 7.9)", 4, 4, 7, 0.25f, ""},
        {"IdleSetSlotDefaultsFriendlyName(slot, 'Hands')", 4, 4, 7, 0.25f, "Hands"},
        {"IdleSetSlotDefaultsTransitionStyle(slot, 'OUT', 'Linear')", 4, 3, 7, 0.25f, "Hands"},
        {"IdleSetSlotDefaultsTransitionStyle(slot, 'in', 'Immediate')", 2, 3, 7, 0.25f, "Hands"},
        {"IdleSetSlotDefaultsTransitionStyle(slot, 'in', 'sudden')", 2, 3, 7, 0.25f, "Hands"},
        {"IdleSetSlotDefaultsTransitionStyle(slot, 'sideways', 'ease')", 2, 3, 7, 0.25f, "Hands"},
        {"IdleSetSlotDefaultsTransitionTime(slot, 'Transition', 1.5)", 2, 3, 7, 1.5f, "Hands"},
        {"IdleSetSlotDefaultsTransitionTime(slot, 'sideways', 9)", 2, 3, 7, 1.5f, "Hands"},
        {"IdleSetSlotDefaultsBasePriority(nil, 1) IdleSetSlotDefaultsBasePriority(slot)", 2, 3, 0, 1.5f, "Hands"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Lua(row.code), "");
        EXPECT_EQ(value->mTransitionInDefault.mTransitionStyle, row.inStyle);
        EXPECT_EQ(value->mTransitionOutDefault.mTransitionStyle, row.outStyle);
        EXPECT_EQ(value->mBasePriority, row.priority);
        EXPECT_EQ(value->mTransitionDefault.mTransitionTime, row.transitionTime);
        EXPECT_EQ(value->mSlotFriendlyName, Symbol(row.name));
    }

    // The console is emptied so Lines() holds only the failed lookup's message.
    Clear();
    EXPECT_EQ(Lua("return IdleGetSlotDefaults('Idle Defaults: Idle Slot 11')"), "nil");
    EXPECT_EQ(Lines(), std::vector<std::string>{"Unable to find idle slot defaults with name \"Idle Defaults: Idle "
                                                "Slot 11\""});
}

// A script object held across the removal and re-adding of its preference key must never write to
// the freed value.
TEST_F(LuaEngineFunctions, AHeldSlotObjectNeverReachesAValueThatWentAway)
{
    const Symbol slot("Idle Defaults: Background Slot");
    Preferences().SetKeyValue(slot, IdleSlotDefaults());
    Lua("held = IdleGetSlotDefaults('Idle Defaults: Background Slot')");

    // Removed: the held object changes nothing (the sanitizers watch the freed value).
    Preferences().RemoveKey(slot);
    EXPECT_EQ(Lua("IdleSetSlotDefaultsBasePriority(held, 5) IdleSetSlotDefaultsTransitionTime(held, 'in', 2) "
                  "return IsScriptObject(held)"),
              "true");

    // Put back: the held object reaches the value the key holds now.
    IdleSlotDefaults replacement;
    replacement.mBasePriority = 40;
    // The held object looks up its value by key, so it reaches the replacement: priority 40
    // becomes 6.
    Preferences().SetKeyValue(slot, replacement);
    EXPECT_EQ(Lua("IdleSetSlotDefaultsBasePriority(held, 6)"), "");
    EXPECT_EQ(Preferences().GetKeyValue<IdleSlotDefaults>(slot, true)->mBasePriority, 6);
}

TEST_F(LuaEngineFunctions, GlobalDataAndTheAchievementsAnswerWithoutWaiting)
{
    // The platform must be in place first, so the global data is written into the temporary
    // folder.
    UsePlatform();
    // Strings and numbers are stored as text and answer true. A boolean, a table and nil answer
    // false, and the stored value stays the "0.1" of the row before.
    const struct {
        const char* value;
        const char* result;
        const char* stored;
    } rows[] = {
        {"'text'", "true", "text"}, {"5", "true", "5"},     {"0.1", "true", "0.1"},
        {"true", "false", "0.1"},   {"{}", "false", "0.1"}, {"nil", "false", "0.1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(Lua(std::string("return PlatformGlobalData_Set('game', 'key', ") + row.value + ")"), row.result);
        EXPECT_EQ(Lua("return PlatformGlobalData_Get('game', 'key')"), row.stored);
    }
    EXPECT_EQ(Lua("return PlatformGlobalData_Get('game', 'other')"), "");
    EXPECT_EQ(Lua("return PlatformIsUserSpaceAvailable(), type(IsRunningFromPack())"), "true,boolean");

    // Outside any thread, and inside one: nil at once.
    EXPECT_EQ(Lua("return select('#', PlatformGetAchievements()), PlatformGetAchievements()"), "1,nil");
    EXPECT_EQ(Lua("PlatformRequestSignIn(true) PlatformOpenAchivementUI() return 1"), "1");
    // Inside a script thread the calls also return nil at once. The check that follows sees done
    // already true, with "1 nil" recorded.
    Lua("done = false ThreadStart(function() local n = select('#', PlatformGetAchievements()) "
        "got = tostring(n) .. ' ' .. tostring(PlatformGetAchievements()) "
        "PlatformRequestSignIn(false) PlatformOpenAchivementUI() done = true end)");
    EXPECT_EQ(Lua("return done, got"), "true,1 nil");
}

TEST_F(LuaEngineFunctions, ActorsAndMoodIdles)
{
    AddFile("actors.aam", zqtest::MemoryFileSysScope::ReadFixture("dlg/actors.aam"));
    // The actor mapper takes the name of its file from this preference key.
    Preferences().SetKeyValue(Symbol(ActorAgentMapper::msActorAgentPropKey), String("actors.aam"));
    // An unknown actor gives an empty result, and AgentToActor hands its two arguments back.
    EXPECT_EQ(Lua("return ActorToAgent('Guard'), ActorToAgent('nobody'), AgentToActor(1, 'x')"), "guard_agent,,1,x");

    AddFile("moods.style", zqtest::MemoryFileSysScope::ReadFixture("acting/moods.style"));
    AddFile("calm.anm", "an animation");
    AddFile("calm.chore", "a chore");
    Handle<StyleGuide> guide("moods.style");
    ASSERT_NE(guide.ObjectPointer(), nullptr);
    // An empty group name stands for the class's default group.
    auto idleOf = [&](const char* paletteClass, const char* group) {
        Ptr<ActingPaletteClass> found = guide->FindPaletteClass(paletteClass);
        Ptr<ActingPaletteGroup> inClass = *group ? found->FindActingPaletteGroup(group)
                                                 : Ptr<ActingPaletteGroup>(found->GetDefaultActingPaletteGroup());
        return std::string(inClass->mIdle.GetName().c_str());
    };
    // The two true rows name the guide with and without ".style". In every false row, Sad's
    // default group keeps sad_idle.anm.
    const struct {
        const char* arguments;
        const char* result;
        const char* paletteClass;
        const char* group;
        const char* idle;  // the group's idle after the call
    } rows[] = {
        {"'moods', 'Happy', 'Seated', 'calm.anm'", "true", "Happy", "Seated", "calm.anm"},
        {"'moods.style', 'Happy', '', 'calm.chore'", "true", "Happy", "Default", "calm.chore"},
        {"'moods', 'Sad', 'Seated', 'calm.anm'", "false", "Sad", "", "sad_idle.anm"},
        {"'moods', 'Joy', '', 'calm.anm'", "false", "Sad", "", "sad_idle.anm"},
        {"'moods', 'Sad', '', 'missing.anm'", "false", "Sad", "", "sad_idle.anm"},
        {"'nothing', 'Sad', '', 'calm.anm'", "false", "Sad", "", "sad_idle.anm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        // The console is cleared for each row, so the warning check sees only this call's lines.
        Clear();
        EXPECT_EQ(Lua(std::string("return StyleGuideSetMoodGroupIdle(") + row.arguments + ")"), row.result);
        EXPECT_EQ(idleOf(row.paletteClass, row.group), row.idle);
        // The warning line is expected exactly when the call answers false.
        const bool warned = !Lines().empty() && Lines().back() == "Warning, error in StyleGuideSetMoodIdle";
        EXPECT_EQ(warned, std::string(row.result) == "false");
    }
}

TEST_F(LuaEngineFunctions, EngineCacheFrameAndSetupCallbacks)
{
    // Two restarts first, so the functions below must still be registered after repeated shutdowns
    // and initializations.
    for (int restart = 0; restart < 2; ++restart) {
        ScriptManager::Shutdown();
        ScriptManager::Initialize();
    }
    // EngineFlushCache returns its arguments unchanged.
    EXPECT_EQ(Lua("return EngineFlushCache(1, 2)"), "1,2");
    Metrics::mFrameNum = 42;
    EXPECT_EQ(Lua("return EngineGetFrameNumber()"), "42");

    Scene* scene = NewScene("stage.scene");
    // "Before" is set up before any callback exists, so it never appears in seen.
    NewAgent("Before", scene);
    Agent::SetupNewAgents();
    Clear();
    Lua("seen = '' EngineAddOnAgentSetupCallback(function(agent) seen = seen .. AgentGetName(agent) .. ' ' end)");
    // Calls without a function register nothing, and each writes one console line.
    Lua("EngineAddOnAgentSetupCallback() EngineAddOnAgentSetupCallback('seen')");
    EXPECT_EQ(Lines().size(), 2u);  // one line for each call without a function
    NewAgent("First", scene);
    NewAgent("Second", scene);
    Agent::SetupNewAgents();
    EXPECT_EQ(Lua("return seen"), "First Second ");

    // A restart drops the registered callbacks, so "Third" is set up without reaching the script.
    ScriptManager::Shutdown();
    ScriptManager::Initialize();
    EXPECT_EQ(ScriptManager::sOnAgentCreateFuncId.mSize, 0);
    Lua("seen = ''");
    NewAgent("Third", scene);
    Agent::SetupNewAgents();
    EXPECT_EQ(Lua("return seen"), "");
}

TEST_F(LuaEngineFunctions, DebugHooksDoNothing)
{
    Clear();
    // The debug hooks return their arguments and, as the final check shows, write no console line.
    EXPECT_EQ(Lua("return BreakIntoDebugger(true), ValidateMemory(1, 'a')"), "true,1,a");
    EXPECT_EQ(Lua("DisableStats(true) Trace('x', true) Trace({}, true) TrackZqObject(nil) return 1"), "1");
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
