// The Scene functions on the fixture's active room and on scene files of tests/data/scene/ (made
// by tools/fixtures/make_scene_fixtures.py): requests for the next scene update, entries and their
// start values, the questions about active scenes, selectables and cameras, camera-change
// callbacks, and a new scene file written and read back.

#include "script_api/AgentSceneTestHelpers.h"

#include "walking/WalkBoxes.h"

#include "lauxlib.h"
#include "lua.h"

#include <cstdio>

namespace {

// Runs scripts against the AgentSceneTest fixture's room scene (mpRoom). The two helpers read back
// what scripts cannot print as text: the resource name of a returned scene, and the scene requests
// queued for the next update.
class LuaSceneFunctionsTest : public zqtest::AgentSceneTest {
protected:
    void TearDown() override
    {
        // The base fixture is torn down first, so the agent modules are still up during its
        // teardown and are shut down only afterwards.
        AgentSceneTest::TearDown();
        ShutdownAgentModules();
    }
    // The resource name of what the code returns.
    std::string SetNameOf(const std::string& code)
    {
        lua_State* L = State();
        // The stack top is saved, and any result is popped back to it, so repeated calls leave the
        // shared state as it was.
        const int top = lua_gettop(L);
        std::string name = "(failed)";
        // The chunk is asked for exactly one result, which then sits at index -1. A load or run
        // error leaves the name "(failed)".
        if (luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0)
            name = ScriptManager::GetResourceHandle(L, -1).GetObjectName().c_str();
        lua_settop(L, top);
        return name;
    }
    static std::vector<std::string> Requests()
    {
        // Additions come first as "scene|entry", then removals as "remove scene". A single vector
        // comparison therefore checks both lists and their order.
        std::vector<std::string> requests;
        for (int i = 0; i < Scene::mAddedSceneInfo.mSize; ++i)
            requests.push_back(std::string(Scene::mAddedSceneInfo[i].mSceneName.c_str()) + "|" +
                               Scene::mAddedSceneInfo[i].mEntryPoint.c_str());
        for (int i = 0; i < Scene::mRemoveScenes.mSize; ++i)
            requests.push_back(std::string("remove ") + Scene::mRemoveScenes[i].c_str());
        return requests;
    }
};

TEST_F(LuaSceneFunctionsTest, RequestsWaitForTheNextSceneUpdate)
{
    Run("SceneAdd('Office') SceneAdd('Hall', 'Enter') SceneAdd('Attic', 'Go', 'up') SceneAdd('Cellar', 'Go(1)') "
        "SceneAdd('Office', 'Again') SceneAdd('Yard', {}) SceneRemove('Office.prop')");
    // Traced: ".scene" is appended, a bare entry name gains "()", and a third argument is quoted
    // into the call. The second 'Office' request is dropped because that scene is already queued.
    // A table entry gives an empty entry. The removal's ".prop" becomes ".scene".
    EXPECT_EQ(Requests(), (std::vector<std::string>{"Office.scene|", "Hall.scene|Enter()", "Attic.scene|Go(\"up\")",
                                                    "Cellar.scene|Go(1)", "Yard.scene|", "remove Office.scene"}));

    // At once, keeping their arguments: the bottom scene, and every scene shut down.
    EXPECT_EQ(Run("local a, b, s = SceneGetBottomScene(7, 'x') return a, b, SceneIsActive(s)"), "7,x,true");
    // SceneRemoveAll returns its own arguments untouched and deactivates the room at once, not on
    // the next update.
    EXPECT_EQ(Run("return SceneRemoveAll(1, 'two')"), "1,two");
    EXPECT_FALSE(mpRoom->IsActive());
    // With no active scene left there is no bottom scene, and the name list is empty.
    EXPECT_EQ(Run("return SceneGetBottomScene(), SceneIsActive('room.scene'), #SceneGetActiveSceneNames()"),
              "nil,false,0");
}

TEST_F(LuaSceneFunctionsTest, QuestionsAboutActiveScenes)
{
    Scene* hall = MakeScene("hall.scene", {{"Rug", mProp}});
    // Hall joins the room as a second active scene. Hiding the room then shows whether the hidden
    // filter changes the list.
    hall->Initialize();
    Run("SceneHide('room.scene', true)");
    EXPECT_EQ(Run("local a, b = SceneGetActiveSceneNames(), SceneGetActiveSceneNames(true) "
                  "return a[1], a[2], b[1], b[2], AgentGetName(SceneGetSceneAgent(SceneGetBottomScene())), "
                  "SceneIsHidden('room.scene'), SceneIsHidden('hall.scene'), SceneIsHidden('nowhere.scene'), "
                  "SceneIsActive('hall'), SceneIsActive('nowhere'), SceneFind('nowhere'), "
                  "SceneIsActive(SceneFind('hall.scene')), SceneIsActive(AgentGetScene('Rug'))"),
              "room.scene,hall.scene,room.scene,hall.scene,hall.scene,true,false,nil,true,false,nil,true,true");

    // Agents by entry order, names in text order (one result each in the host's text mode).
    Run("AgentInsert('Cam', 'Table')");
    EXPECT_EQ(Run("local t, out = SceneGetAgents('room.scene'), {} "
                  "for i, a in ipairs(t) do out[i] = AgentGetName(a) end return table.concat(out, ' ')"),
              "room.scene Cam Table Chair Lamp");
    // The names are sorted by byte value, so the capitalised agent names come before "room.scene".
    EXPECT_EQ(Run("return table.concat(SceneGetAgentNames('room.scene'), ' ')"), "Cam Chair Lamp Table room.scene");
    // The flag is static, so it is reset right after the call to keep later scripts getting
    // tables.
    ScriptManager::smbPushValuesAsText = true;
    EXPECT_EQ(Run("return SceneGetAgentNames('hall.scene')"), "Rug,hall.scene");
    ScriptManager::smbPushValuesAsText = false;
    // An unknown scene gives no value at all from the names call, but an empty table from the
    // agents call.
    EXPECT_EQ(Run("return select('#', SceneGetAgentNames('nowhere')), #SceneGetAgents('nowhere')"), "0,0");

    // Entries: the scene set of a named or given agent, and its parents' names.
    EXPECT_EQ(Run("return type(SceneGetAgentSceneProps('room.scene', 'Lamp')), "
                  "SceneGetAgentScenePropNames('room.scene', AgentFind('Lamp')), "
                  "SceneGetAgentSceneProps('room.scene', 'Rug'), SceneGetAgentScenePropNames('hall.scene', 'Nobody')"),
              "table,pickable.prop,nil,nil");

    // A scene without a live own agent: nil after the line.
    Scene* shed = NewScene("shed.scene");
    // Marked inactive, the scene has no live own agent. Clear empties the captured log, so only
    // this call's error line is checked; the unknown scene logs nothing.
    shed->mbActive = false;
    Clear();
    EXPECT_EQ(Run("return SceneGetSceneAgent('shed.scene'), SceneGetSceneAgent('nowhere')"), "nil,nil");
    EXPECT_EQ(LinesIn("ScriptError"),
              std::vector<std::string>{"Unable to get scene agent for scene named 'shed.scene'."});
}

TEST_F(LuaSceneFunctionsTest, EntriesAndStartValues)
{
    Run("AgentSetPos('Table', {x = 4, y = 0, z = 0}) AgentHide('Table', true) "
        "SceneCaptureAgentInfo('room.scene', 'Table', 1)");
    Scene::AgentInfo* table = mpRoom->FindAgentInfo(Symbol("Table"));
    EXPECT_EQ(*table->mAgentSceneProps.GetKeyValue<Vector3>(Scene::kSceneStartPosKey, false), Vector3(4, 0, 0));
    const bool* visible = table->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneStartVisibilityKey, false);
    // Group 1 records the position but need not record visibility: the key is either absent or
    // still true.
    EXPECT_TRUE(!visible || *visible);
    Run("SceneCaptureAgentInfo('room.scene', 'Table', 3)");  // any other value: every group
    EXPECT_EQ(*table->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneStartVisibilityKey, false), false);

    Run("AgentSetPos('Table', {x = 9, y = 0, z = 0}) AgentHide('Table', false) SceneRestoreAllAgents('room.scene')");
    // Queued property changes are applied so that the node's transform and the hidden flag show
    // the restored start values.
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(NodeOf("Table")->mLocal.mTrans, Vector3(4, 0, 0));
    EXPECT_TRUE(Find("Table")->IsHidden());

    Run("SceneAddAgent('room.scene', 'Stool', 'prop.prop') SceneAddAgent('room.scene', 'Lamp', 'prop.prop') "
        "SceneAddAgent('room.scene', 'Ghost', 'missing.prop') "
        "SceneSetAgentStartPosition('room.scene', 'Stool', 1, 2, 3) "
        "SceneSetAgentStartQuaternion('room.scene', 'Stool', 0, 1, 0, 0) "
        "SceneSetAgentStartPosition('room.scene', 'Nobody', 1, 2, 3)");
    // 'Stool' gets an entry from its prop. 'Lamp' already exists, so its entry only gains the prop
    // as a parent. 'Ghost', with a missing prop, and 'Nobody', without an entry, leave nothing
    // behind.
    Scene::AgentInfo* stool = mpRoom->FindAgentInfo(Symbol("Stool"));
    ASSERT_NE(stool, nullptr);
    EXPECT_EQ(stool->mpAgent.Get(), nullptr) << "an entry, not an agent";
    EXPECT_EQ(*stool->mAgentSceneProps.GetKeyValue<Vector3>(Scene::kSceneStartPosKey, false), Vector3(1, 2, 3));
    EXPECT_EQ(*stool->mAgentSceneProps.GetKeyValue<Quaternion>(Scene::kSceneStartRotKey, false),
              Quaternion(0, 1, 0, 0));
    EXPECT_EQ(mpRoom->FindAgentInfo(Symbol("Ghost")), nullptr);
    // The existing Lamp entry gained the selectable parent instead of being replaced.
    EXPECT_TRUE(mpRoom->FindAgentInfo(Symbol("Lamp"))->mAgentSceneProps.IsMyParent(mSelectable, false));

    // The own agent's keys: the priority truncated; walk boxes once they load.
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/wbox/strip.wbox", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The walk-box fixture's bytes are served from the in-memory file system, so 'strip' can load
    // as "strip.wbox".
    AddFile("strip.wbox", bytes.str());
    Run("SceneSetRenderPriority('room.scene', 2.9) SceneSetWalkBoxes('room.scene', 'strip') "
        "SceneSetWalkBoxes('room.scene', 'missing.wbox')");
    PropertySet& own = *mpRoom->GetAgent()->GetRuntimeProperties();
    // 2.9 is stored as the int 2, truncated rather than rounded. The missing walk-box file left
    // the earlier handle in place.
    EXPECT_EQ(*own.GetKeyValue<int>(Symbol("Scene Render Priority"), false), 2);
    const Handle<WalkBoxes>* walkBoxes = own.GetKeyValue<Handle<WalkBoxes>>(Symbol("Walk Boxes"), false);
    ASSERT_NE(walkBoxes, nullptr);
    EXPECT_STREQ(walkBoxes->GetObjectName().c_str(), "strip.wbox");
}

