// The agents of a scene: creating, deleting, start values, runtime sets given back or kept, and
// what referenced scenes contribute (tools/fixtures/make_scene_fixtures.py), with the mends: one deletion
// per agent, the deleted entry is the agent's own, and references in a cycle are not followed.

#include "game_state/GameStateTestHelpers.h"

namespace zqtest {
namespace {

using SceneAgentsTest = SceneActivationTest;

int IntKey(Agent* agent, const char* key)
{
    const int* value = agent->GetRuntimeProperties()->GetKeyValue<int>(Symbol(key), true);
    return value ? *value : -1;
}

TEST_F(SceneAgentsTest, CreateAgentMakesOnceAndReportsTheRest)
{
    Scene* room = Load("life_room.scene");
    Handle<PropertySet> classSet = NewSet("guard.prop");
    classSet->SetKeyValue<int>(Symbol("Strength"), 7);

    // An inactive scene: made, reported, waiting to be set up.
    Ptr<Agent> early = room->CreateAgent("Early", classSet, Vector3(1, 2, 3), Quaternion(), false);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(mEntries.With("WARNING!").at(0).mText,
              "WARNING! Agent 'Early' was created in Scene 'life_room.scene', but the scene has not been initialized.  "
              "Please try not to create agents in uninitialized scenes");
    EXPECT_FALSE(Agent::msNewAgentList.empty());

    room->Initialize();
    Ptr<Agent> guard = room->CreateAgent("Guard", classSet, Vector3(4, 5, 6), Quaternion(0, 1, 0, 0), false);
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(Agent::msNewAgentList.empty());  // set up before CreateAgent returned
    EXPECT_EQ(guard->GetNode()->mLocal.mTrans.y, 5.0f);
    EXPECT_EQ(guard->GetNode()->mLocal.mRot.y, 1.0f);
    EXPECT_EQ(IntKey(guard, "Strength"), 7);
    EXPECT_TRUE(*guard->GetRuntimeProperties()->GetKeyValue<bool>(Symbol("Runtime: Visible"), true));

    // The same name: the existing agent, a line, and new keys only for a transient request.
    EXPECT_EQ(room->CreateAgent("Guard", classSet, Vector3(9, 9, 9), Quaternion(), false), guard);
    Scene::AgentInfo* entry = room->FindAgentInfo(Symbol("Guard"));
    EXPECT_EQ(entry->mAgentSceneProps.GetKeyValue<Vector3>(Scene::kSceneStartPosKey, false)->x, 4.0f);
    EXPECT_EQ(room->CreateAgent("Guard", classSet, Vector3(9, 9, 9), Quaternion(), true), guard);
    EXPECT_EQ(entry->mAgentSceneProps.GetKeyValue<Vector3>(Scene::kSceneStartPosKey, false)->x, 9.0f);
    const std::vector<ConsoleEntry> lines = mEntries.With("already exists");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].mText, "An agent named \"Guard\" already exists!");
    EXPECT_EQ(guard->GetNode()->mLocal.mTrans.x, 4.0f);
}

