// Triggers in real scenes: agents made by the scene with the selectable and trigger modules from
// their class sets, and Lua functions that record every call in the global "log" as
// tag(first argument, second argument), agents by name.
#include "scene/modules/Trigger.h"
#include "scene/SceneServices.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Rollover.h"
#include "scene/modules/Selectable.h"

#include "scene/SceneTestHelpers.h"
#include "support/ServiceScope.h"

#include "lauxlib.h"
#include "lua.h"

#include <functional>

namespace {

using zqtest::SceneTest;

// Stands in for the save manager: each name yields one runtime PropertySet kept in the global
// object cache, so asking twice for the same name gives the same set.
class TriggerSceneServices : public SceneGameStateServices {
public:
    // Runtime sets as the save manager makes them: one per name, in the object cache.
    Handle<PropertySet> SaveLoadManagerGetRuntimeProperties(const String& name) override
    {
        ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
        Ptr<HandleObjectInfo> found = cache->FindCachedObject(name);
        // A cache hit counts only if it is neither the not-found sentinel nor an entry whose
        // object is gone; otherwise a new set is made and cached under the name.
        if (found && found.Get() != HandleBase::kNotFound.GetHandleObjectInfo() && found->mpHandleObject)
            return Handle<PropertySet>(found);
        PropertySet* set = new PropertySet();
        // The eRuntimeSet flag marks the new set as a runtime set rather than a class set.
        set->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        return Handle<PropertySet>(cache->AddCachedObject<PropertySet>(name, set));
    }
};

// Lua function returning the name of the agent in argument 1, or "nil" when the argument is nil or
// resolves to no agent; this gives the "nil" in logs such as in(door,nil).
int LuaAgentName(lua_State* L)
{
    // A nil argument is tested first, so GetAgentObject only sees a value that may name an agent.
    Ptr<Agent> agent = lua_isnil(L, 1) ? Ptr<Agent>() : ScriptManager::GetAgentObject(L, 1);
    lua_pushstring(L, agent ? agent->GetName().c_str() : "nil");
    return 1;
}

// Frees the agent at once, as a script may.
int LuaFreeAgent(lua_State* L)
{
    Ptr<Agent> agent = ScriptManager::GetAgentObject(L, 1);
    if (!agent)
        return 0;
    // The scene's entry for the agent is cleared before the agent is freed, the same order
    // FreeAgents uses, so the entry no longer points at it.
    if (Scene::AgentInfo* entry = agent->GetScene()->FindAgentInfo(agent->mNameSymbol))
        entry->mpAgent = nullptr;
    agent->DetatchNode();
    Agent::FreeAgent(agent);
    return 0;
}

// Each case builds its own scene and class sets; the Lua log records trigger calls, and Frame
// appends "| " after each update so calls can be matched to frames.
class Triggers : public SceneTest {
public:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Both module sets exist before InitializeAgentModules runs, and every agent class made
        // later takes them as parents.
        NewSet("module_selectable.prop");
        NewSet("module_trigger.prop");
        InitializeAgentModules();
        // The static Lua function LuaMakeGate has no fixture pointer of its own, so it reaches
        // Door through spFixture.
        spFixture = this;
        lua_register(State(), "AgentName", &LuaAgentName);
        lua_register(State(), "FreeAgent", &LuaFreeAgent);
        lua_register(State(), "MakeGate", &LuaMakeGate);
        // Rec(tag) returns a closure that appends "tag(name of a,name of b) ", so a walker
        // entering a door logs "in(walker,door) "; Mark appends "| ".
        Run("log = '' "
            "function Rec(tag) return function(a, b) log = log .. tag .. '(' .. AgentName(a) .. ',' .. "
            "AgentName(b) .. ') ' end end "
            "OnIn = Rec('in') OnOut = Rec('out') "
            "function Mark() log = log .. '| ' end");
    }
    void TearDown() override
    {
        spFixture = nullptr;
        // The expectation after ShutdownAgentModules requires every trigger to be gone by then, so
        // each test must free its trigger agents.
        SceneTest::TearDown();
        ShutdownAgentModules();
        EXPECT_EQ(Trigger::msTriggerList.size(), 0);
    }

