// The module table with test module classes in its rows: which agents get which modules, the
// fixed order of set-up and the reverse order of deletion, the navigation camera's second file,
// and the scripts' OnSetupAgent functions run after the modules.

#include "SceneTestHelpers.h"

#include "scene/modules/AgentModules.h"

#include "lauxlib.h"
#include "lua.h"

#include <string>
#include <vector>

namespace {

// Shared record of module set-ups and deletions; SetUp clears it and each test compares it with
// the exact sequence it expects.
std::vector<std::string> gModuleLog;

// Each module index becomes its own type, so GetAgentModule can find one module apart from
// another, and the destructor logs "delete <name>" so the order of deletion can be checked. kName
// is specialized only for the seven rows whose set-ups SetUp replaces.
template <int N>
struct TestModule {
    ~TestModule() { gModuleLog.push_back(std::string("delete ") + kName); }
    static const char* const kName;
};
template <>
const char* const TestModule<eModuleScene>::kName = "scene";
template <>
const char* const TestModule<eModuleLight>::kName = "light";
template <>
const char* const TestModule<eModuleCamera>::kName = "camera";
template <>
const char* const TestModule<eModuleSkeleton>::kName = "skeleton";
template <>
const char* const TestModule<eModuleRenderable>::kName = "renderable";
template <>
const char* const TestModule<eModuleNavCam>::kName = "navcam";
template <>
const char* const TestModule<eModuleAfterEffect>::kName = "after effect";

}  // namespace

// Gives each TestModule instantiation a meta-class name made of "TestModule" followed by its
// kName.
template <int N>
struct MetaClassName<TestModule<N>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Add("TestModule");
        builder.Add(TestModule<N>::kName);
    }
};

namespace zqtest {
namespace {

// Installed as a row's set-up function; the property set handle is ignored. It logs first, then
// creates the object through its meta-class description and attaches it to the agent.
template <int N>
void SetUpTestModule(Ptr<Agent>& agent, Handle<PropertySet>&)
{
    gModuleLog.push_back(std::string("setup ") + TestModule<N>::kName);
    void* object = MetaClassDescription_Typed<TestModule<N>>::GetMetaClassDescription()->New();
    AttachAgentModule(*agent, static_cast<TestModule<N>*>(object));
}

class AgentModulesTest : public SceneTest {
protected:
    // The engine's set-ups are saved before any row is replaced, so TearDown can restore every row
    // even though only seven are overwritten.
    void SetUp() override
    {
        SceneTest::SetUp();
        gModuleLog.clear();
        for (int n = 0; n < eModuleCount; ++n)
            mSavedSetups[n] = GetAgentModuleRow(AgentModule(n)).mpOnSetupAgent;
        SetAgentModuleSetup(eModuleScene, &SetUpTestModule<eModuleScene>);
        SetAgentModuleSetup(eModuleLight, &SetUpTestModule<eModuleLight>);
        SetAgentModuleSetup(eModuleCamera, &SetUpTestModule<eModuleCamera>);
        SetAgentModuleSetup(eModuleSkeleton, &SetUpTestModule<eModuleSkeleton>);
        SetAgentModuleSetup(eModuleRenderable, &SetUpTestModule<eModuleRenderable>);
        SetAgentModuleSetup(eModuleNavCam, &SetUpTestModule<eModuleNavCam>);
        SetAgentModuleSetup(eModuleAfterEffect, &SetUpTestModule<eModuleAfterEffect>);
        // Each row's file name gets an empty property set before InitializeAgentModules runs;
        // Module() returns these handles so tests can list them as parents of agent classes.
        for (int n = 0; n < eModuleCount; ++n)
            mModuleSets[n] = NewSet(GetAgentModuleRow(AgentModule(n)).mpFileName->c_str());
        InitializeAgentModules();
    }
    // TearDown restores the saved set-ups for all rows, then shuts the module table down.
    void TearDown() override
    {
        SceneTest::TearDown();
        for (int n = 0; n < eModuleCount; ++n)
            SetAgentModuleSetup(AgentModule(n), mSavedSetups[n]);
        ShutdownAgentModules();
    }
    Handle<PropertySet> Module(AgentModule module) { return mModuleSets[module]; }