TEST_F(LuaSceneFunctionsTest, ReferencedScenesAndSceneFiles)
{
    for (const char* name : {"adv_forest.scene", "adv_shared.scene", "adv_base.prop", "truncated.scene"})
        AddSceneFixture(name);
    EXPECT_EQ(Run("local s = SceneGetReferencedScene('adv_forest.scene') "
                  "return SceneGetReferencedScene('adv_forest.scene', 1), SceneGetReferencedScene('adv_shared.scene'), "
                  "SceneIsActive(s), SceneGetReferencedScene('adv_forest.scene', -1)"),
              "nil,nil,false,nil");
    // Run cannot print a scene handle, so its name is read through SetNameOf. Index 0.5 reaches
    // adv_shared.scene, while 1 and -1 gave nil above.
    EXPECT_EQ(SetNameOf("return SceneGetReferencedScene('adv_forest.scene', 0.5)"), "adv_shared.scene");
    Run("SceneAddReference('room.scene', 'adv_shared') SceneAddReference('room.scene', 'missing')");
    // The reference to a missing scene was ignored, so adv_shared stays the room's referenced
    // scene.
    EXPECT_EQ(SetNameOf("return SceneGetReferencedScene('room.scene')"), "adv_shared.scene");

    // A truncated scene file as the scene: the reader's line, nothing found.
    EXPECT_EQ(Run("return SceneIsHidden('truncated.scene'), SceneGetAgents('truncated.scene')[1]"), "nil,nil");
}