TEST_F(SceneAgentsTest, NewEntriesCarryTheSevenSceneKeysAndTheirClassSets)
{
    Scene* room = Load("life_room.scene");
    Handle<PropertySet> base = NewSet("base.prop");
    Handle<PropertySet> extra = NewSet("extra.prop");
    Handle<PropertySet> standIn = NewSet("stand_in.prop", {base, extra});
    standIn->mPropertyFlags.Set(0x2);  // stands for its parents
    Scene::AgentInfo* entry = room->AddAgent("Prop", standIn);
    PropertySet& set = entry->mAgentSceneProps;
    EXPECT_TRUE(*set.GetKeyValue<bool>(Scene::kSceneStartVisibilityKey, false));
    EXPECT_FALSE(*set.GetKeyValue<bool>(Scene::kSceneTransientKey, false));
    EXPECT_FALSE(*set.GetKeyValue<bool>(Scene::kSceneAttachedKey, false));
    EXPECT_EQ(*set.GetKeyValue<String>(Scene::kSceneAttachedAgentKey, false), "");
    EXPECT_EQ(*set.GetKeyValue<Symbol>(Scene::kSceneAttachedNodeKey, false), Symbol::EmptySymbol);
    EXPECT_EQ(set.GetKeyValue<Quaternion>(Symbol("Scene: Start Quaterion"), false)->w, 1.0f);
    std::vector<std::string> parents;
    for (const Handle<PropertySet>& parent : set.mParentList)
        parents.push_back(parent.GetObjectName().c_str());
    EXPECT_EQ(parents, (std::vector<std::string>{"base.prop", "extra.prop"}));

    room->SetAgentInfoProperties(entry, base);
    ASSERT_EQ(set.mParentList.size(), 1u);
    EXPECT_EQ(set.mParentList.front().GetObjectName(), "base.prop");

    room->InsertAgentInfo("Prop", "Door");
    std::vector<std::string> order;
    for (Scene::AgentInfo* e = room->mAgentList.mpHead; e; e = e->mpNext)
        order.push_back(e->mAgentName.c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"life_room.scene", "Prop", "Door", "Chair"}));
    room->InsertAgentInfo("Prop", "door");  // exact text only
    room->InsertAgentInfo("Nobody", "Door");
    EXPECT_EQ(room->mAgentList.mpHead->mpNext, entry);

    Set<String> names;
    room->GetAgentNames(names);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(room->GetAgentSceneProperties("prop").ObjectPointer(), &set);
    EXPECT_TRUE(room->GetAgentRuntimeProperties("Nobody").IsEmpty());
}

TEST_F(SceneAgentsTest, QueuedDeletionsHappenOnceAtTheNextUpdate)
{
    Scene::OpenScene("life_room.scene", "");
    Scene::UpdateScenes();
    Scene* room = Load("life_room.scene");
    Ptr<Agent> door = Agent::FindAgent(Symbol("Door"));
    room->RequestDeleteAgent(door);
    room->RequestDeleteAgent(door);  // queued once, so freed once
    EXPECT_EQ(room->mAgentsToDelete.mSize, 1);
    Scene::UpdateScenes();
    EXPECT_EQ(Agent::FindAgent(Symbol("Door")), nullptr);
    EXPECT_EQ(room->FindAgentInfo(Symbol("Door")), nullptr);  // the entry went too, not transient

    // Not made again by a later activation.
    room->Shutdown();
    room->Initialize();
    EXPECT_EQ(Agent::FindAgent(Symbol("Door")), nullptr);
    EXPECT_NE(Agent::FindAgent(Symbol("Chair")), nullptr);

    // A shut-down scene refuses.
    room->Shutdown();
    Clear();
    room->RequestDeleteAgent(Ptr<Agent>(room->mAgentList.mpHead->mpAgent));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Unable to delete agent; scene is shutting down."}));
    EXPECT_EQ(room->mAgentsToDelete.mSize, 0);
}

// Two entries of one name (a renamed agent can leave them so): deleting the second agent removes
// its own entry, never the first one found by name.
TEST_F(SceneAgentsTest, DeletionRemovesTheEntryOfThatAgent)
{
    Scene* room = Load("life_room.scene");
    room->Initialize();
    Ptr<Agent> chair = Agent::FindAgent(Symbol("Chair"));
    Ptr<Agent> door = Agent::FindAgent(Symbol("Door"));
    room->RenameAgent(door, "Chair");  // the older agent keeps the name in the map
    Scene::AgentInfo* first = room->mAgentList.mpHead->mpNext;
    ASSERT_EQ(first->mpAgent, door);
    room->RequestDeleteAgent(chair);
    room->DeleteQueuedAgents();
    EXPECT_EQ(room->mAgentList.size(), 2);
    EXPECT_EQ(room->mAgentList.mpHead->mpNext, first);
    EXPECT_EQ(first->mpAgent, door);
}