    // An active scene for one case.
    void NewRoom(const std::string& name)
    {
        mpRoom = NewScene((name + ".scene").c_str());
        // mCase prefixes the class set names, so case "0" makes "0_walker.prop" and "0_door.prop",
        // and no two cases share a class set.
        mCase = name;
    }
    // An agent with a selectable box of half size `half`; with `keys`, a trigger too.
    Agent* Make(const char* name, float x, float half, std::initializer_list<std::pair<const char*, const char*>> keys,
                bool trigger)
    {
        std::vector<Handle<PropertySet>> modules = {Handle<PropertySet>("module_selectable.prop")};
        if (trigger)
            modules.push_back(Handle<PropertySet>("module_trigger.prop"));
        // Each agent gets its own class set whose parents are the module sets, so keys set here
        // override the module defaults for that agent only.
        Handle<PropertySet> cls = NewSet(mCase + "_" + name + ".prop");
        for (Handle<PropertySet>& module : modules)
            cls->AddParent(module, false);
        cls->SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMinKey), Vector3(-half, -half, -half));
        cls->SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), Vector3(half, half, half));
        for (const auto& [key, value] : keys) {
            // The enabled key is stored as a bool, true only for the text "true"; every other key
            // is stored as a String.
            if (std::string(key) == Trigger::kEnabledKey)
                cls->SetKeyValue<bool>(Symbol(key), std::string(value) == "true");
            else
                cls->SetKeyValue<String>(Symbol(key), String(value));
        }
        return mpRoom->CreateAgent(name, cls, Vector3(x, 0.0f, 0.0f), Quaternion(), false);
    }
    // Walkers have a box of half size 0.5 and doors 1.0: a door at 0 spans -1..1, so a walker
    // moved to 10 (9.5..10.5) is outside it.
    Agent* Walker(const char* name, float x) { return Make(name, x, 0.5f, {}, false); }
    // A trigger agent without the selectable module: it has no box.
    Agent* BoxlessDoor(const char* name)
    {
        Handle<PropertySet> cls = NewSet(mCase + "_" + name + ".prop");
        Handle<PropertySet> module("module_trigger.prop");
        cls->AddParent(module, false);
        cls->SetKeyValue<String>(Symbol(Trigger::kEnteredCallbackKey), String("OnIn"));
        return mpRoom->CreateAgent(name, cls, Vector3(), Quaternion(), false);
    }
    Agent* Door(const char* name, float x,
                std::initializer_list<std::pair<const char*, const char*>> keys = {
                    {Trigger::kEnteredCallbackKey, "OnIn"}, {Trigger::kExitedCallbackKey, "OnOut"}})
    {
        return Make(name, x, 1.0f, keys, true);
    }
    static void Move(Agent* agent, float x) { agent->GetNode()->SetWorldPosition(Vector3(x, 0.0f, 0.0f)); }
    static void SetKey(Agent* agent, const char* key, bool value)
    {
        // The value goes into the agent's runtime properties, and UpdatePropertyChanges is called
        // at once, before the case goes on.
        agent->GetRuntimeProperties()->SetKeyValue<bool>(Symbol(key), value);
        PropertySet::UpdatePropertyChanges();
    }
    void Frame()
    {
        Trigger::UpdateTriggers();
        Run("Mark()");
    }
    void Run(const char* code)
    {
        if (luaL_dostring(State(), code) != 0)
            ADD_FAILURE() << lua_tostring(State(), -1);
        // The stack is emptied whether the code ran or failed, so an error message left at the top
        // does not build up.
        lua_settop(State(), 0);
    }
    std::string Log()
    {
        lua_getglobal(State(), "log");
        std::string text = lua_tostring(State(), -1);
        lua_pop(State(), 1);
        // Reading the log also resets it, so each check sees only what was logged since the one
        // before.
        Run("log = ''");
        return text;
    }
    // Every agent freed, as at the end of a test.
    static void FreeAgents()
    {
        // First pass: clear every agent's scene entry while the list can still be walked; agents
        // without a scene are skipped.
        for (Agent* agent = Agent::msAgentList.mpHead; agent; agent = agent->ListNode<Agent, 0>::mpNext) {
            if (Scene::AgentInfo* entry =
                    agent->GetScene() ? agent->GetScene()->FindAgentInfo(agent->mNameSymbol) : nullptr)
                entry->mpAgent = nullptr;
        }
        // Second pass frees the current head each time until the list is empty.
        while (!Agent::msAgentList.empty()) {
            Ptr<Agent> agent = Agent::msAgentList.mpHead;
            agent->DetatchNode();
            Agent::FreeAgent(agent);
        }
    }
    // Null when the agent has no trigger module.
    static Trigger* Of(Agent* agent) { return GetAgentModule<Trigger>(*agent); }

    static int LuaMakeGate(lua_State*)
    {
        // Makes a door named "gate" at x = 0 with the default OnIn and OnOut functions.
        spFixture->Door("gate", 0.0f);
        return 0;
    }

    static Triggers* spFixture;
    TriggerSceneServices mServices;
    zqtest::ServiceScope<SceneGameStateServices> mServicesScope{&mServices};
    Scene* mpRoom = nullptr;
    std::string mCase;
};