TEST_F(LuaSceneFunctionsTest, CreateWritesASceneTheReaderReadsBack)
{
    Clear();
    EXPECT_EQ(Run("return SceneCreate('made.scene', 'prop.prop', true), SceneCreate('lost.scene', 'missing.prop')"),
              "true,false");
    // Only the last FileSystem line is checked, because other file lines may come before it.
    EXPECT_EQ(LinesIn("FileSystem").back(), "Created \"made.scene\".");
    EXPECT_EQ(LinesIn("ScriptError"),
              std::vector<std::string>{"Unable to find scene agent properties; failed to create lost.scene."});

    Handle<Scene> made("made.scene");
    Scene* scene = made.ObjectPointer();
    ASSERT_NE(scene, nullptr);
    // The third argument, true, creates the scene hidden. Its only entry is its own agent, whose
    // start visibility is false.
    EXPECT_TRUE(scene->IsHidden());
    EXPECT_EQ(scene->mAgentList.size(), 1);
    Scene::AgentInfo* own = scene->FindAgentInfo(Symbol("made.scene"));
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->mAgentSceneProps.IsMyParent(mProp, false));
    EXPECT_EQ(*own->mAgentSceneProps.GetKeyValue<bool>(Scene::kSceneStartVisibilityKey, false), false);
    // A failed create leaves no resource behind under that name.
    EXPECT_EQ(Handle<Scene>("lost.scene").ObjectPointer(), nullptr);
}