TEST_F(SceneAgentsTest, RenamingMovesTheSetsAndTheCarriedAgentsKeys)
{
    Scene* room = Load("life_room.scene");
    room->Initialize();
    Ptr<Agent> door = Agent::FindAgent(Symbol("Door"));
    Ptr<Agent> chair = Agent::FindAgent(Symbol("Chair"));
    chair->GetNode()->AttachTo(door->GetNode(), false);
    room->RenameAgent(door, "Gate");
    Scene::AgentInfo* entry = room->FindAgentInfo(Symbol("Gate"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mhRuntimeProps.GetObjectName(), "\"gate:life_room.scene\" runtime properties");
    EXPECT_EQ(entry->mAgentSceneProps.GetHandle().GetObjectName(), "\"Gate:life_room.scene\" Scene Properties");
    PropertySet* chairScene = chair->GetSceneProperties().ObjectPointer();
    EXPECT_EQ(*chairScene->GetKeyValue<String>(Scene::kSceneAttachedAgentKey, false), "Gate");
    EXPECT_EQ(*chairScene->GetKeyValue<Symbol>(Scene::kSceneAttachedNodeKey, false), Symbol("Gate"));
}

TEST_F(SceneAgentsTest, StartValuesAreStoredAndRestored)
{
    Scene* room = Load("life_room.scene");
    room->Initialize();
    Ptr<Agent> door = Agent::FindAgent(Symbol("Door"));
    Ptr<Agent> chair = Agent::FindAgent(Symbol("Chair"));
    PropertySet& chairSet = room->FindAgentInfo(Symbol("Chair"))->mAgentSceneProps;

    // Without a parent node: "Scene: Attached" false, the attach keys left as they were.
    chair->GetNode()->mLocal.mTrans = Vector3(2, 0, 0);
    chair->SetHidden(true);
    room->SetAgentInitial(chair, Scene::eInitialTransform | Scene::eInitialVisibility);
    EXPECT_FALSE(*chairSet.GetKeyValue<bool>(Scene::kSceneAttachedKey, false));
    EXPECT_EQ(chairSet.GetKeyValue<String>(Scene::kSceneAttachedAgentKey, true), nullptr);  // none to promote
    EXPECT_EQ(chairSet.GetKeyValue<Vector3>(Scene::kSceneStartPosKey, false)->x, 2.0f);
    EXPECT_FALSE(*chairSet.GetKeyValue<bool>(Scene::kSceneStartVisibilityKey, false));

    // Attached now, restored from values that say "not attached": stays attached.
    chair->GetNode()->AttachTo(door->GetNode(), false);
    chair->GetNode()->mLocal.mTrans = Vector3(7, 7, 7);
    chair->SetHidden(false);
    room->RestoreAgentToInitial(chair, Scene::eInitialTransform | Scene::eInitialVisibility);
    EXPECT_EQ(chair->GetNode()->mpParent, door->GetNode());
    EXPECT_EQ(chair->GetNode()->mLocal.mTrans.x, 2.0f);
    EXPECT_TRUE(chair->IsHidden());

    // Attached values: stored, then a detached agent is attached again on restore.
    room->SetAgentInitial(chair, Scene::eInitialTransform);
    EXPECT_EQ(*chairSet.GetKeyValue<String>(Scene::kSceneAttachedAgentKey, false), "Door");
    chair->GetNode()->UnAttach(false);
    room->RestoreAllAgentsToInitial(Scene::eInitialTransform);
    EXPECT_EQ(chair->GetNode()->mpParent, door->GetNode());
}

// When the agent goes, its runtime set is kept with the save manager only when it holds state of
// its own.
TEST_F(SceneAgentsTest, RuntimeSetsAreKeptOrHandedBack)
{
    struct Case {
        const char* what;
        std::function<void(PropertySet& runtime, PropertySet& sceneSet)> change;
        bool kept;
    };
    const Case cases[] = {
        {"only own key Runtime: Visible, equal to the start visibility",
         [](PropertySet& runtime, PropertySet& sceneSet) {
             sceneSet.SetKeyValue<bool>(Scene::kSceneStartVisibilityKey, false);
             runtime.SetKeyValue<bool>(Symbol("Runtime: Visible"), false);
         },
         false},
        {"no own key at all", [](PropertySet& runtime, PropertySet&) { runtime.ClearKeys(false); }, false},
        {"own keys that all turn out redundant",
         [](PropertySet& runtime, PropertySet& sceneSet) {
             runtime.ClearKeys(false);
             sceneSet.SetKeyValue<int>(Symbol("Count"), 4);
             runtime.SetKeyValue<int>(Symbol("Count"), 4);
         },
         true},
        {"an own value of its own",
         [](PropertySet& runtime, PropertySet&) { runtime.SetKeyValue<int>(Symbol("Count"), 8); }, true},
        {"only Runtime: Visible, unlike the start visibility",
         [](PropertySet& runtime, PropertySet& sceneSet) {
             runtime.ClearKeys(false);
             sceneSet.SetKeyValue<bool>(Scene::kSceneStartVisibilityKey, true);
             runtime.SetKeyValue<bool>(Symbol("Runtime: Visible"), false);
         },
         true},
        {"transient: emptied and handed back",
         [](PropertySet& runtime, PropertySet& sceneSet) {
             sceneSet.SetKeyValue<bool>(Scene::kSceneTransientKey, true);
             runtime.SetKeyValue<int>(Symbol("Count"), 8);
         },
         false},
    };
    Scene* room = Load("life_room.scene");
    for (const Case& c : cases) {
        room->Initialize();
        Scene::AgentInfo* entry = room->FindAgentInfo(Symbol("Chair"));
        ASSERT_NE(entry, nullptr) << c.what;
        HandleObjectInfo* record = entry->mhRuntimeProps.GetHandleObjectInfo();
        c.change(*entry->mhRuntimeProps.ObjectPointer(), entry->mAgentSceneProps);
        PropertySet::UpdatePropertyChanges();
        entry->ReleaseRuntimeProperties(room);
        EXPECT_EQ(!entry->mhRuntimeProps.IsEmpty(), c.kept) << c.what;
        EXPECT_EQ(record->TestFlag(HandleObjectInfo::eNotUnloadable), c.kept) << c.what;
        PropertySet* runtime = static_cast<PropertySet*>(record->mpHandleObject);
        EXPECT_TRUE(runtime->mParentList.empty()) << c.what;
        if (std::string(c.what).find("transient") == 0) {
            EXPECT_TRUE(runtime->mKeyMap.empty());
        }
        entry->mAgentSceneProps.RemoveKey(Scene::kSceneTransientKey);
        PropertySet::UpdatePropertyChanges();
        room->Shutdown();
        entry->mhRuntimeProps.Clear();
        entry->mAgentSceneProps.ClearKeys(false);
        mpCache->FlushCachedObject(record);
    }
}

// --- referenced scenes --------------------------------------------------------------------------

TEST_F(SceneAgentsTest, TwoReferencedScenesWithOneAgentNameMakeItOnce)
{
    Scene* main = Load("twin_main.scene");
    main->Initialize();
    Agent* lamp = Agent::FindAgent(Symbol("Lamp"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_TRUE(lamp->mbReferenced);
    EXPECT_EQ(IntKey(lamp, "Side"), 1);  // the first referenced scene's
    std::vector<std::string> lines;
    for (const ConsoleEntry& entry : mEntries.With("CreateReferencedAgents"))
        lines.push_back(entry.mText);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "CreateReferencedAgents: An agent named \"Lamp\" already exists",
                         "CreateReferencedAgents: Can't create referenced agent.",
                     }));
    EXPECT_EQ(mEntries.With("Can't create").at(0).mLevel, 0);
}