Triggers* Triggers::spFixture = nullptr;

TEST_F(Triggers, EnterAndExitCalls)
{
    struct Case {
        const char* mName;
        std::function<void(Triggers&)> mRun;
        const char* mLog;
    };
    // Each case runs in a new scene and must produce exactly its mLog, one "| " per Frame.
    const std::vector<Case> cases = {
        {"stay inside, then leave",
         [](Triggers& t) {
             Agent* walker = t.Walker("walker", 0.0f);
             t.Door("door", 0.0f);
             t.Frame();
             t.Frame();
             // Two frames inside give one "in"; after the move, two frames give one "out".
             Move(walker, 10.0f);
             t.Frame();
             t.Frame();
         },
         "in(walker,door) | | out(walker,door) | | "},
        {"a target name watches one agent and passes the trigger and nil",
         [](Triggers& t) {
             Agent* walker = t.Walker("walker", 0.0f);
             Agent* cat = t.Walker("cat", 0.0f);
             // With a target name the cat is not reported, and the functions receive the door
             // first and nil second.
             t.Door("door", 0.0f,
                    {{Trigger::kEnteredCallbackKey, "OnIn"},
                     {Trigger::kExitedCallbackKey, "OnOut"},
                     {Trigger::kTargetNameKey, "walker"}});
             t.Frame();
             Move(walker, 10.0f);
             Move(cat, 10.0f);
             t.Frame();
         },
         "in(door,nil) | out(door,nil) | "},
        {"without names the composed global is called when it exists",
         [](Triggers& t) {
             // With no function names given, the global named walker + Entered + door is called;
             // the cat has no such global, so nothing is logged for it.
             t.Run("function walkerEntereddoor() log = log .. 'walkerEntereddoor ' end");
             Agent* walker = t.Walker("walker", 0.0f);
             t.Walker("cat", 0.0f);
             t.Door("door", 0.0f, {});
             t.Frame();
             Move(walker, 10.0f);
             t.Frame();
             // The global is removed so that later cases do not find it.
             t.Run("walkerEntereddoor = nil");
         },
         "walkerEntereddoor | | "},
        {"a disabled trigger calls nothing; enabled again it sees the agent gone",
         [](Triggers& t) {
             Agent* walker = t.Walker("walker", 0.0f);
             Agent* door = t.Door("door", 0.0f);
             t.Frame();
             // While disabled nothing is logged although the walker leaves; the "out" comes in the
             // frame after re-enabling.
             SetKey(door, Trigger::kEnabledKey, false);
             Move(walker, 10.0f);
             t.Frame();
             SetKey(door, Trigger::kEnabledKey, true);
             t.Frame();
         },
         "in(walker,door) | | out(walker,door) | "},
        {"hiding an agent inside is leaving; showing it enters again",
         [](Triggers& t) {
             Agent* walker = t.Walker("walker", 0.0f);
             t.Door("door", 0.0f);
             t.Frame();
             walker->SetHidden(true);
             t.Frame();
             walker->SetHidden(false);
             t.Frame();
         },
         "in(walker,door) | out(walker,door) | in(walker,door) | "},
        {"deleting an agent inside calls nothing",
         [](Triggers& t) {
             Agent* walker = t.Walker("walker", 0.0f);
             Agent* door = t.Door("door", 0.0f);
             t.Frame();
             // Freed from Lua while inside, the walker is dropped from the door's list at once,
             // and no "out" is logged.
             t.Run("FreeAgent('walker')");
             EXPECT_TRUE(Of(door)->mInside.empty());
             t.Frame();
             (void)walker;
         },
         "in(walker,door) | | "},
        {"two triggers keep their own lists",
         [](Triggers& t) {
             Agent* walker = t.Walker("walker", 0.0f);
             Agent* door = t.Door("door", 0.0f);
             // The gate at 10 spans 9..11; in the same frame the door reports "out" before the
             // gate reports "in".
             Agent* gate = t.Door("gate", 10.0f);
             t.Frame();
             Move(walker, 10.0f);
             t.Frame();
             EXPECT_TRUE(Of(door)->mInside.empty());
             EXPECT_EQ(Of(gate)->mInside.size(), 1u);
         },
         "in(walker,door) | out(walker,door) in(walker,gate) | "},
        {"a trigger without a box tests nothing",
         [](Triggers& t) {
             t.Walker("walker", 0.0f);
             Agent* door = t.BoxlessDoor("door");
             // The trigger module exists even without a box, yet the frame logs only "| ".
             ASSERT_NE(Of(door), nullptr);
             t.Frame();
         },
         "| "},
    };
    for (const Case& c : cases) {
        // The case's index, taken from its position in the vector, names the scene: "0", "1" and
        // so on.
        NewRoom(std::to_string(&c - cases.data()));
        c.mRun(*this);
        EXPECT_EQ(Log(), c.mLog) << c.mName;
        // Scenes and agents are torn down between cases, so no trigger or agent carries over.
        Scene::ShutdownAll();
        FreeAgents();
    }
}

