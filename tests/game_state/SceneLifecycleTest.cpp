// Scene requests, the per-frame update, activation and deactivation, and the active list, over
// scene files of tools/fixtures/make_scene_fixtures.py, real Lua functions that record their arguments in
// the global array `calls`, and the object cache's own counts.

#include "game_state/GameStateTestHelpers.h"
#include "scene/modules/CameraLayer.h"

namespace zqtest {
namespace {

using SceneLifecycleTest = SceneActivationTest;

const char* const kRecorders = R"(
calls = {}
function EngineOnScenePreOpen(name) table.insert(calls, "pre " .. name) end
function EngineOnSceneOpenFinished(scene) openedScene = scene; table.insert(calls, "opened " .. type(scene)) end
function EngineOnSceneAddFinished(scene) addedScene = scene; table.insert(calls, "added " .. type(scene)) end
)";

TEST_F(SceneLifecycleTest, PreOpenCallbackSeesThePendingRequestAndTheLastOpenWins)
{
    Lua(kRecorders);
    // As the script function that opens a scene: the callback first, then the request.
    Scene::DoPreSceneOpenCallback();
    Scene::OpenScene("life_room.scene", "");
    Scene::DoPreSceneOpenCallback();
    Scene::OpenScene("life_hall.scene", "table.insert(calls, 'entry hall')");
    Scene::UpdateScenes();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"pre ", "pre life_room.scene", "entry hall", "opened table"}));
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"life_hall.scene"}));
    EXPECT_TRUE(IsSceneTable("openedScene", "life_hall.scene"));
    EXPECT_TRUE(Scene::mDoOpenSceneName.empty());
    EXPECT_TRUE(Scene::mDoOpenSceneNameEntryPoint.empty());
}

TEST_F(SceneLifecycleTest, OpenThenAddsThenRemovalsInOneFrame)
{
    Lua(kRecorders);
    Scene::OpenScene("chain_c.scene", "");
    Scene::UpdateScenes();
    Lua("calls = {}");
    mServices.mCalls.clear();
    // At the subtitles' reset, after the opened scene came: the camera layers of the old scene and
    // the new one, and whether the new one was prepared to render yet.
    std::vector<std::string> atReset;
    mServices.mOnSubtitleReset = [&] {
        Scene* room = Load("life_room.scene");
        atReset.push_back(std::to_string(Load("chain_c.scene")->mCameraLayers.size()) + " " +
                          std::to_string(room->mCameraLayers.size()) + (room->mbPreparedToRender ? " prepared" : ""));
    };

    Scene::OpenScene("life_room.scene", "table.insert(calls, 'entry room')");
    Scene::AddScene("life_hall.scene", "table.insert(calls, 'entry hall')");
    Scene::AddScene("life_hall.scene", "table.insert(calls, 'second request')");  // exact name: dropped
    Scene::AddScene("LIFE_HALL.scene", "");                                       // another text: kept, the same scene
    Scene::RemoveScene("life_room");  // carried out after the open, against the new scene
    EXPECT_EQ(Scene::mRemoveScenes[0], "life_room.scene");
    Scene::UpdateScenes();

    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"entry room", "opened table", "entry hall", "added table", "added table"}));
    EXPECT_TRUE(IsSceneTable("addedScene", "life_hall.scene"));
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"life_hall.scene"}));
    EXPECT_FALSE(Load("chain_c.scene")->mbActive);
    EXPECT_EQ(Scene::mAddedSceneInfo.mSize, 0);
    EXPECT_EQ(Scene::mRemoveScenes.mSize, 0);
    // The old scene went before the new one came, which was prepared after the subtitles' reset; the
    // added scene made its layer once.
    mServices.mOnSubtitleReset = nullptr;
    EXPECT_EQ(atReset, std::vector<std::string>{"0 1"});
    EXPECT_EQ(Load("life_hall.scene")->mCameraLayers.size(), 1);
}

