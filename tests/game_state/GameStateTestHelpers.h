#pragma once
// The fixture of the scene activation tests: the scene tests' fixture (a running Lua state, a
// fresh object cache, a recorded console, an in-memory "data/" folder holding the scene fixtures
// of tools/fixtures/make_scene_fixtures.py) with the save manager answering for runtime sets. The
// services record what scenes ask of the subsystems not built yet, in order.

#include "engine/EngineLanguageServices.h"
#include "game_state/SaveLoadManager.h"
#include "scene/SceneServices.h"
#include "scene/SceneTestHelpers.h"
#include "scripting/ScriptObject.h"
#include "support/ServiceScope.h"

#include <functional>

#include "lauxlib.h"
#include "lua.h"

namespace zqtest {

// Records, in order, what scenes ask of the subsystems not built yet (the save manager's runtime
// sets are the real ones, installed by the program). A test may look at the scenes when the
// subtitles are reset, which follows an opened scene's activation.
class RecordingSceneServices : public SceneSpeechServices,
                               public SceneActingServices,
                               public SceneDialogServices,
                               public SceneDlgServices,
                               public EngineDialogServices,
                               public SceneWalkingServices {
public:
    void SubtitleResetActiveSequenceDescriptions() override
    {
        Note("SubtitleResetActiveSequenceDescriptions");
        if (mOnSubtitleReset)
            mOnSubtitleReset();
    }
    void ActingPaletteClassDeleteAllPaletteClassStatus() override
    {
        Note("ActingPaletteClassDeleteAllPaletteClassStatus");
    }
    bool Dialog20Enabled() override { return mbDialog20; }
    void DialogUIShutDown() override { Note("DialogUIShutDown"); }
    void DialogManagerDeleteAll() override { Note("DialogManagerDeleteAll"); }
    void DlgManagerOnChangeScenes() override { Note("DlgManagerOnChangeScenes"); }
    void PhysicsStopAllMovingAgents(bool complete) override
    {
        Note(std::string("PhysicsStopAllMovingAgents ") + (complete ? "true" : "false"));
    }

    void Note(const std::string& call) { mCalls.push_back(call); }
    std::vector<std::string> mCalls;
    bool mbDialog20 = false;
    std::function<void()> mOnSubtitleReset;
};

class SceneActivationTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char* name : {"life_room.scene", "life_hall.scene", "chain_a.scene", "chain_b.scene",
                                 "chain_c.scene", "twin_main.scene", "twin_left.scene", "twin_right.scene",
                                 "cycle_self.scene", "cycle_a.scene", "cycle_b.scene", "missing_ref.scene"})
            AddSceneFixture(name);
    }
    void TearDown() override { SceneTest::TearDown(); }

    static Scene* Load(const char* name) { return Handle<Scene>(name).ObjectPointer(); }
    static HandleObjectInfo* Record(const char* name) { return Handle<Scene>(name).GetHandleObjectInfo(); }
    static std::vector<std::string> ActiveNames()
    {
        std::vector<std::string> names;
        for (Scene* scene : Scene::msActiveSceneList)
            names.push_back(scene->mName.c_str());
        return names;
    }
    void Lua(const char* code) { ASSERT_EQ(luaL_dostring(State(), code), 0) << lua_tostring(State(), -1); }
    // The texts of the Lua global array `calls`.
    std::vector<std::string> Calls()
    {
        lua_State* L = State();
        std::vector<std::string> calls;
        lua_getglobal(L, "calls");
        for (int i = 1; lua_istable(L, -1); ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            calls.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return calls;
    }
    // Whether the Lua global `name` is the script table of the scene.
    bool IsSceneTable(const char* name, const char* scene)
    {
        lua_State* L = State();
        Ptr<ScriptObject> object = ScriptManager::RetrieveScriptObject(Record(scene));
        if (!object)
            return false;
        lua_getglobal(L, name);
        object->PushTable(L, false);
        const bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        return same;
    }
    // Lines of the console holding `text`.
    int CountLines(const std::string& text) const { return int(mEntries.With(text).size()); }

    RecordingSceneServices mServices;
    ServiceScope<SceneSpeechServices> mSpeechScope{&mServices};
    ServiceScope<SceneActingServices> mActingScope{&mServices};
    ServiceScope<SceneDialogServices> mDialogScope{&mServices};
    ServiceScope<SceneDlgServices> mDlgScope{&mServices};
    ServiceScope<EngineDialogServices> mDialogSwitchScope{&mServices};
    ServiceScope<SceneWalkingServices> mWalkingScope{&mServices};
};

}  // namespace zqtest