TEST_F(Triggers, FunctionsThatDeleteOrMakeAgentsDuringTheWalk)
{
    // The function deletes each agent that enters: the walk goes on with the next one.
    NewRoom("eat");
    Run("function EatIn(a, b) log = log .. 'in(' .. AgentName(a) .. ') ' FreeAgent(a) end");
    Walker("first", 0.0f);
    Walker("second", 0.0f);
    Agent* door = Door("door", 0.0f, {{Trigger::kEnteredCallbackKey, "EatIn"}});
    Frame();
    // The walk reaches "second" first, and freeing it does not stop "first" from being reported.
    EXPECT_EQ(Log(), "in(second) in(first) | ");  // the newest selectable heads the list
    EXPECT_TRUE(Of(door)->mInside.empty());
    EXPECT_EQ(Agent::FindAgent(Symbol("first")), nullptr);
    Scene::ShutdownAll();
    FreeAgents();

    // The function makes a new trigger: it is tested from the next frame on.
    NewRoom("make");
    Run("function MakeIn(a, b) log = log .. 'make ' MakeGate() end");
    Walker("third", 0.0f);
    Agent* maker = Door("maker", 0.0f, {{Trigger::kEnteredCallbackKey, "MakeIn"}});
    Frame();
    EXPECT_EQ(Log(), "make | ");
    // Disabling the maker keeps it from firing, and so from making a second gate, in the next
    // frame.
    SetKey(maker, Trigger::kEnabledKey, false);
    Frame();
    // The maker has the selectable module too, so the gate reports it as well as "third", newest
    // first.
    EXPECT_EQ(Log(), "in(maker,gate) in(third,gate) | ");
    Scene::ShutdownAll();
    FreeAgents();

    // The function deletes the trigger's own agent: its walk ends there.
    NewRoom("self");
    Run("function SelfIn(a, b) log = log .. 'self(' .. AgentName(a) .. ') ' FreeAgent(b) end");
    Walker("w1", 0.0f);
    Walker("w2", 0.0f);
    Door("last", 0.0f, {{Trigger::kEnteredCallbackKey, "SelfIn"}});
    Frame();
    // Freeing the door after w2 ends the walk, so w1 is never reported.
    EXPECT_EQ(Log(), "self(w2) | ");
    // Freeing the door's agent also removed its trigger; this case ends without ShutdownAll, and
    // TearDown checks the list once more.
    EXPECT_EQ(Trigger::msTriggerList.size(), 0);
}