// Along a -> b -> c every "Hero" entry inherits from the next one down; a written scene holds
// only the entry's own parents, and they are back after the write.
TEST_F(SceneAgentsTest, DeepReferenceParentsAlongAChainOfThree)
{
    Scene* a = Load("chain_a.scene");
    a->Initialize();
    Agent* hero = Agent::FindAgent(Symbol("Hero"));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(IntKey(hero, "A"), 1);
    EXPECT_EQ(IntKey(hero, "B"), 2);
    EXPECT_EQ(IntKey(hero, "C"), 3);
    EXPECT_EQ(Agent::FindAgent(Symbol("Dog")), nullptr);  // only in c: a takes agents of b alone
    Scene::AgentInfo* heroA = a->FindAgentInfo(Symbol("Hero"));
    Scene::AgentInfo* heroB = Load("chain_b.scene")->FindAgentInfo(Symbol("Hero"));
    EXPECT_EQ(heroA->mhDeepReferenceScene.GetObjectName(), "chain_b.scene");
    EXPECT_EQ(heroB->mhDeepReferenceScene.GetObjectName(), "chain_c.scene");
    ASSERT_EQ(heroA->mAgentSceneProps.mParentList.size(), 1u);

    MetaStream stream;
    ASSERT_TRUE(stream.Open("written.scene", eMetaStream_Write, 0));
    PerformMetaOperation(a, MetaClassDescription_Typed<Scene>::GetMetaClassDescription(), nullptr, eMetaOpSerialize,
                         Meta::MetaOperation_Serialize, &stream);
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(heroA->mAgentSceneProps.mParentList.size(), 1u);
    EXPECT_EQ(IntKey(hero, "C"), 3);
    Scene* written = Load("written.scene");
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->FindAgentInfo(Symbol("Hero"))->mAgentSceneProps.mParentList.empty());

    // Shutdown takes the inherited parents off again.
    a->Shutdown();
    EXPECT_TRUE(heroA->mAgentSceneProps.mParentList.empty());
    EXPECT_TRUE(heroB->mAgentSceneProps.mParentList.empty());
}