    Handle<PropertySet> mModuleSets[eModuleCount];
    // The set-ups the engine installed, back after each test.
    AgentModuleSetup mSavedSetups[eModuleCount] = {};
};

// The test shuts the modules down itself, so TearDown calls ShutdownAgentModules a second time on
// the already emptied handles.
TEST_F(AgentModulesTest, HandlesNameTheTwentyFilesAndShutdownClearsThem)
{
    EXPECT_EQ(shCursorProps.GetObjectName(), "module_cursor.prop");
    EXPECT_EQ(shWalkAnimatorProps.GetObjectName(), "module_walk_animator.prop");
    EXPECT_EQ(shLipSyncProps.GetObjectName(), "module_lipsync.prop");
    EXPECT_EQ(GetAgentModuleRow(eModuleMoviePlayer).mpHandle, &shMoviePlayerProps);
    EXPECT_EQ(*GetAgentModuleRow(eModuleAfterEffect).mpFileName, "module_after_effect.prop");
    ShutdownAgentModules();
    EXPECT_TRUE(shSceneProps.IsEmpty());
    EXPECT_TRUE(shAfterEffectProps.IsEmpty());
}

TEST_F(AgentModulesTest, ModulesComeFromAncestorsAtAnyDepthInTheFixedOrder)
{
    Scene* scene = NewScene("room.scene");
    // The mesh class lists the renderable file through an intermediate class, after the skeleton.
    Handle<PropertySet> meshBase = NewSet("mesh_base.prop", {Module(eModuleRenderable)});
    Handle<PropertySet> guardClass =
        NewSet("guard.prop", {meshBase, Module(eModuleAfterEffect), Module(eModuleSkeleton), Module(eModuleLight),
                              Module(eModuleCamera)});
    Agent* guard = NewAgent("Guard", scene, {guardClass});
    Agent* plain = NewAgent("Plain", scene, {NewSet("plain.prop")});
    Agent* lonelyNav = NewAgent("Lonely Nav", scene, {NewSet("nav.prop", {Module(eModuleNavCam)})});
    Agent* fullNav =
        NewAgent("Full Nav", scene, {NewSet("nav_cam.prop", {Module(eModuleNavCam), Module(eModuleCamera)})});
    // The cursor file sets up nothing.
    Agent* pointer = NewAgent("Pointer", scene, {NewSet("pointer.prop", {Module(eModuleCursor)})});
    Agent::SetupNewAgents();

    // guard.prop lists renderable (through mesh_base), after effect, skeleton, light, camera, yet
    // the log follows the fixed row order: light, camera, skeleton, renderable, after effect. Full
    // Nav adds camera then navcam, and Lonely Nav adds nothing because it lacks the camera file.
    EXPECT_EQ(gModuleLog, (std::vector<std::string>{"setup light", "setup camera", "setup skeleton", "setup renderable",
                                                    "setup after effect", "setup camera", "setup navcam"}));
    EXPECT_NE(GetAgentModule<TestModule<eModuleRenderable>>(*guard), nullptr);
    EXPECT_EQ(GetAgentModule<TestModule<eModuleScene>>(*guard), nullptr);
    EXPECT_EQ(GetAgentModule<TestModule<eModuleNavCam>>(*lonelyNav), nullptr);
    EXPECT_NE(GetAgentModule<TestModule<eModuleNavCam>>(*fullNav), nullptr);
    EXPECT_TRUE(plain->mpNode->GetObjDataList().empty());
    EXPECT_TRUE(pointer->mpNode->GetObjDataList().empty());
    EXPECT_TRUE(IsAgentModuleOn(*pointer, eModuleCursor));
    // Asked by index, the navcam module is off for Lonely Nav, while the handle form on the next
    // line is on; only the handle form is satisfied by inheriting the set alone.
    EXPECT_FALSE(IsAgentModuleOn(*lonelyNav, eModuleNavCam));
    EXPECT_TRUE(IsAgentModuleOn(*lonelyNav, shNavCamProps));

    // Freed, the agent deletes its module objects newest first.
    gModuleLog.clear();
    Ptr<Agent> freed = guard;
    Agent::FreeAgent(freed);
    // Deletion runs in exact reverse of guard's set-up order.
    EXPECT_EQ(gModuleLog, (std::vector<std::string>{"delete after effect", "delete renderable", "delete skeleton",
                                                    "delete camera", "delete light"}));
}

TEST_F(AgentModulesTest, ScriptSetUpFunctionsRunAfterTheModulesAndAFailingOneEndsOnlyItself)
{
    lua_State* L = State();
    ASSERT_EQ(luaL_dostring(L, "calls = {}\n"
                               "function first(agent) table.insert(calls, 'first ' .. agent.mProps.Label) end\n"
                               "function broken(agent) error_here() end\n"
                               "function third(agent) table.insert(calls, 'third ' .. agent.mProps.Label) end\n"),
              0)
        << lua_tostring(L, -1);
    // The empty name reads a nil global, so that slot holds a -1 reference, which the set-up pass
    // must pass over.
    for (const char* name : {"first", "", "broken", "third"}) {
        lua_getglobal(L, name);
        ScriptManager::sOnAgentCreateFuncId.Push_Back(luaL_ref(L, LUA_GLOBALSINDEX));  // nil gives -1
    }
    ASSERT_EQ(ScriptManager::sOnAgentCreateFuncId[1], -1);

    Scene* scene = NewScene("room.scene");
    Agent* lamp = NewAgent("Lamp", scene, {NewSet("lamp.prop", {Module(eModuleLight)})});
    // Rock has no class sets, so it triggers no module set-up and the log holds only the lamp's
    // light.
    Agent* rock = NewAgent("Rock", scene);
    lamp->GetRuntimeProperties()->SetKeyValue<String>(Symbol("Label"), String("lamp"));
    rock->GetRuntimeProperties()->SetKeyValue<String>(Symbol("Label"), String("rock"));
    const int top = lua_gettop(L);
    Clear();
    Agent::SetupNewAgents();
    // The stack is unchanged even though "broken" raises an error inside the pass.
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(gModuleLog, (std::vector<std::string>{"setup light"}));

    ASSERT_EQ(luaL_dostring(L, "result = table.concat(calls, ',')"), 0);
    lua_getglobal(L, "result");
    // Script functions run per agent in list order. The -1 slot and the failing "broken" are
    // skipped without stopping "third", and the lamp's modules were set up before its scripts ran.
    EXPECT_STREQ(lua_tostring(L, -1), "first lamp,third lamp,first rock,third rock");
    lua_pop(L, 1);
    // The error is dropped without a line.
    EXPECT_TRUE(mEntries.With("error_here").empty());
    // The lamp still holds exactly one script lock after its script functions have run.
    EXPECT_EQ(lamp->mScriptLockCount, 1);
}

}  // namespace
}  // namespace zqtest