TEST_F(SceneLifecycleTest, AddingAnActiveSceneRunsItsEntryPointAgainWithoutActivatingIt)
{
    Lua(kRecorders);
    Scene::AddScene("life_hall.scene", "");
    Scene::UpdateScenes();
    HandleObjectInfo* record = Record("life_hall.scene");
    const int handles = record->mHandleCount, locks = record->mLockCount;
    Agent* lamp = Agent::FindAgent(Symbol("Lamp"));
    Lua("calls = {}");

    Scene::AddScene("life_hall.scene", "table.insert(calls, 'entry again')");
    Scene::UpdateScenes();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"entry again", "added table"}));
    EXPECT_EQ(record->mHandleCount, handles);
    EXPECT_EQ(record->mLockCount, locks);
    EXPECT_EQ(Agent::FindAgent(Symbol("Lamp")), lamp);
    EXPECT_EQ(CountLines("can't initialize twice"), 0);
}

TEST_F(SceneLifecycleTest, OpensAndAddsWaitForTheLuaStateAndRemovalsDoNot)
{
    Scene::AddScene("life_room.scene", "");
    Scene::UpdateScenes();
    ASSERT_TRUE(Load("life_room.scene")->mbActive);

    ScriptManager::Shutdown();
    Scene::OpenScene("life_hall.scene", "");
    Scene::AddScene("chain_c.scene", "");
    Scene::RemoveScene("life_room.scene");
    Scene::UpdateScenes();
    EXPECT_TRUE(ActiveNames().empty());
    EXPECT_EQ(Scene::mDoOpenSceneName, "life_hall.scene");
    EXPECT_EQ(Scene::mAddedSceneInfo.mSize, 1);

    ScriptManager::Initialize();
    Scene::UpdateScenes();
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"life_hall.scene", "chain_c.scene"}));
}

// Bad requests: nothing is activated, the request goes, nothing is reported but a second
// activation.
TEST_F(SceneLifecycleTest, MissingScenesInactiveRemovalsAndDoubleActivation)
{
    Lua(kRecorders);
    Scene::AddScene("life_room.scene", "");
    Scene::UpdateScenes();
    Lua("calls = {}");

    Scene::OpenScene("nowhere.scene", "table.insert(calls, 'entry')");
    Scene::AddScene("missing.scene", "table.insert(calls, 'entry')");
    Scene::RemoveScene("life_hall.scene");
    Scene::UpdateScenes();
    EXPECT_TRUE(ActiveNames().empty());  // the open still shut every scene down
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Scene::mDoOpenSceneName.empty());
    EXPECT_EQ(Scene::mAddedSceneInfo.mSize, 0);

    Scene* room = Load("life_room.scene");
    room->Initialize();
    room->Initialize();
    const std::vector<ConsoleEntry> lines = mEntries.With("can't initialize twice");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].mText, "Scene \"life_room.scene\" is already active, can't initialize twice!");
    EXPECT_EQ(lines[0].mLevel, 0);
}

TEST_F(SceneLifecycleTest, ActivationAndShutdownInTheirOrder)
{
    Scene* room = Load("life_room.scene");
    room->Initialize();
    // Its default camera layer and light group, and nothing asked of the subsystems not built.
    ASSERT_EQ(room->mCameraLayers.size(), 1);
    EXPECT_EQ(room->mCameraLayers.mpHead->mName, "life_room.scene");
    EXPECT_EQ(room->mCameraLayers.mpHead->mID, 0);
    EXPECT_NE(room->GetLightGroup(Symbol("default"), false), nullptr);
    EXPECT_TRUE(mServices.mCalls.empty());
    // The scene's own agent is made first; every agent is set up before Initialize returns.
    ASSERT_NE(Agent::msAgentList.mpHead, nullptr);
    EXPECT_EQ(Agent::msAgentList.mpHead->GetName(), "life_room.scene");
    EXPECT_TRUE(Agent::msNewAgentList.empty());
    EXPECT_EQ(room->GetAgent()->GetName(), "life_room.scene");

    mServices.mCalls.clear();
    mServices.mbDialog20 = true;
    Scene::ShutdownAll();
    EXPECT_EQ(mServices.mCalls,
              (std::vector<std::string>{"ActingPaletteClassDeleteAllPaletteClassStatus", "DlgManagerOnChangeScenes",
                                        "PhysicsStopAllMovingAgents false"}));
    EXPECT_EQ(room->mCameraLayers.size(), 0);
    EXPECT_EQ(room->GetLightGroup(Symbol("default"), false), nullptr);
    EXPECT_TRUE(Agent::msAgentList.empty());
    EXPECT_FALSE(room->mbActive);
    EXPECT_TRUE(room->mbShuttingDown);

    mServices.mCalls.clear();
    mServices.mbDialog20 = false;
    Scene::ShutdownAll();
    EXPECT_EQ(mServices.mCalls[1], "DialogUIShutDown");
    EXPECT_EQ(mServices.mCalls[2], "DialogManagerDeleteAll");
}

