// Agents on property sets built in memory: the registries, set-up passes, visibility, the
// attachment the scene keys ask for, freeing, renaming, and what scripts see of agents and scenes.

#include "SceneTestHelpers.h"

#include "meta/ops/MetaOperationDefaults.h"
#include "scene/SceneServices.h"
#include "scripting/ScriptObject.h"
#include "support/ServiceScope.h"

#include "lauxlib.h"
#include "lua.h"

namespace zqtest {
namespace {

class AgentTest : public SceneTest {
protected:
    // Counts deliveries of one key of a set.
    struct KeyCounter : FunctionBase {
        void Call(void*, const MetaClassDescription*) const override { ++mCalls; }
        using FunctionBase::Call;
        mutable int mCalls = 0;
    };
    bool InNewList(Agent* agent)
    {
        for (Agent* a : Agent::msNewAgentList)
            if (a == agent)
                return true;
        return false;
    }
};

TEST_F(AgentTest, NamesDifferingInCaseAreOneKeyAndTheOlderAgentKeepsIt)
{
    Scene* scene = NewScene("room.scene");
    Agent* first = NewAgent("Guide", scene);
    Agent* second = NewAgent("GUIDE", scene);
    EXPECT_EQ(Agent::FindAgent(Symbol("guide")), first);
    EXPECT_EQ(Agent::FindAgent(Symbol("GUIDE")), first);
    EXPECT_EQ(Agent::msAgentList.mpTail, second);
    EXPECT_EQ(first->mpNode->mName, Symbol("Guide"));
    EXPECT_EQ(first->mpNode->GetAgent(), first);

    // Renaming the agent that did not get the name leaves the other one registered.
    second->SetName("Shadow");
    EXPECT_EQ(Agent::FindAgent(Symbol("Guide")), first);
    EXPECT_EQ(Agent::FindAgent(Symbol("Shadow")), second);
    EXPECT_EQ(second->mpNode->mName, Symbol("Shadow"));

    Ptr<Agent> freed = second;
    Agent::FreeAgent(freed);
    EXPECT_EQ(freed.Get(), nullptr);
    EXPECT_EQ(Agent::FindAgent(Symbol("Guide")), first);
    EXPECT_EQ(Agent::FindAgent(Symbol("Shadow")), nullptr);
    freed = first;
    Agent::FreeAgent(freed);
    EXPECT_EQ(Agent::FindAgent(Symbol("Guide")), nullptr);
    EXPECT_TRUE(Agent::msAgentList.empty());
    EXPECT_TRUE(Agent::msNewAgentList.empty());
}

TEST_F(AgentTest, RenamingMovesTheSceneEntryToo)
{
    Scene* scene = NewScene("room.scene");
    Scene::AgentInfo* entry = new Scene::AgentInfo();
    entry->mAgentName = "Guide";
    entry->mAgentNameSymbol = Symbol("Guide");
    scene->mAgentList.push_back(entry);
    scene->mAgentInfoSet.insert(*entry);
    Agent* agent = NewAgent("Guide", scene);
    agent->SetName("Porter");
    EXPECT_EQ(entry->mAgentName, "Porter");
    EXPECT_EQ(scene->FindAgentInfo(Symbol("Porter")), entry);
    EXPECT_EQ(scene->FindAgentInfo(Symbol("Guide")), nullptr);
    EXPECT_EQ(Agent::FindAgent(Symbol("Porter")), agent);
}

TEST_F(AgentTest, AgentsOfAnInactiveSceneWaitAndAreSetUpOnce)
{
    Scene* waiting = NewScene("later.scene", false);
    Scene* active = NewScene("now.scene");
    Agent* late = NewAgent("Late", waiting);
    Agent* now = NewAgent("Now", active);
    Clear();
    Agent::SetupNewAgents();
    EXPECT_TRUE(InNewList(late));
    EXPECT_FALSE(InNewList(now));
    Agent::SetupNewAgents();
    EXPECT_TRUE(InNewList(late));
    EXPECT_EQ(mEntries.With("SetupAgent").size(), 1u);

    waiting->mbActive = true;
    Agent::SetupNewAgents();
    EXPECT_TRUE(Agent::msNewAgentList.empty());
    const std::vector<ConsoleEntry> lines = mEntries.With("SetupAgent");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].mText, "SetupAgent: Setting up \"Late\"");
    EXPECT_EQ(lines[1].mLevel, 4);
    EXPECT_EQ(lines[1].mCategory, "");
    Agent::SetupNewAgents();
    EXPECT_EQ(mEntries.With("SetupAgent").size(), 2u);
}