// Bad references: a scene referring to itself, two referring to each other, and one referring to
// a scene that does not exist. Activation ends, with the mend's line for a cycle.
TEST_F(SceneAgentsTest, CyclicAndMissingReferencesAreNotFollowed)
{
    Scene* self = Load("cycle_self.scene");
    self->Initialize();
    EXPECT_NE(Agent::FindAgent(Symbol("Rock")), nullptr);
    EXPECT_GE(CountLines("Scene \"cycle_self.scene\" references \"cycle_self.scene\" in a cycle; the reference is "
                         "ignored."),
              1);
    self->Shutdown();

    Clear();
    Scene* a = Load("cycle_a.scene");
    HandleObjectInfo* bRecord = Record("cycle_b.scene");
    const int bLocks = bRecord->mLockCount;
    a->Initialize();
    Agent* stone = Agent::FindAgent(Symbol("Stone"));
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(IntKey(stone, "A"), 1);
    EXPECT_EQ(IntKey(stone, "B"), 2);
    EXPECT_EQ(bRecord->mLockCount, bLocks + 1);
    EXPECT_GE(CountLines("Scene \"cycle_b.scene\" references \"cycle_a.scene\" in a cycle"), 1);
    a->Shutdown();
    EXPECT_EQ(bRecord->mLockCount, bLocks);

    // Reference: a new reference that would close a cycle is refused with the line.
    Clear();
    Scene* c = Load("chain_c.scene");
    c->Reference(Handle<Scene>("chain_a.scene"));
    EXPECT_EQ(c->mReferencedScenes.mSize, 0);
    const std::vector<ConsoleEntry> refused = mEntries.With("in a cycle");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].mText,
              "Scene \"chain_c.scene\" references \"chain_a.scene\" in a cycle; the reference is ignored.");
    c->Reference(Handle<Scene>("nowhere.scene"));  // missing: nothing
    EXPECT_EQ(c->mReferencedScenes.mSize, 0);

    Scene* missing = Load("missing_ref.scene");
    missing->Initialize();
    EXPECT_NE(Agent::FindAgent(Symbol("Tree")), nullptr);
}

TEST_F(SceneAgentsTest, ReferencingAtRunTimeLocksAndMakesTheAgents)
{
    Scene* hall = Load("life_hall.scene");
    hall->Initialize();
    HandleObjectInfo* record = Record("chain_c.scene");
    Load("chain_c.scene");
    const int locks = record->mLockCount;
    hall->Reference(Handle<Scene>("chain_c.scene"));
    hall->Reference(Handle<Scene>("chain_c.scene"));  // once
    EXPECT_EQ(hall->mReferencedScenes.mSize, 1);
    EXPECT_EQ(record->mLockCount, locks + 2);  // the array's lock, and the active scene's
    EXPECT_NE(Agent::FindAgent(Symbol("Dog")), nullptr);
    hall->Shutdown();
    EXPECT_EQ(record->mLockCount, locks + 1);
}

}  // namespace
}  // namespace zqtest