TEST_F(SceneLifecycleTest, PreloadWritesItsLineOnlyForPreloadableScenes)
{
    Scene* room = Load("life_room.scene");
    HandleObjectInfo::smCurrentFrame = 41;
    Scene::OpenScene("life_room.scene", "");
    Scene::UpdateScenes();  // advances the frame counter first
    const std::vector<ConsoleEntry> lines = mEntries.With("Preloading");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].mText, "Preloading Scene 'life_room.scene' on frame 42...");
    EXPECT_EQ(lines[0].mLevel, 2);
    EXPECT_TRUE(room->mbPreparedToRender);

    Scene* hall = Load("life_hall.scene");
    hall->mbPreloadable = false;
    hall->Preload();
    EXPECT_FALSE(hall->mbPreparedToRender);
    EXPECT_EQ(CountLines("Preloading"), 1);
    room->Shutdown();
    EXPECT_FALSE(room->mbPreparedToRender);
}

// Priorities: the list is sorted ascending; a scene goes after every scene of its priority.
TEST_F(SceneLifecycleTest, PrioritiesKeepEqualScenesInTheOrderTheyCame)
{
    struct Step {
        const char* scene;
        int priority;
        std::vector<std::string> order;
    };
    Scene* room = Load("life_room.scene");
    Scene* hall = Load("life_hall.scene");
    Scene* dog = Load("chain_c.scene");
    room->SetPriority(5);  // inactive: stored only
    EXPECT_EQ(room->GetPriority(), 5);
    room->Initialize();
    hall->Initialize();
    dog->Initialize();
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"life_hall.scene", "chain_c.scene", "life_room.scene"}));
    const Step steps[] = {
        {"life_hall.scene", 5, {"chain_c.scene", "life_room.scene", "life_hall.scene"}},
        {"chain_c.scene", 5, {"life_room.scene", "life_hall.scene", "chain_c.scene"}},
        {"life_room.scene", 5, {"life_hall.scene", "chain_c.scene", "life_room.scene"}},
        {"chain_c.scene", -1, {"chain_c.scene", "life_hall.scene", "life_room.scene"}},
        {"life_room.scene", 6, {"chain_c.scene", "life_hall.scene", "life_room.scene"}},
    };
    for (const Step& step : steps) {
        Load(step.scene)->SetPriority(step.priority);
        EXPECT_EQ(ActiveNames(), step.order) << step.scene << " " << step.priority;
    }
}

TEST_F(SceneLifecycleTest, QueriesOverTheActiveList)
{
    EXPECT_EQ(Scene::GetBottomScene(), nullptr);
    EXPECT_EQ(Scene::GetWorldSceneName(), "");
    Scene* room = Load("life_room.scene");
    Scene* hall = Load("life_hall.scene");
    room->Initialize();
    hall->Initialize();
    EXPECT_EQ(Scene::FindScene("LIFE_HALL.SCENE"), hall);
    EXPECT_TRUE(Scene::IsActiveScene("Life_Room.scene"));
    EXPECT_FALSE(Scene::IsActiveScene("chain_c.scene"));

    room->SetHidden(true);
    EXPECT_EQ(Scene::GetBottomScene(), hall);
    EXPECT_EQ(Scene::GetWorldSceneName(), "life_room.scene");  // the head's name, hidden or not
    hall->SetHidden(true);
    EXPECT_EQ(Scene::GetBottomScene(), nullptr);
    EXPECT_EQ(Scene::GetWorldSceneName(), "");
}