TEST_F(AgentTest, VisibilityStartsFromTheRuntimeKeyOrTheStartKey)
{
    // Where "Runtime: Visible" or "Scene: Start Visibility" sit before set-up, and the outcome.
    struct Case {
        const char* mpName;
        int mRuntime;    // -1 none, else the value in the runtime set
        int mInherited;  // -1 none, else "Runtime: Visible" in the class set
        int mStart;      // -1 none, else "Scene: Start Visibility" in the scene set
        bool mbVisible;
    };
    const Case cases[] = {
        {"Plain", -1, -1, -1, true},     {"StartsHidden", -1, -1, 0, false}, {"StartsShown", -1, -1, 1, true},
        {"RuntimeWins", 1, -1, 0, true}, {"RuntimeHidden", 0, -1, 1, false}, {"Inherited", -1, 0, 1, false},
    };
    Scene* scene = NewScene("room.scene");
    std::vector<std::pair<const Case*, Agent*>> agents;
    for (const Case& c : cases) {
        Handle<PropertySet> classSet = NewSet(std::string(c.mpName) + ".class");
        if (c.mInherited >= 0)
            classSet->SetKeyValue<bool>(Symbol("Runtime: Visible"), c.mInherited != 0);
        Agent* agent = NewAgent(c.mpName, scene, {classSet});
        if (c.mRuntime >= 0)
            agent->GetRuntimeProperties()->SetKeyValue<bool>(Symbol("Runtime: Visible"), c.mRuntime != 0);
        if (c.mStart >= 0)
            SceneSet(agent).SetKeyValue<bool>(Symbol("Scene: Start Visibility"), c.mStart != 0);
        agents.push_back({&c, agent});
    }
    Agent::SetupNewAgents();
    for (auto& [c, agent] : agents) {
        SCOPED_TRACE(c->mpName);
        EXPECT_EQ(agent->IsHidden(), !c->mbVisible);
        EXPECT_EQ(*agent->GetRuntimeProperties()->GetKeyValue<bool>(Symbol("Runtime: Visible"), true), c->mbVisible);
        // An agent without the key anywhere got one of its own; one that inherits it writes its own
        // only when the value hides it.
        EXPECT_EQ(agent->GetRuntimeProperties()->ExistKey(Symbol("Runtime: Visible"), false),
                  c->mInherited < 0 || !c->mbVisible);
    }

    // Changing the key reaches the agent through its callback; the current state writes nothing.
    Agent* plain = agents[0].second;
    KeyCounter* counter = new KeyCounter();
    plain->GetRuntimeProperties()->AddCallback(Symbol("Runtime: Visible"), counter);
    plain->SetHidden(false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(counter->mCalls, 0);
    plain->GetRuntimeProperties()->SetKeyValue<bool>(Symbol("Runtime: Visible"), false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_TRUE(plain->IsHidden());
    EXPECT_EQ(counter->mCalls, 1);
}

TEST_F(AgentTest, TheScenesOwnAgentHidesTheScene)
{
    Scene* scene = NewScene("room.scene");
    Scene::AgentInfo* entry = new Scene::AgentInfo();
    entry->mAgentName = "room.scene";
    entry->mAgentNameSymbol = Symbol("room.scene");
    scene->mAgentList.push_back(entry);
    scene->mAgentInfoSet.insert(*entry);
    Agent* own = NewAgent("room.scene", scene);
    entry->mpAgent = own;
    SceneSet(own).SetKeyValue<bool>(Symbol("Scene: Start Visibility"), false);
    Agent::SetupNewAgents();
    EXPECT_TRUE(own->IsHidden());
    EXPECT_TRUE(scene->mbHidden);
    own->SetVisibile(true);
    EXPECT_FALSE(scene->mbHidden);
}

TEST_F(AgentTest, SceneKeysAttachAgentsAtSetUp)
{
    Scene* scene = NewScene("room.scene");
    Agent* post = NewAgent("Lamp Post", scene);
    Ptr<Node> hook = Node::Allocate();
    hook->mName = Symbol("hook");
    hook->AttachTo(post->mpNode, false);
    post->mpNode->mLocal.mTrans = Vector3(10.0f, 0.0f, 0.0f);
    post->mpNode->Invalidate();

    struct Case {
        const char* mpName;
        bool mbTransient;
        const char* mpTarget;
        const char* mpNode;
        const char* mpExpectedParent;  // node name, or null for none
    };
    const Case cases[] = {
        {"Lantern", false, "Lamp Post", "hook", "hook"},
        {"Sign", false, "lamp post", "", nullptr},  // no node of the empty name: left alone
        {"Ghost", true, "Lamp Post", "hook", nullptr},
        {"Stray", false, "Nobody", "hook", nullptr},
        {"Mirror", false, "Mirror", "Mirror", nullptr},  // itself: the keys are cleared
    };
    std::vector<Agent*> agents;
    for (const Case& c : cases) {
        Agent* agent = NewAgent(c.mpName, scene);
        PropertySet& keys = SceneSet(agent);
        keys.SetKeyValue<bool>(Symbol("Scene: Attached"), true);
        keys.SetKeyValue<bool>(Symbol("Scene: Transient"), c.mbTransient);
        keys.SetKeyValue<String>(Symbol("Scene: Attach Agent"), String(c.mpTarget));
        keys.SetKeyValue<Symbol>(Symbol("Scene: Attach Node"), Symbol(c.mpNode));
        agent->mpNode->mLocal.mTrans = Vector3(0.0f, 1.0f, 0.0f);
        agents.push_back(agent);
    }
    Agent::SetupNewAgents();
    for (size_t i = 0; i < agents.size(); ++i) {
        SCOPED_TRACE(cases[i].mpName);
        Node* parent = agents[i]->mpNode->mpParent;
        if (cases[i].mpExpectedParent) {
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(parent->mName, Symbol(cases[i].mpExpectedParent));
        } else {
            EXPECT_EQ(parent, nullptr);
        }
    }
    // The start position became relative to the new parent.
    EXPECT_EQ(agents[0]->GetWorldPosition(), Vector3(10.0f, 1.0f, 0.0f));
    PropertySet& mirror = SceneSet(agents[4]);
    EXPECT_EQ(*mirror.GetKeyValue<String>(Symbol("Scene: Attach Agent"), false), "");
    EXPECT_EQ(*mirror.GetKeyValue<Symbol>(Symbol("Scene: Attach Node"), false), Symbol::EmptySymbol);
    PropertySet& stray = SceneSet(agents[3]);
    EXPECT_EQ(*stray.GetKeyValue<String>(Symbol("Scene: Attach Agent"), false), "Nobody");
}

TEST_F(AgentTest, FreeingLeavesCarriedAgentsWhereTheyAreInTheWorld)
{
    Scene* scene = NewScene("room.scene");
    // porter (at x 5) carries tray (x +1) carries cup (x +1); a bone node of tray's own sits between.
    Agent* porter = NewAgent("Porter", scene);
    Agent* tray = NewAgent("Tray", scene);
    Agent* cup = NewAgent("Cup", scene);
    Agent* spoon = NewAgent("Spoon", scene);
    porter->mpNode->mLocal.mTrans = Vector3(5.0f, 0.0f, 0.0f);
    tray->mpNode->mLocal.mTrans = Vector3(1.0f, 0.0f, 0.0f);
    cup->mpNode->mLocal.mTrans = Vector3(1.0f, 0.0f, 0.0f);
    spoon->mpNode->mLocal.mTrans = Vector3(0.0f, 2.0f, 0.0f);
    tray->mpNode->AttachTo(porter->mpNode, false);
    cup->mpNode->AttachTo(tray->mpNode, false);
    Ptr<Node> trayBone = Node::Allocate();
    trayBone->SetAgent(tray);
    trayBone->AttachTo(tray->mpNode, false);
    spoon->mpNode->AttachTo(trayBone, false);

    int destroyed = 0;
    struct OnDestroy : FunctionBase {
        explicit OnDestroy(int* count, Agent* expected) : mpCount(count), mpExpected(expected) {}
        void Call(void* agent, const MetaClassDescription*) const override { *mpCount += agent == mpExpected; }
        using FunctionBase::Call;
        int* mpCount;
        Agent* mpExpected;
    };
    tray->mOnDestroyCallbacks.AddCallback(new OnDestroy(&destroyed, tray));

    // Hiding the tray's children reaches the cup and, through the tray's own bone, the spoon.
    tray->HideChildren(true);
    EXPECT_TRUE(cup->IsHidden());
    EXPECT_TRUE(spoon->IsHidden());
    EXPECT_FALSE(tray->IsHidden());
    porter->HideChildren(false);
    EXPECT_FALSE(cup->IsHidden());
    EXPECT_FALSE(spoon->IsHidden());

    tray->DetatchNode();
    Ptr<Agent> freed = tray;
    Agent::FreeAgent(freed);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(cup->mpNode->mpParent, porter->mpNode.Get());
    EXPECT_EQ(cup->GetWorldPosition(), Vector3(7.0f, 0.0f, 0.0f));
    // The bone node had no other agent: it was let go, keeping the world position it had.
    EXPECT_EQ(trayBone->mpParent, nullptr);
    EXPECT_EQ(spoon->GetWorldPosition(), Vector3(6.0f, 2.0f, 0.0f));
    // The bone node outlives the agent it named and names none now.
    EXPECT_EQ(trayBone->GetAgent(), nullptr);

    // Without a parent, the carried agent is let go where it stands.
    porter->DetatchNode();
    freed = porter;
    Agent::FreeAgent(freed);
    EXPECT_EQ(cup->mpNode->mpParent, nullptr);
    EXPECT_EQ(cup->GetWorldPosition(), Vector3(7.0f, 0.0f, 0.0f));
}

TEST_F(AgentTest, ScriptsSeeAgentsWithTheirPropertiesAndFindAgentsAndScenes)
{
    Scene* scene = NewScene("room.scene");
    Agent* guide = NewAgent("Guide", scene);
    guide->GetRuntimeProperties()->SetKeyValue<int>(Symbol("Count"), 7);
    lua_State* L = State();
    MetaClassDescription* agentClass = MetaClassDescription_Typed<Agent>::GetMetaClassDescription();
    {
        Ptr<ScriptObject> object = ScriptManager::RetrieveScriptObject(guide, agentClass);
        ASSERT_NE(object.Get(), nullptr);
        EXPECT_EQ(guide->mScriptLockCount, 1);
        object->PushTable(L, false);
        lua_setglobal(L, "guide");
    }
    ASSERT_EQ(luaL_dostring(L, "count = guide.mProps.Count"), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "count");
    EXPECT_EQ(lua_tonumber(L, -1), 7.0f);
    lua_pop(L, 1);

    const int top = lua_gettop(L);
    EXPECT_EQ(ScriptManager::GetAgentObject(L, Push("guide")).Get(), guide);
    EXPECT_EQ(ScriptManager::GetAgentObject(L, Push("'GUIDE'")).Get(), guide);
    EXPECT_EQ(ScriptManager::GetAgentObject(L, Push("'nobody'")).Get(), nullptr);
    EXPECT_EQ(ScriptManager::GetSceneObject(L, Push("guide")).Get(), scene);
    EXPECT_EQ(ScriptManager::GetSceneObject(L, Push("nil")).Get(), nullptr);
    EXPECT_EQ(ScriptManager::GetSceneObject(L, Push("'room'")).Get(), scene);  // the extension is the scene's
    lua_settop(L, top);

    String name;
    PerformMetaOperation(guide, agentClass, nullptr, eMetaOpGetObjectName, nullptr, &name);
    EXPECT_EQ(name, "Agent: Guide");

    // Freeing an agent that scripts hold drops its script object: the table no longer reaches it.
    Ptr<Agent> freed = guide;
    Agent::FreeAgent(freed);
    EXPECT_EQ(ScriptManager::FindScriptObject(guide).Get(), nullptr);
    Clear();
    EXPECT_EQ(ScriptManager::GetAgentObject(L, Push("guide")).Get(), nullptr);
    lua_settop(L, top);
}

// What later subsystems add is asked through the services at its place: the walk animator
// follows visibility, a skeleton's bones come before the node tree, restored agents are placed
// once per pass. (Triggers are the scene's own: TriggerTest sees them let go of a freed agent.)
TEST_F(AgentTest, LaterSubsystemsAreAskedThroughTheServices)
{
    struct Recorder : SceneWalkingServices, SceneAnimationServices, SceneGameStateServices {
        void WalkAnimatorSetHidden(Agent& agent, bool hidden) override
        {
            mCalls.push_back("walk " + std::string(agent.GetName().c_str()) + (hidden ? " hidden" : " shown"));
        }
        Node* SkeletonBoneNode(Agent&, const Symbol& name) override
        {
            return name == Symbol("hand") ? mpBone.Get() : nullptr;
        }
        void SaveLoadManagerRestoreAgents() override { mCalls.push_back("restore"); }
        std::vector<std::string> mCalls;
        Ptr<Node> mpBone = Node::Allocate();
    } recorder;
    ServiceScope<SceneWalkingServices> walking(&recorder);
    ServiceScope<SceneAnimationServices> animation(&recorder);
    ServiceScope<SceneGameStateServices> gameState(&recorder);

    Scene* scene = NewScene("room.scene");
    Agent* porter = NewAgent("Porter", scene);
    Agent* lamp = NewAgent("Lamp", scene);
    SceneSet(lamp).SetKeyValue<bool>(Symbol("Scene: Attached"), true);
    SceneSet(lamp).SetKeyValue<String>(Symbol("Scene: Attach Agent"), String("Porter"));
    SceneSet(lamp).SetKeyValue<Symbol>(Symbol("Scene: Attach Node"), Symbol("hand"));
    SceneSet(lamp).SetKeyValue<bool>(Symbol("Scene: Start Visibility"), false);
    Agent::SetupNewAgents();
    Agent::SetupNewAgents();  // nothing new: no pass at all
    EXPECT_EQ(lamp->mpNode->mpParent, recorder.mpBone.Get());
    EXPECT_EQ(porter->GetChildNode(Symbol("Porter")).Get(), porter->mpNode.Get());

    lamp->SetHidden(false);
    Ptr<Agent> freed = lamp;
    Agent::FreeAgent(freed);
    EXPECT_EQ(recorder.mCalls, (std::vector<std::string>{"walk Lamp hidden", "restore", "walk Lamp shown"}));
}

}  // namespace
}  // namespace zqtest