TEST_F(LuaSceneFunctionsTest, SelectablesCamerasAndCameraChanges)
{
    Run("AgentCreate('Bulb', 'pickable.prop', {x = 0, y = 0, z = 5}) AgentCreate('Mat', 'pickable.prop')");
    // Mat loses the game-selectable key, so only Bulb and Lamp remain selectable.
    Find("Mat")->GetRuntimeProperties()->SetKeyValue<bool>(Symbol(Selectable::kGameSelectableKey), false);
    PropertySet::UpdatePropertyChanges();
    const char* const list = "local t, out = %s, {} for i, a in ipairs(t) do out[i] = AgentGetName(a) end "
                             "return table.concat(out, ' ')";
    // The call is pasted into the list template through a 512-byte buffer, which is enough for
    // these calls.
    auto names = [&](const char* call) {
        char code[512];
        std::snprintf(code, sizeof(code), list, call);
        return Run(code);
    };
    // Game-selectable ones, the most recent first.
    EXPECT_EQ(names("SceneGetSelectableAgents('room.scene')"), "Bulb Lamp");
    EXPECT_EQ(names("SceneGetSelectableAgents('nowhere')"), "");
    // Table is not a camera, so nothing is seen through it.
    EXPECT_EQ(names("SceneGetSelectableAgentsInCamera('room.scene', 'Table')"), "");

    // Camera changes call each name added, in order, twice when added twice.
    Run("calls = {} function A(name) calls[#calls + 1] = 'A ' .. name end "
        "function B(name) calls[#calls + 1] = 'B ' .. name end "
        "SceneAddOnCameraChangeCallback('room.scene', 'A') SceneAddOnCameraChangeCallback('room.scene', 'B') "
        "SceneAddOnCameraChangeCallback('room.scene', 'A') SceneAddOnCameraChangeCallback('room.scene', '')");
    // Pushing Cam as the view camera fires the callbacks with the camera agent's name. The empty
    // name added last adds no call.
    mpRoom->PushViewCamera(GetAgentModule<Camera>(*Find("Cam")));
    EXPECT_EQ(Run("return table.concat(calls, ',')"), "A Cam,B Cam,A Cam");
    EXPECT_EQ(Run("return AgentGetName(SceneGetCamera('room.scene')), SceneGetCamera('nowhere')"), "Cam,nil");

    // Through the camera: hidden ones are passed over.
    const std::string seen = names("SceneGetSelectableAgentsInCamera('room.scene', 'Cam')");
    Run("AgentHide('Bulb', true) AgentHide('Lamp', true)");
    EXPECT_EQ(names("SceneGetSelectableAgentsInCamera('room.scene', 'Cam')"), "");
    EXPECT_NE(seen.find("Bulb"), std::string::npos) << seen;
}

}  // namespace