// The cache's own counts: activation holds one handle and one lock of the scene and one lock of
// every scene down its references; shutdown gives exactly these back.
TEST_F(SceneLifecycleTest, ActivationHoldsCountsOnTheSceneAndItsReferencesUntilShutdown)
{
    Scene* a = Load("chain_a.scene");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(Load("chain_b.scene"), nullptr);  // the whole chain loaded before counting
    ASSERT_NE(Load("chain_c.scene"), nullptr);
    HandleObjectInfo* records[] = {Record("chain_a.scene"), Record("chain_b.scene"), Record("chain_c.scene")};
    int handles[3], locks[3];
    for (int i = 0; i < 3; ++i) {
        handles[i] = records[i]->mHandleCount;
        locks[i] = records[i]->mLockCount;
    }
    a->Initialize();
    EXPECT_EQ(records[0]->mHandleCount, handles[0] + 1);
    EXPECT_EQ(records[0]->mLockCount, locks[0] + 1);
    EXPECT_EQ(records[1]->mLockCount, locks[1] + 1);
    EXPECT_EQ(records[2]->mLockCount, locks[2] + 1);
    a->Shutdown();
    EXPECT_EQ(records[0]->mHandleCount, handles[0]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(records[i]->mLockCount, locks[i]) << i;
    // The entries keep their deep-reference scenes; from then on every count returns exactly.
    for (int i = 0; i < 3; ++i)
        handles[i] = records[i]->mHandleCount;
    a->Initialize();
    a->Shutdown();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i]->mHandleCount, handles[i]) << i;
        EXPECT_EQ(records[i]->mLockCount, locks[i]) << i;
    }
}

TEST_F(SceneLifecycleTest, TransientEntriesGoWithTheirAgentsOnly)
{
    Scene* room = Load("life_room.scene");
    Handle<PropertySet> none;
    room->AddAgent("Ghost", none, Vector3(), Quaternion(), true);  // never made
    room->Initialize();
    room->CreateAgent("Visitor", none, Vector3(), Quaternion(), true);
    ASSERT_NE(Agent::FindAgent(Symbol("Visitor")), nullptr);
    room->Shutdown();
    EXPECT_NE(room->FindAgentInfo(Symbol("Ghost")), nullptr);
    EXPECT_EQ(room->FindAgentInfo(Symbol("Visitor")), nullptr);
    EXPECT_NE(room->FindAgentInfo(Symbol("Door")), nullptr);
    EXPECT_EQ(room->FindAgentInfo(Symbol("Door"))->mpAgent, nullptr);
}

// A scene shut down and opened again makes its agents anew; a runtime set with values of its own
// is kept by the save manager and found again, one without is handed back.
TEST_F(SceneLifecycleTest, ReopenedSceneMakesItsAgentsAnewWithTheirKeptRuntimeValues)
{
    Scene::OpenScene("life_room.scene", "");
    Scene::UpdateScenes();
    Agent* door = Agent::FindAgent(Symbol("Door"));
    ASSERT_NE(door, nullptr);
    door->GetRuntimeProperties()->SetKeyValue<int>(Symbol("Count"), 5);
    door->GetRuntimeProperties()->SetKeyValue<bool>(Symbol("Opened"), true);
    Scene::AgentInfo* chair = Load("life_room.scene")->FindAgentInfo(Symbol("Chair"));
    // Its one own key, "Runtime: Visible", then says no more than its start visibility.
    chair->mAgentSceneProps.SetKeyValue<bool>(Scene::kSceneStartVisibilityKey, true);
    HandleObjectInfo* chairRecord = chair->mhRuntimeProps.GetHandleObjectInfo();
    ASSERT_NE(chairRecord, nullptr);
    EXPECT_EQ(chairRecord->mObjectName, "\"chair:life_room.scene\" runtime properties");  // the cache folds case
    EXPECT_TRUE(chairRecord->TestFlag(HandleObjectInfo::eNotUnloadable));

    Scene::OpenScene("life_hall.scene", "");
    Scene::UpdateScenes();
    EXPECT_EQ(Agent::FindAgent(Symbol("Door")), nullptr);
    EXPECT_TRUE(chair->mhRuntimeProps.IsEmpty());
    EXPECT_FALSE(chairRecord->TestFlag(HandleObjectInfo::eNotUnloadable));

    Scene::OpenScene("life_room.scene", "");
    Scene::UpdateScenes();
    door = Agent::FindAgent(Symbol("Door"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(*door->GetRuntimeProperties()->GetKeyValue<int>(Symbol("Count"), true), 5);
    EXPECT_TRUE(*door->GetRuntimeProperties()->GetKeyValue<bool>(Symbol("Opened"), true));
    EXPECT_EQ(door->GetSceneProperties().ObjectPointer(),
              &Load("life_room.scene")->FindAgentInfo(Symbol("Door"))->mAgentSceneProps);
}

}  // namespace
}  // namespace zqtest