// A class set holding keys of another class than the modules take (a number where the trigger's
// function name belongs, a text where a corner of the selectable box does), as a damaged file may:
// the agent is made, each such key is ignored with a line, and the trigger has no function to call.
TEST_F(Triggers, KeysOfAnotherClassAreIgnoredWithALine)
{
    NewRoom("odd");
    Handle<PropertySet> cls = NewSet("odd_door.prop");
    Handle<PropertySet> selectable("module_selectable.prop"), trigger("module_trigger.prop");
    cls->AddParent(selectable, false);
    cls->AddParent(trigger, false);
    // A float where the entered function name belongs, and a String where the lower corner
    // belongs.
    cls->SetKeyValue<float>(Symbol(Trigger::kEnteredCallbackKey), 2.5f);
    cls->SetKeyValue<String>(Symbol(Selectable::kExtentsMinKey), String("corner"));
    cls->SetKeyValue<Vector3>(Symbol(Selectable::kExtentsMaxKey), Vector3(1.0f, 1.0f, 1.0f));
    Clear();
    Agent* door = mpRoom->CreateAgent("door", cls, Vector3(), Quaternion(), false);
    ASSERT_NE(door, nullptr);
    EXPECT_FALSE(mEntries.With("Callback: a value of class \"float\" where \"String\" belongs").empty());
    EXPECT_FALSE(mEntries.With("Callback: a value of class \"String\" where \"Vector3\" belongs").empty());
    Walker("walker", 0.0f);
    Frame();
    // The door has no function to call, so the frame logs only "| ".
    EXPECT_EQ(Log(), "| ");
}

// The class descriptions against tests/data/meta/type_names_input_modules.txt, whose hashes
// tools/fixtures/type_name_model.py computes with a CRC-64 of its own.
TEST_F(Triggers, ClassDescriptionsMatchTheGoldenNames)
{
    std::map<std::string, uint64_t> golden;
    std::istringstream lines(ReadSceneFixture("../meta/type_names_input_modules.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        char text[256];
        unsigned long long hash = 0;
        // Comment lines, blank lines and lines that do not read as a name followed by a 0x hex
        // number are skipped; names are read up to 255 characters.
        if (!line.empty() && line[0] != '#' && sscanf(line.c_str(), "%255s 0x%llx", text, &hash) == 2)
            golden[text] = hash;
    }
    std::map<std::string, uint64_t> names;
    for (const MetaClassDescription* d : {MetaClassDescription_Typed<Rollover>::GetMetaClassDescription(),
                                          MetaClassDescription_Typed<Trigger>::GetMetaClassDescription()})
        names[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    // The whole maps are compared, so the golden file must hold exactly the Rollover and Trigger
    // names, each with its hash.
    EXPECT_EQ(names, golden);
}

}  // namespace
